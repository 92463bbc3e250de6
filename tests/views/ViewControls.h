#pragma once

// What the view tests share, whichever window the views draw into: the controls found by their
// names, the project's devices replaced with their panels and boxes, a reading drawn as the
// dispatcher draws a changed value, and a user's mouse events.

#include "DeviceBuilder.h"

#include "platform/DateTimeValue.h"
#include "record/Myproject.h"
#include "views/ViewWidgets.h"

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <initializer_list>

namespace zorva::test {

class ViewControls {
protected:
    // No reading, no alarm, a new project, no alarm delays.
    static void ResetViewState();
    // Frees the device controls, then resets the state.
    static void ClearViews();

    // Replaces the project's devices and builds their panels and boxes.
    static void UseDevices(std::initializer_list<ComponentRecord> devices);
    static void SetReading(uint32_t device, uint32_t value, float reading);
    // The way of a stored reading to the screen: its alarms evaluated, then drawn everywhere.
    static void ShowValue(uint32_t device, uint32_t value);

    // A map of the size, at its page's corner.
    static void UseMap(uint32_t width, uint32_t height);

    // Device n of the values in the group and subgroup (0: none).
    static ComponentRecord GroupedDevice(int n, uint32_t group, uint32_t subGroup, uint32_t count = 1);
    // Devices with their group counters, as the device operations keep them.
    static void UseGroupedDevices(std::initializer_list<ComponentRecord> devices);
    // The tree as indented lines "text <image>"; every node with children is expanded.
    static QStringList TreeOutline();

    // The widgets the views draw into, as they were handed to them.
    static ViewWidgets &Views() { return *Widgets(); }
    template <typename T = QWidget>
    static T *Control(const QString &name)
    {
        return Views().Window->findChild<T *>(name);
    }
    static QLabel *Label(const QString &name) { return Control<QLabel>(name); }
    static QColor TextColour(const QWidget *widget) { return widget->palette().color(QPalette::WindowText); }
    static QColor Background(const QWidget *widget) { return widget->palette().color(QPalette::Window); }
};

// 2024-03-05 at the time, as the platform's day count.
DateTimeValue At(int hour, int minute, int second);

// A per-value control's name: prefix, value number, device index in three digits.
QString ValueName(const char *prefix, int value, int device);

void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held);

// Frees the controls whose deletion was left to the event loop.
void FlushDeletes();

} // namespace zorva::test

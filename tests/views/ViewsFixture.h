#pragma once

// The program frame started offscreen with a project of devices built by the tests; the device
// controls are found by their names on the main window, as a user's tools would.

#include "DeviceBuilder.h"
#include "FrameFixture.h"

#include "project/Main.h"
#include "record/Myproject.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPoint>
#include <QScrollArea>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace zorva::test {

class ViewsTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the project's devices and builds their panels and boxes.
    void UseDevices(std::initializer_list<ComponentRecord> devices);
    void SetReading(uint32_t device, uint32_t value, float reading);
    // The way of a stored reading to the screen: its change mark, then one dispatcher pass, which
    // evaluates its alarms and draws it.
    static void ShowValue(uint32_t device, uint32_t value);

    template <typename T = QWidget>
    static T *Control(const QString &name)
    {
        return FMain->findChild<T *>(name);
    }
    static QLabel *Label(const QString &name) { return Control<QLabel>(name); }
    static QColor TextColour(const QWidget *widget) { return widget->palette().color(QPalette::WindowText); }
    static QColor Background(const QWidget *widget) { return widget->palette().color(QPalette::Window); }
};

// A per-value control's name: prefix, value number, device index in three digits.
QString ValueName(const char *prefix, int value, int device);

void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held);
void SendContextMenu(QWidget *widget, QPoint at);

// Puts a menu of the test's in the main window's place for it, for the test's lifetime.
class ScopedMenu {
public:
    explicit ScopedMenu(QMenu *&slot);
    ~ScopedMenu();
    ScopedMenu(const ScopedMenu &) = delete;
    ScopedMenu &operator=(const ScopedMenu &) = delete;
    QMenu *operator->() const { return m_menu.get(); }
    QMenu *get() const { return m_menu.get(); }

private:
    QMenu *&m_slot;
    QMenu *m_previous;
    std::unique_ptr<QMenu> m_menu;
};

// Frees the controls whose deletion was left to the event loop.
void FlushDeletes();

} // namespace zorva::test

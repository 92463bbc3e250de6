#pragma once

// The program frame started offscreen with a project of devices built by the tests; the device
// controls are found by their names on the main window, as a user's tools would.

#include "FrameFixture.h"

#include "project/Main.h"
#include "project/Myproject.h"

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

// Colours that tell the four display states of each colour array apart.
uint32_t StateColour(int array, uint32_t state);

struct DeviceShape {
    uint32_t count = 1;
    uint32_t size = 0;
    uint32_t fontSize = 0;
    uint32_t panelWidth = 0;
};

// A device of the shape: "Urządzenie n", values "Wartość v" in "bar" with v - 1 decimals (at most
// 2), no threshold set (hysteresis 0), every value in the indicator boxes, the colours of
// StateColour.
ComponentRecord MakeDevice(const DeviceShape &shape, int n = 1);

class ViewsTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the project's devices and builds their panels and boxes.
    void UseDevices(std::initializer_list<ComponentRecord> devices);
    void SetReading(uint32_t device, uint32_t value, float reading);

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

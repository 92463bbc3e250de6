#include "ViewsFixture.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/ShowBoxes.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace zorva::test {

uint32_t StateColour(int array, uint32_t state)
{
    // Blue-green-red: a different red per array, a different green per state.
    return static_cast<uint32_t>(0x20 + 0x30 * array) | ((0x10 + 0x40 * state) << 8) | (0x80u << 16);
}

ComponentRecord MakeDevice(const DeviceShape &shape, int n)
{
    ComponentRecord device{};
    device.Count = shape.count;
    device.Size = shape.size;
    device.FontSize = shape.fontSize;
    device.PanelWidth = shape.panelWidth;
    CopyStringToWideBuffer(device.Name, QStringLiteral("Urządzenie %1").arg(n));
    for (uint32_t state = 0; state < DisplayStateCount; ++state) {
        device.Panel[state] = StateColour(0, state);
        device.Description[state] = StateColour(1, state);
        device.ValueSmall[state] = StateColour(2, state);
        device.ValueBig[state] = StateColour(3, state);
    }
    for (uint32_t v = 0; v < MaxValues; ++v) {
        CopyStringToWideBuffer(device.ValueName[v], QStringLiteral("Wartość %1").arg(v + 1));
        CopyStringToWideBuffer(device.Unit[v], QStringLiteral("bar"));
        device.Dot[v] = std::min<uint32_t>(v, 2);
        device.ShowEnable[v] = 1;
        for (float *threshold : {device.Alarm1LO, device.Alarm1HI, device.Alarm2LO, device.Alarm2HI})
            threshold[v] = NoValue;
        device.Alarm1Hysteresis[v] = 0;
        device.Alarm2Hysteresis[v] = 0;
    }
    return device;
}

namespace {

// No device has a reading yet.
void ForgetReadings()
{
    for (auto &row : CurrentValues)
        for (auto &value : row)
            value.store(NoValue);
}

} // namespace

void ViewsTest::SetUp()
{
    ASSERT_TRUE(StartProgram());
    ForgetReadings();
    NewProject();
    Project.Alarm1Time = 0;
    Project.Alarm2Time = 0;
    Project.AlarmComTime = 0;
    ClearAlarmStates();
}

void ViewsTest::TearDown()
{
    DestroyComponentPanels();
    DestroyShowBoxes();
    FlushDeletes();
    ForgetReadings();
    NewProject();
    ClearAlarmStates();
}

void ViewsTest::UseDevices(std::initializer_list<ComponentRecord> devices)
{
    DestroyComponentPanels();
    DestroyShowBoxes();
    Project.DeviceCount = static_cast<uint32_t>(devices.size());
    std::copy(devices.begin(), devices.end(), Project.Components);
    CreateAllComponentPanels();
    LayoutShowBoxes();
}

void ViewsTest::SetReading(uint32_t device, uint32_t value, float reading)
{
    CurrentValues[device][value].store(reading);
}

QString ValueName(const char *prefix, int value, int device)
{
    return QLatin1String(prefix) + QString::number(value) + QString::number(device).rightJustified(3, QLatin1Char('0'));
}

void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void SendContextMenu(QWidget *widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

ScopedMenu::ScopedMenu(QMenu *&slot)
    : m_slot(slot)
    , m_previous(slot)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(QStringLiteral("Info..."));
    slot = m_menu.get();
}

ScopedMenu::~ScopedMenu()
{
    m_slot = m_previous;
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zorva::test

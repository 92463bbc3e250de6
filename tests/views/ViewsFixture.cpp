/*
 * Runs the view tests inside the started program: set-up brings readings, project and alarms to a
 * known state, and tear-down removes the controls and clears that state again. A shown reading
 * takes the program's own way, from a dirty flag through idle processing to the dispatcher.
 * Simulated mouse and menu events are sent directly to the widgets.
 */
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
    // A failed start leaves set-up here, before any shared state is touched.
    ASSERT_TRUE(StartProgram());
    ForgetReadings();
    NewProject();
    Project.Alarm1Time = 0;
    Project.Alarm2Time = 0;
    Project.AlarmComTime = 0;
    ClearAlarmStates();
}

// Controls go before the project they show, and the readings are forgotten so that the next test
// finds none.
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

void ViewsTest::ShowValue(uint32_t device, uint32_t value)
{
    // Release order makes the reading stored before it visible to whoever sees the flag with
    // acquire order.
    ValueDirty[device][value].store(1, std::memory_order_release);
    FMain->ApplicationIdle();
    // Drawing is a separate step after the idle pass, so both calls are needed before a label can
    // be checked.
    FMain->Dispatcher.DrawJudgedValues();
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

// Puts a menu of its own into the slot for the lifetime of this object and remembers the pointer
// it replaced. The slot is held by reference and must outlive the object.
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
    // The slot is restored before the members are destroyed, so it never points to the freed menu.
    m_slot = m_previous;
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zorva::test

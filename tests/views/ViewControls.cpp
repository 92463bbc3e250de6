/*
 * Puts the shared project, readings and alarm states into a known condition for the view tests,
 * and drives the views from there. A test first resets the state, then replaces the devices, which
 * also builds their controls, and then stores and shows readings. Evaluation and drawing both work
 * on the global arrays, so the helpers are static and keep nothing themselves.
 */
#include "ViewControls.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/MapArea.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/ValueDisplay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zorva::test {

// The delays are zeroed after NewProject so that they hold whatever the new project brings; an
// alarm then shows at its first evaluation.
void ViewControls::ResetViewState()
{
    for (auto &row : CurrentValues)
        for (auto &value : row)
            value.store(NoValue);
    NewProject();
    Project.Alarm1Time = 0;
    Project.Alarm2Time = 0;
    Project.AlarmComTime = 0;
    ClearAlarmStates();
}

// The controls are really freed before the project they were built from is replaced.
void ViewControls::ClearViews()
{
    DestroyComponentPanels();
    DestroyShowBoxes();
    FlushDeletes();
    ResetViewState();
}

// Old controls go first, and count and records are in place before the new ones are built from
// them. The list must fit into Project.Components.
void ViewControls::UseDevices(std::initializer_list<ComponentRecord> devices)
{
    DestroyComponentPanels();
    DestroyShowBoxes();
    Project.DeviceCount = static_cast<uint32_t>(devices.size());
    std::copy(devices.begin(), devices.end(), Project.Components);
    CreateAllComponentPanels();
    LayoutShowBoxes();
}

void ViewControls::SetReading(uint32_t device, uint32_t value, float reading)
{
    CurrentValues[device][value].store(reading);
}

// Drawing first would show the new reading with the state of the previous one.
void ViewControls::ShowValue(uint32_t device, uint32_t value)
{
    EvaluateAlarms(device, value);
    RefreshValueDisplay(device, value, false);
}

void ViewControls::UseMap(uint32_t width, uint32_t height)
{
    Project.bmp_x = width;
    Project.bmp_y = height;
    LoadMapBackground();
    Views().MapPanel->move(0, 0);
}

ComponentRecord ViewControls::GroupedDevice(int n, uint32_t group, uint32_t subGroup, uint32_t count)
{
    ComponentRecord d = MakeDevice({count}, n);
    d.Group = group;
    d.SubGroup = subGroup;
    return d;
}

// Group numbers start at 1 and the counters at index 0: group 2 with subgroup 3 counts in
// Groups[1] and its SubGroupDeviceCount[2]. The counters are added to, not set, so they need a new
// project to start from.
void ViewControls::UseGroupedDevices(std::initializer_list<ComponentRecord> devices)
{
    UseDevices(devices);
    for (const ComponentRecord &d : devices) {
        if (d.Group == 0)
            continue;
        ++Project.Groups[d.Group - 1].DeviceCount;
        if (d.SubGroup != 0)
            ++Project.Groups[d.Group - 1].SubGroupDeviceCount[d.SubGroup - 1];
    }
}

QStringList ViewControls::TreeOutline()
{
    QStringList lines;
    // A std::function, because the lambda has to call itself for the children. Depth 1 indents by
    // two spaces.
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        lines << QString(2 * depth, u' ') + item->text(0) + QStringLiteral(" <") +
                     QString::number(item->data(0, TreeImageRole).toInt()) + u'>';
        EXPECT_TRUE(item->isExpanded() || item->childCount() == 0) << item->text(0).toStdString();
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < Views().ProjectTree->topLevelItemCount(); ++i)
        walk(Views().ProjectTree->topLevelItem(i), 0);
    return lines;
}

DateTimeValue At(int hour, int minute, int second)
{
    return ToDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second)));
}

// For example, "ShowVal", 2 and 1 give "ShowVal2001".
QString ValueName(const char *prefix, int value, int device)
{
    return QLatin1String(prefix) + QString::number(value) + QString::number(device).rightJustified(3, QLatin1Char('0'));
}

// The event is delivered before the call returns, so its effects can be checked at once.
void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void FlushDeletes()
{
    // Deferred deletions are asked for by type, since processEvents does not reliably carry them
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zorva::test

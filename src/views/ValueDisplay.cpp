/*
 * Redraws a device value from its current reading, its raised alarm flags and its extremes. The
 * redraw first compares these with what was noted at the last drawing and stops there when nothing
 * has changed. Otherwise the text is built once and handed to the labels, the current-value grid
 * and the project tree, and the device's panel is coloured. The alarm indicators sum up all
 * values, so redraws only queue one shared repaint of them. Code that writes a value's labels by
 * another way has to call ForgetDrawnValues, or the next redraw from equal inputs leaves them as
 * they are.
 */
#include "views/ValueDisplay.h"

#include "comm/Transmision.h"
#include "platform/FormatSettings.h"
#include "platform/MainThread.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/MinMax.h"
#include "views/ProjectTree.h"
#include "views/Tables.h"
#include "views/ViewWidgets.h"

#include <QLabel>
#include <QMetaObject>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zorva {

namespace {

// As many as the fixed-point text can carry.
constexpr uint32_t MaxDecimals = 18;
// A reading with more digits before the point is written in scientific notation.
constexpr double LargestFixed = 1e15;

void PaintIndicator(QLabel *indicator, const QColor &background, const QColor &text)
{
    SetBackgroundColour(indicator, background);
    SetTextColour(indicator, text);
}

void UpdateIndicatorsOnMainThread()
{
    const ViewWidgets *w = Widgets();
    if (!w)
        return;
    const uint32_t present = RaisedAlarmStatesPresent();
    const bool com = (present & (1u << StateAlarmCom)) != 0;
    const bool alarm2 = (present & (1u << StateAlarm2)) != 0;
    const bool alarm1 = (present & (1u << StateAlarm1)) != 0;
    const QColor window = w->Window->palette().color(QPalette::Base);
    PaintIndicator(w->AlarmCom, com ? Qt::red : window, com ? Qt::white : Qt::black);
    if (alarm2)
        PaintIndicator(w->AlarmVal, Qt::red, Qt::white);
    else
        PaintIndicator(w->AlarmVal, alarm1 ? Qt::yellow : window, Qt::black);
    const bool errors = ProgramErrorFlags.load(std::memory_order_relaxed) != 0;
    PaintIndicator(w->AlarmXXX, errors ? Qt::red : window, errors ? Qt::white : Qt::black);
}

// The redraws of one dispatcher pass (up to every value of the project) repaint the indicators
// once, when the pass has returned to the event loop.
void RequestIndicatorUpdate()
{
    ViewWidgets *w = Widgets();
    if (!w || w->IndicatorRepaintPending)
        return;
    // Set before posting, so that further redraws of the same pass return above instead of
    // queueing their own repaint.
    w->IndicatorRepaintPending = true;
    QMetaObject::invokeMethod(
        w->Window,
        [] {
            // The widgets are fetched again because they may have been taken back or exchanged
            // while the call waited. The flag drops before the painting, so a later redraw can
            // queue the next repaint.
            if (ViewWidgets *now = Widgets())
                now->IndicatorRepaintPending = false;
            UpdateIndicatorsOnMainThread();
        },
        Qt::QueuedConnection);
}

// Notes what the value is being drawn from; true when it was drawn from the same last time, so
// that every view shows it as it would be drawn now. Most readings repeat the last one, and
// building the texts and comparing colours of every view costs more than the drawing of the few
// that change.
bool AlreadyDrawn(uint32_t device, uint32_t value, const DeviceControls &controls, float reading, uint32_t state,
                  bool clear)
{
    ViewWidgets::DrawnValue &drawn = Widgets()->Drawn[device][value];
    const MinMaxEntry extremes = GetMinMax(device, value);
    // Readings are compared by their bits, so a NaN equals itself and does not force a redraw each
    // time. The device's worst state belongs to the key because another value can change it: if
    // value 1 enters alarm II while value 0 stays the same, value 0 still counts as changed.
    const ViewWidgets::DrawnValue now{controls.ValValue[value].data(),
                                      std::bit_cast<uint32_t>(reading),
                                      std::bit_cast<uint32_t>(extremes.Max),
                                      std::bit_cast<uint32_t>(extremes.Min),
                                      extremes.Initialised != 0,
                                      static_cast<uint8_t>(state),
                                      static_cast<uint8_t>(WorstRaisedAlarmState(device)),
                                      clear,
                                      true};
    const bool same = drawn.drawn && drawn.label == now.label && drawn.readingBits == now.readingBits &&
                      drawn.maxBits == now.maxBits && drawn.minBits == now.minBits &&
                      drawn.extremes == now.extremes && drawn.state == now.state && drawn.worst == now.worst &&
                      drawn.clear == now.clear;
    // Noted before anything is drawn, so a caller that gets false must go on to draw; the next
    // call would otherwise take the value as shown.
    drawn = now;
    return same;
}

void RedrawOnMainThread(uint32_t device, uint32_t value, bool clear)
{
    if (device >= DevicesInUse(Project))
        return;
    const ComponentRecord &component = Project.Components[device];
    if (value >= ValuesOf(component))
        return;

    const uint32_t state = clear ? StateNormal : GetAlarmState(device, value);
    if (!Widgets())
        return;

    // Read once, so that the noted bits and the text come from the same reading even if a new one
    // is stored meanwhile.
    const float reading = CurrentValues[device][value].load(std::memory_order_acquire);
    DeviceControls &controls = ControlsOf(device);
    if (AlreadyDrawn(device, value, controls, reading, state, clear))
        return;
    const QString valueText = clear || reading == NoValue ? MakeValuePlaceholder(3, component.Dot[value])
                                                           : FormatValueText(reading, component.Dot[value]);
    const QString unitText = MakeUnitText(component, value);
    // For example "12.50 [V] [!1]". The unit also goes to the grid separately, as the MAX and MIN
    // cells carry it without the marker.
    const QString fullText = valueText + unitText + GetAlarmMarker(state);

    SetLabelText(controls.ValValue[value], fullText);
    if (component.ShowEnable[value])
        SetLabelText(controls.ShowVal[value], fullText);
    WriteTableViewValue(device, value, fullText, unitText);
    UpdateTreeValueNode(device, value, fullText, state);
    ColourComponentPanel(device, value, state);
    RequestIndicatorUpdate();
}

} // namespace

QString MakeValuePlaceholder(uint32_t count, uint32_t decimals)
{
    QString text(static_cast<qsizetype>(std::min<uint32_t>(count, MaxDecimals)), QLatin1Char('-'));
    // Without decimals the separator is left out too: 3 and 2 give "---.--" with a point as
    // separator, 3 and 0 give "---".
    if (decimals > 0) {
        text += FormatSettings::DecimalSeparator;
        text += QString(static_cast<qsizetype>(std::min(decimals, MaxDecimals)), QLatin1Char('-'));
    }
    return text;
}

QString MakeUnitText(const ComponentRecord &component, uint32_t v)
{
    return QStringLiteral(" [") + WideBufferToString(component.Unit[v]) + QLatin1Char(']');
}

QString PlaceholderCaption(const ComponentRecord &component, uint32_t v)
{
    return MakeValuePlaceholder(3, component.Dot[v]) + MakeUnitText(component, v);
}

QString FormatValueText(float reading, uint32_t decimals)
{
    const double x = reading;
    // NaN and infinities fail the first test and go to the fixed-point branch. A reading of
    // 1125899906842624 becomes 1.12589990684262E+15; QString::number writes a point in every
    // locale, hence the replacement.
    if (std::isfinite(x) && std::fabs(x) >= LargestFixed) {
        QString text = QString::number(x, 'E', 14);
        text.replace(QLatin1Char('.'), FormatSettings::DecimalSeparator);
        return text;
    }
    return FormatFixed(x, static_cast<int>(std::min(decimals, MaxDecimals)));
}

DisplayState GetAlarmState(uint32_t device, uint32_t value)
{
    // The cast relies on the alarm code numbering its states as DisplayState does.
    return static_cast<DisplayState>(RaisedAlarmState(device, value));
}

QString GetAlarmMarker(uint32_t state)
{
    switch (state) {
    case StateAlarm1:
        return QStringLiteral(" [!1]");
    case StateAlarm2:
        return QStringLiteral(" [!2]");
    case StateAlarmCom:
        return QStringLiteral(" [!c]");
    default:
        return QString();
    }
}

void RefreshValueDisplay(uint32_t device, uint32_t value, bool clear)
{
    Q_ASSERT(IsMainThread());
    RedrawOnMainThread(device, value, clear);
}

void ForgetDrawnValues(uint32_t device)
{
    ViewWidgets *w = Widgets();
    if (!w || device >= MaxDevices)
        return;
    // Clearing the flag is enough: the comparison fails on it whatever the other fields hold, and
    // the next redraw overwrites them.
    for (ViewWidgets::DrawnValue &value : w->Drawn[device])
        value.drawn = false;
}

void ForgetDrawnValues()
{
    for (uint32_t device = 0; device < MaxDevices; ++device)
        ForgetDrawnValues(device);
}

void ColourComponentPanel(uint32_t device, uint32_t value, uint32_t state)
{
    // The state indexes the colour arrays below, so a number outside the display states must not
    // get past here.
    if (device >= MaxDevices || value >= MaxValues || state >= DisplayStateCount)
        return;
    const ComponentRecord &component = Project.Components[device];
    // The states are numbered from the least to the most severe.
    const uint32_t worst = WorstRaisedAlarmState(device);

    DeviceControls &controls = ControlsOf(device);
    SetBackgroundColour(controls.Panel, BgrColor(component.Panel[worst]));
    SetTextColour(controls.DeviceLabel, BgrColor(component.Description[worst]));
    SetTextColour(controls.ValName[value], BgrColor(component.ValueSmall[state]));
    SetTextColour(controls.ValValue[value], BgrColor(component.ValueSmall[state]));
    if (component.ShowEnable[value])
        SetTextColour(controls.ShowVal[value], BgrColor(component.ValueBig[state]));
}

void UpdateAlarmIndicators()
{
    // Paints at once and leaves the pending flag alone, so a repaint already queued still runs
    // afterwards.
    Q_ASSERT(IsMainThread());
    UpdateIndicatorsOnMainThread();
}

} // namespace zorva

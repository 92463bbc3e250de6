#pragma once

// The redraw of one device value everywhere it is shown, and the alarm indication.

#include <QString>

#include <cstdint>

namespace zorva {

struct ComponentRecord;

// The state a value is shown in; also the index of a device's colour arrays.
enum DisplayState : uint32_t {
    StateNormal = 0,
    StateAlarm1 = 1,
    StateAlarm2 = 2,
    StateAlarmCom = 3,
};

// count dashes and, with decimals, the decimal separator and one dash per decimal.
QString MakeValuePlaceholder(uint32_t count, uint32_t decimals);
// " [" + unit + "]" of value index v.
QString MakeUnitText(const ComponentRecord &component, uint32_t v);
// What a value's labels show until it is first drawn: the placeholder and the unit.
QString PlaceholderCaption(const ComponentRecord &component, uint32_t v);
// A reading in fixed point with the decimals (scientific beyond 15 digits before the point).
QString FormatValueText(float reading, uint32_t decimals);

// From the raised flags only: communication alarm, else alarm II, else alarm I, else normal.
// Main thread.
DisplayState GetAlarmState(uint32_t device, uint32_t value);
// " [!1]", " [!2]", " [!c]"; empty for the normal state and any other number.
QString GetAlarmMarker(uint32_t state);

// Draws the value's reading in its display state (from the alarm flags as they stand) into every
// view; clear draws the missing-value placeholder in the normal state. Main thread. The alarm
// indicators follow once the redraws of the moment have returned to the event loop, before
// anything is painted.
void RefreshValueDisplay(uint32_t device, uint32_t value, bool clear);
// The device's values (ForgetDrawnValues(): every value) are drawn in full by their next redraw,
// even in the reading and states they were last drawn in: their controls were built or written
// anew. Main thread.
void ForgetDrawnValues(uint32_t device);
void ForgetDrawnValues();
// The device panel and caption in the colours of the device's worst value; the value's own
// labels in the colours of the state given.
void ColourComponentPanel(uint32_t device, uint32_t value, uint32_t state);
// Repaints AlarmCom, AlarmVal and AlarmXXX from every value and the program error mask. Main
// thread.
void UpdateAlarmIndicators();

} // namespace zorva

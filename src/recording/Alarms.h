#pragma once

// The run-time alarm state of every device value (two threshold levels with hysteresis and
// delays, and the communication alarm of a missing reading) and the program error mask.

#include "record/Myproject.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace zorva {

// Index of the four threshold alarms of one value, in this order everywhere.
enum AlarmIndex : uint32_t {
    Alarm1Low = 0,
    Alarm1High = 1,
    Alarm2Low = 2,
    Alarm2High = 3,
};
inline constexpr int AlarmsPerValue = 4;

struct AlarmStateEntry {
    uint8_t Active[AlarmsPerValue];  // the condition holds, with hysteresis
    uint8_t Raised[AlarmsPerValue];  // reported, until the condition ends
    uint32_t Delay[AlarmsPerValue];  // seconds left before an active alarm is raised; 0 = none
};

// The alarm state is judged on the transmission timer's thread as each value is taken, counted
// down there each second, and read by the main thread as it draws: every access goes through the
// functions below, which hold one mutex. The tables are open for the tests, which read them while no
// other thread runs.
extern AlarmStateEntry AlarmStates[MaxDevices][MaxValues];
extern uint8_t ValueMissing[MaxDevices][MaxValues];     // the last evaluation found NoValue
extern uint8_t CommAlarmRaised[MaxDevices][MaxValues];
extern uint32_t CommAlarmDelay[MaxDevices][MaxValues];  // seconds left; 0 = none

// Bits of ProgramErrorFlags.
enum ProgramError : uint32_t {
    ErrOnlineFile = 0x001,
    ErrAlarmFile = 0x002,
    ErrEventFile = 0x004,
    ErrEthSlot = 0x100, // only ever cleared
    ErrProgram = 0x200,
    ErrDbOpen = 0x400,
    ErrDbWrite = 0x800,
};
// Opening "COM Slot 1" to "COM Slot 5" (slot index 0..4) failed: 0x008 to 0x080.
inline constexpr uint32_t ErrComSlot(uint32_t slot)
{
    return slot < SerialSlotCount ? 0x008u << slot : 0u;
}

// One bit per failing writer or slot; set and cleared from several threads, one bit at a time.
extern std::atomic<uint32_t> ProgramErrorFlags;
void SetProgramError(uint32_t bits);
void ClearProgramError(uint32_t bits);

// Judges the value's reading against its thresholds and raises at once, or starts the delay of,
// each alarm that has just become active. Any thread (the timer's, as the value is taken); the
// caller has the value drawn afterwards.
void EvaluateAlarms(uint32_t device, uint32_t value);
// One second of every running delay of the project's values; raises those that run out and hands
// each such value to the redraw hook. Any thread (the timer's one-second step, in order with the
// values it takes).
void CountDownAlarmDelays();
// Forgets every alarm state and program error, and begins a new connection epoch.
// Main thread.
void ClearAlarmStates();

// The frame's redraws after an alarm state changed: a value whose delay ran out (on the thread of
// the countdown), and the alarm indicators after a reset (main thread). Installed once at start.
struct AlarmRedraws {
    std::function<void(uint32_t device, uint32_t value)> value;
    std::function<void()> indicators;
};
void SetAlarmRedraws(AlarmRedraws redraws);
// Repaints the alarm indicators through the frame's redraw, after an error bit changed. Main thread.
void RedrawAlarmIndicators();

// The raised flags of one value (all clear for indices out of range). Any thread.
struct RaisedAlarms {
    bool threshold[AlarmsPerValue] = {};
    bool comm = false;
};
RaisedAlarms RaisedAlarmsOf(uint32_t device, uint32_t value);
// A value's alarm state from the raised flags only: 3 communication alarm, else 2 alarm II low or
// high, else 1 alarm I low or high, else 0 (also for indices out of range). Any thread.
uint32_t RaisedAlarmState(uint32_t device, uint32_t value);
// The worst RaisedAlarmState of the device's values, read under one lock (0 out of range). Any
// thread.
uint32_t WorstRaisedAlarmState(uint32_t device);
// The states the project's values are in, as bits 1 << RaisedAlarmState, read under one lock: the
// indicators' view of every value at once. Any thread.
uint32_t RaisedAlarmStatesPresent();

// Any thread: the indicators are redrawn on the main thread (after an error bit changed).
void RequestAlarmIndicators();

// Keep the alarm rows with their devices when device records move (transmission stopped): remove
// one row, moving the rows above it down and leaving the last row cleared, or exchange two rows.
void RemoveDeviceAlarmRow(uint32_t device);
void SwapDeviceAlarmRows(uint32_t a, uint32_t b);
// Forgets the alarm state of a device index that receives a new record.
void ClearDeviceAlarmRow(uint32_t device);

} // namespace zorva

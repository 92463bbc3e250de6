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

// All alarm state is read and changed on the main thread only: the redraw evaluates it there, and
// the timer thread's once-a-second countdown is posted there (RequestAlarmCountdown). Hence plain
// fields without locks.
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
// each alarm that has just become active. Main thread; the caller draws the value afterwards.
void EvaluateAlarms(uint32_t device, uint32_t value);
// One second of every running delay of the project's values; raises and redraws those that run
// out. Main thread.
void CountDownAlarmDelays();
// Forgets every alarm state and program error, and begins a new connection epoch, which ends the
// current connection's countdowns.
// Main thread.
void ClearAlarmStates();

// Any thread: posts one CountDownAlarmDelays run to the main thread for the connection epoch that
// asked; a countdown of an earlier connection does nothing. Every request runs once, as each
// stands for one second.
void RequestAlarmCountdown(uint32_t epoch);

// The frame's redraws after an alarm state changed: a value whose delay ran out (main thread),
// and the alarm indicators after a reset. Installed once at start.
struct AlarmRedraws {
    std::function<void(uint32_t device, uint32_t value)> value;
    std::function<void()> indicators;
};
void SetAlarmRedraws(AlarmRedraws redraws);
// Main thread: the indicators after a writer changed an error bit.
void RedrawAlarmIndicators();

// Keep the alarm rows with their devices when device records move (transmission stopped): remove
// one row, moving the rows above it down and leaving the last row cleared, or exchange two rows.
void RemoveDeviceAlarmRow(uint32_t device);
void SwapDeviceAlarmRows(uint32_t a, uint32_t b);
// Forgets the alarm state of a device index that receives a new record.
void ClearDeviceAlarmRow(uint32_t device);

} // namespace zorva

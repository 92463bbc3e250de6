/*
 * Judges readings against alarm thresholds, delays and raises the resulting alarms, and answers
 * what is raised. EvaluateAlarms turns a reading into Active flags and starts delays;
 * CountDownAlarmDelays runs those delays down and raises the alarms whose time is up. Both change
 * the tables under StateMutex, collect the raised events, and log them only after releasing it.
 * The query functions derive a value's state from the raised flags alone, so an alarm still in its
 * delay stays invisible to them. The error mask is a separate atomic and needs no lock.
 */
#include "recording/Alarms.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "platform/MainThread.h"
#include "recording/EventLog.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace zorva {

AlarmStateEntry AlarmStates[MaxDevices][MaxValues];
uint8_t ValueMissing[MaxDevices][MaxValues];
uint8_t CommAlarmRaised[MaxDevices][MaxValues];
uint32_t CommAlarmDelay[MaxDevices][MaxValues];

std::atomic<uint32_t> ProgramErrorFlags{0};

namespace {

// Not covered by StateMutex, so the hooks must be installed before another thread can run the
// countdown.
AlarmRedraws Redraws;

// Guards AlarmStates, ValueMissing, CommAlarmRaised and CommAlarmDelay.
std::mutex StateMutex;

// An alarm raised under the mutex, logged after it is released: the event log hands work to other
// threads, which must never wait for the alarm state.
struct RaisedEvent {
    uint32_t device;
    uint32_t value;
    uint32_t type;
    uint32_t sub;
};

bool IsLevelTwo(uint32_t alarm)
{
    return alarm >= Alarm2Low;
}

uint32_t SideOf(uint32_t alarm)
{
    return alarm % 2; // 0 low, 1 high
}

// The default case stands for Alarm2High, so callers must pass an index below AlarmsPerValue.
float ThresholdOf(const ComponentRecord &component, uint32_t value, uint32_t alarm)
{
    switch (alarm) {
    case Alarm1Low:
        return component.Alarm1LO[value];
    case Alarm1High:
        return component.Alarm1HI[value];
    case Alarm2Low:
        return component.Alarm2LO[value];
    default:
        return component.Alarm2HI[value];
    }
}

float HysteresisOf(const ComponentRecord &component, uint32_t value, uint32_t alarm)
{
    return IsLevelTwo(alarm) ? component.Alarm2Hysteresis[value] : component.Alarm1Hysteresis[value];
}

// Inside the band between threshold - hysteresis and threshold + hysteresis the alarm keeps its
// state. The band is formed in double so that a large threshold does not swallow the hysteresis.
uint8_t JudgeThreshold(uint8_t active, double x, float threshold, float hysteresis, bool high)
{
    // An unset threshold switches the alarm off, even one that was active.
    if (threshold == NoValue)
        return 0;
    const double lower = static_cast<double>(threshold) - static_cast<double>(hysteresis);
    const double upper = static_cast<double>(threshold) + static_cast<double>(hysteresis);
    // The activating test comes first, so with no hysteresis the threshold itself is an alarm.
    if (high) {
        // With threshold 30 and hysteresis 2, a high alarm starts at 32 and ends at 28; a reading
        // of 30 returns the previous state. The low alarm below mirrors this, starting at 28 and
        // ending at 32.
        if (x >= upper)
            return 1;
        if (x <= lower)
            return 0;
    } else {
        if (x <= lower)
            return 1;
        if (x >= upper)
            return 0;
    }
    return active;
}

// An active alarm that is neither raised nor delayed either starts its delay or, with no delay
// set, is to be raised now (true).
bool StartAlarm(uint8_t raised, uint32_t &delay, uint32_t setting)
{
    // Evaluation repeats with each reading, so a delay already running must not be restarted, nor
    // a raised alarm reported twice.
    if (raised || delay != 0)
        return false;
    // A setting of 5 stores 5 and returns false, leaving the raising to the fifth countdown step;
    // a setting of 0 leaves no delay and returns true.
    delay = setting;
    return setting == 0;
}

// One second of a running delay; true when it has just run out.
bool CountDown(uint32_t &delay)
{
    // The zero test comes first because decrementing an idle unsigned delay would wrap it to a
    // huge value.
    return delay != 0 && --delay == 0;
}

// Marks the alarm raised and builds its event; StateMutex must be held. Both callers arrive with
// the delay at 0, so a raised alarm has no delay running. Alarm2High (3), for example, gives
// EventAlarm2 with sub 1.
RaisedEvent RaiseThresholdAlarm(uint32_t device, uint32_t value, uint32_t alarm)
{
    AlarmStates[device][value].Raised[alarm] = 1;
    return {device, value, IsLevelTwo(alarm) ? EventAlarm2 : EventAlarm1, SideOf(alarm)};
}

RaisedEvent RaiseCommAlarm(uint32_t device, uint32_t value)
{
    CommAlarmRaised[device][value] = 1;
    return {device, value, EventCommError, 0};
}

// A value's state from its raised flags; StateMutex held, indices in range.
uint32_t StateUnderLock(uint32_t device, uint32_t value)
{
    // The order of the tests sets the priority: a value with both a communication alarm and a
    // level II alarm raised yields 3.
    if (CommAlarmRaised[device][value])
        return 3;
    const uint8_t *raised = AlarmStates[device][value].Raised;
    if (raised[Alarm2Low] || raised[Alarm2High])
        return 2;
    if (raised[Alarm1Low] || raised[Alarm1High])
        return 1;
    return 0;
}

template <typename Events>
void LogRaised(const Events &events)
{
    for (const RaisedEvent &event : events)
        LogEvent(static_cast<int32_t>(event.device), event.value, event.type, event.sub);
}

template <typename T>
void RemoveRow(T (&table)[MaxDevices][MaxValues], uint32_t device)
{
    // Ascending order reads each row before it is overwritten. Removing the last device skips the
    // loop and only clears its row.
    for (uint32_t d = device; d + 1 < MaxDevices; ++d)
        std::copy(std::begin(table[d + 1]), std::end(table[d + 1]), table[d]);
    std::fill(std::begin(table[MaxDevices - 1]), std::end(table[MaxDevices - 1]), T{});
}

template <typename T>
void ClearTable(T (&table)[MaxDevices][MaxValues])
{
    for (auto &row : table)
        std::fill(std::begin(row), std::end(row), T{});
}

} // namespace

void SetProgramError(uint32_t bits)
{
    // The atomic OR keeps bits that other threads set at the same moment; a separate load and
    // store could lose them.
    ProgramErrorFlags.fetch_or(bits, std::memory_order_relaxed);
}

void ClearProgramError(uint32_t bits)
{
    ProgramErrorFlags.fetch_and(~bits, std::memory_order_relaxed);
}

void EvaluateAlarms(uint32_t device, uint32_t value)
{
    if (device >= MaxDevices || value >= MaxValues)
        return;
    const ComponentRecord &component = Project.Components[device];
    // Room for the worst case, all four threshold alarms and the communication alarm raised in one
    // call.
    RaisedEvent raised[AlarmsPerValue + 1];
    size_t count = 0;
    {
        const std::lock_guard lock(StateMutex);
        AlarmStateEntry &entry = AlarmStates[device][value];

        // Loaded once, so all four thresholds judge the same reading even if a new one is stored
        // meanwhile.
        const float x = CurrentValues[device][value].load(std::memory_order_acquire);
        if (x == NoValue) {
            // A missing reading says nothing about the thresholds: they keep their states.
            ValueMissing[device][value] = 1;
        } else {
            for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm)
                entry.Active[alarm] = JudgeThreshold(entry.Active[alarm], x, ThresholdOf(component, value, alarm),
                                                     HysteresisOf(component, value, alarm), SideOf(alarm) == 1);
            ValueMissing[device][value] = 0;
        }

        // Runs for a missing reading too: a threshold alarm that was active keeps its delay, and
        // can still be raised while readings are absent.
        for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm) {
            if (!entry.Active[alarm]) {
                // Ends silently; a running delay is cancelled.
                entry.Raised[alarm] = 0;
                entry.Delay[alarm] = 0;
            } else if (StartAlarm(entry.Raised[alarm], entry.Delay[alarm],
                                  IsLevelTwo(alarm) ? Project.Alarm2Time : Project.Alarm1Time)) {
                raised[count++] = RaiseThresholdAlarm(device, value, alarm);
            }
        }

        // Any real reading ends the communication alarm and cancels its delay, without logging an
        // event.
        if (!ValueMissing[device][value]) {
            CommAlarmRaised[device][value] = 0;
            CommAlarmDelay[device][value] = 0;
        } else if (StartAlarm(CommAlarmRaised[device][value], CommAlarmDelay[device][value], Project.AlarmComTime)) {
            raised[count++] = RaiseCommAlarm(device, value);
        }
    }
    LogRaised(std::span<const RaisedEvent>(raised, count));
}

void CountDownAlarmDelays()
{
    // Filled under the lock and used after it, because StateMutex is not recursive: a redraw hook
    // that queries the alarm state while it was held would deadlock.
    std::vector<RaisedEvent> raised;
    {
        const std::lock_guard lock(StateMutex);
        const uint32_t devices = DevicesInUse(Project);
        for (uint32_t device = 0; device < devices; ++device) {
            const uint32_t values = ValuesOf(Project.Components[device]);
            for (uint32_t value = 0; value < values; ++value) {
                AlarmStateEntry &entry = AlarmStates[device][value];
                for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm) {
                    // A delay that reaches 0 raises its alarm in the same step; the Raised flag
                    // then stops StartAlarm from starting it again.
                    if (CountDown(entry.Delay[alarm]))
                        raised.push_back(RaiseThresholdAlarm(device, value, alarm));
                }
                if (CountDown(CommAlarmDelay[device][value]))
                    raised.push_back(RaiseCommAlarm(device, value));
            }
        }
    }
    LogRaised(raised);
    if (!Redraws.value)
        return;
    // In device and value order: one redraw per value, however many of its alarms were raised.
    for (size_t i = 0; i < raised.size(); ++i) {
        if (i == 0 || raised[i].device != raised[i - 1].device || raised[i].value != raised[i - 1].value)
            Redraws.value(raised[i].device, raised[i].value);
    }
}

void ClearAlarmStates()
{
    ProgramErrorFlags.store(0, std::memory_order_relaxed);
    {
        const std::lock_guard lock(StateMutex);
        ClearTable(AlarmStates);
        ClearTable(ValueMissing);
        ClearTable(CommAlarmRaised);
        // A communication delay left counting would raise an alarm early in the next connection.
        ClearTable(CommAlarmDelay);
    }
    BeginConnectionEpoch();
    // Comes last and outside the lock, so the indicators are drawn from the cleared state.
    RedrawAlarmIndicators();
}

void SetAlarmRedraws(AlarmRedraws redraws)
{
    Redraws = std::move(redraws);
}

void RedrawAlarmIndicators()
{
    if (Redraws.indicators)
        Redraws.indicators();
}

// Reports every raised flag separately, whereas RaisedAlarmState keeps only the most severe one.
RaisedAlarms RaisedAlarmsOf(uint32_t device, uint32_t value)
{
    RaisedAlarms raised;
    if (device >= MaxDevices || value >= MaxValues)
        return raised;
    const std::lock_guard lock(StateMutex);
    for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm)
        raised.threshold[alarm] = AlarmStates[device][value].Raised[alarm] != 0;
    raised.comm = CommAlarmRaised[device][value] != 0;
    return raised;
}

uint32_t RaisedAlarmState(uint32_t device, uint32_t value)
{
    if (device >= MaxDevices || value >= MaxValues)
        return 0;
    const std::lock_guard lock(StateMutex);
    return StateUnderLock(device, value);
}

uint32_t WorstRaisedAlarmState(uint32_t device)
{
    if (device >= MaxDevices)
        return 0;
    const uint32_t values = ValuesOf(Project.Components[device]);
    uint32_t worst = 0;
    // One lock spans the whole loop, so the result describes a single moment. The loop calls
    // StateUnderLock because RaisedAlarmState would lock the mutex again. A device without values
    // yields 0.
    const std::lock_guard lock(StateMutex);
    for (uint32_t value = 0; value < values; ++value)
        worst = std::max(worst, StateUnderLock(device, value));
    return worst;
}

uint32_t RaisedAlarmStatesPresent()
{
    uint32_t present = 0;
    const uint32_t devices = DevicesInUse(Project);
    const std::lock_guard lock(StateMutex);
    for (uint32_t device = 0; device < devices; ++device) {
        const uint32_t values = ValuesOf(Project.Components[device]);
        // Values without an alarm count as well and set bit 0: one value in state 0 and another in
        // state 2 give 1 | 4 = 5. A project without values gives 0.
        for (uint32_t value = 0; value < values; ++value)
            present |= 1u << StateUnderLock(device, value);
    }
    return present;
}

void RequestAlarmIndicators()
{
    RunOnMainThread(RedrawAlarmIndicators);
}

void RemoveDeviceAlarmRow(uint32_t device)
{
    if (device >= MaxDevices)
        return;
    // All four tables shift under one lock, so no reader sees a device's flags beside another
    // device's delays.
    const std::lock_guard lock(StateMutex);
    RemoveRow(AlarmStates, device);
    RemoveRow(ValueMissing, device);
    RemoveRow(CommAlarmRaised, device);
    RemoveRow(CommAlarmDelay, device);
}

void ClearDeviceAlarmRow(uint32_t device)
{
    if (device >= MaxDevices)
        return;
    const std::lock_guard lock(StateMutex);
    std::fill(std::begin(AlarmStates[device]), std::end(AlarmStates[device]), AlarmStateEntry{});
    std::fill(std::begin(ValueMissing[device]), std::end(ValueMissing[device]), uint8_t{0});
    std::fill(std::begin(CommAlarmRaised[device]), std::end(CommAlarmRaised[device]), uint8_t{0});
    std::fill(std::begin(CommAlarmDelay[device]), std::end(CommAlarmDelay[device]), uint32_t{0});
}

void SwapDeviceAlarmRows(uint32_t a, uint32_t b)
{
    if (a >= MaxDevices || b >= MaxDevices || a == b)
        return;
    const std::lock_guard lock(StateMutex);
    // Swapping arrays exchanges them element by element, so running delays move with their device
    // and continue from the same count.
    std::swap(AlarmStates[a], AlarmStates[b]);
    std::swap(ValueMissing[a], ValueMissing[b]);
    std::swap(CommAlarmRaised[a], CommAlarmRaised[b]);
    std::swap(CommAlarmDelay[a], CommAlarmDelay[b]);
}

} // namespace zorva

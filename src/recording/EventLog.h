#pragma once

// The event log: the one entry through which alarms and program errors are reported, and the
// program-event file for informational events.

#include <QString>

#include <cstdint>

namespace zorva {

enum EventType : uint32_t {
    EventAlarm1 = 0,
    EventAlarm2 = 1,
    EventCommError = 2,
    EventOnlineFileError = 3,
    EventAlarmFileError = 4,
    EventEventFileError = 5,
    EventComPortError = 6,
    EventProgramError = 7,
    EventTestAlarm = 8,
    EventDbOpenError = 9,
    EventDbWriteError = 10,
};

// One entry of the event log (device index or -1 for the program); on the main or the timer thread.
void LogEvent(int32_t device, uint32_t value, uint32_t type, uint32_t sub);
// One line of free text in the program-event file of the current period, when that file is on.
void LogProgramEvent(const QString &text);

} // namespace zorva

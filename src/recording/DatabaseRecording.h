#pragma once

// Database recording: the measurement rows and the event rows.

#include "platform/DateTimeValue.h"

#include <cstdint>

namespace zorva {

enum ProgramEventCode : uint32_t {
    ReportGenerated = 0,
    ProjectOpened = 1,
    ProgramFailed = 2,
    ProgramStarted = 3,
    MailFailed = 4,
    MailSent = 5,
    UserLoggedIn = 6,
    UserLoggedOut = 7,
    ComConnectError = 8,
    ComConnected = 9,
    EthConnected = 10,
    ComDisconnectError = 11,
    ComDisconnected = 12,
    EthDisconnected = 13,
};

// Event kinds of WriteEventToDatabase.
inline constexpr uint32_t ProgramEventKind = 0;
inline constexpr uint32_t EventLogKind = 1;

// One row of all current values for the recording time; opens and closes the connection itself.
void RecordDatabase(DateTimeValue time);

// One event row in "ZORVA_EVENTS" when the project uses the program's own tables. device and value
// are -1 where they do not apply; code is a ProgramEventCode (kind 0) or an EventType (kind 1).
void WriteEventToDatabase(DateTimeValue time, int32_t device, int32_t value, uint32_t kind, uint32_t code);

} // namespace zorva

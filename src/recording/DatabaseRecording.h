#pragma once

// Database recording: the measurement rows of every recording step and the event rows.
//
// Threads: every statement runs on the program's database lane, on the frame's one database object.
// What a batch needs of the project record and the readings is read on the calling thread and
// handed to the lane by value; what changes the screen (the event log, the error bits, the
// indicators) comes back to the main thread. Batches run one after another in the lane's order,
// so no batch ever uses the connection of another.

#include "platform/DateTimeValue.h"
#include "recording/Databasefile.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorva {

struct ProjectRecord;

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

// option_db_type.
enum DatabaseType : uint32_t {
    OwnTables = 0,
    TesmoTable = 1,
};

// The project's database settings, as a batch uses them.
struct DatabaseSettings {
    bool enabled = false;
    QString user;
    QString password;
    QString host; // may carry ":port"
    QString database;
    uint32_t type = OwnTables;
    QString table; // the TESMO table

    bool operator==(const DatabaseSettings &) const = default;
};
DatabaseSettings DatabaseSettingsOf(const ProjectRecord &project);

// The frame's one database object, created at start and kept for the run; batches take their own
// reference when they are posted. Installed on the main thread; empty until then.
void SetDatabaseObject(std::shared_ptr<CDataBase> database);
std::shared_ptr<CDataBase> DatabaseObject();

// Main thread: the values of every device of the project in order, with their readings and the
// alarm codes of their raised alarms.
MeasurementRow TakeMeasurementRow(const ProjectRecord &project);

// What one recording batch found.
struct MeasurementOutcome {
    bool opened = false;   // the connection was made
    bool inserted = false; // an insert was sent (own tables or TESMO)
    bool written = false;  // and the server took all of it
    // The device of the first row that the server refused while it took others (TESMO rows sent
    // one by one); -1 when it took every row or none.
    int32_t refusedDevice = -1;
};
// Worker: one recording step as one batch: connect, insert by the database type, disconnect.
MeasurementOutcome WriteMeasurementsToDatabase(CDataBase &database, const DatabaseSettings &settings,
                                               const MeasurementRow &row, DateTimeValue time);
// Main thread: the event-log entries and error bits of a batch's outcome, and of the steps that
// were not written while it was out: open errors when it could not open the database, else write
// errors (the server was slow or busy with the batch).
void ReportMeasurementOutcome(const MeasurementOutcome &outcome, uint32_t stepsNotWritten = 0);
// Main thread: "Zapis do bazy danych: błąd otwarcia bazy danych", ErrDbOpen, the indicators.
void ReportDatabaseOpenError();

// Main thread, at the recording flag while database recording is on: takes the row now and posts
// the batch; its outcome is reported on the main thread unless a stop or start came between.
// While the batch of an earlier step is still out, the step is not written; it is reported with
// that batch's outcome (an open error when that batch could not open the database, else a write
// error). With the own tables, the columns that the data row leaves out because two values would
// name them (CollidingColumns) are reported at the first step of each start of recording.
void RecordDatabase(DateTimeValue time);

// Any thread. One event row in "ZORVA_EVENTS" when the project uses the program's own tables.
// device and value are -1 where they do not apply; code is a ProgramEventCode (kind 0) or an
// EventType (kind 1). Reads the settings and names on the calling thread and queues the row; the
// rows queued meanwhile are written by one batch on the lane. A batch in which the server refused
// a row while database recording is on is reported as a refused recording step is (one write
// error, ErrDbWrite); a server that cannot be opened is not reported.
void WriteEventToDatabase(DateTimeValue time, int32_t device, int32_t value, uint32_t kind, uint32_t code);
// The database lane has stopped and dropped the queued work: the events that waited for a dropped
// batch go with it, and the next event queues a batch of its own.
void DatabaseEventsDropped();

// Main thread: tests a connection with the settings on the lane and waits at most `limit` for
// the answer. The answer when it came in time; otherwise none, and `late` is called with it on the
// main thread when it comes. Once connected, it makes the start's table probe where that waits for
// these settings (PrepareRecordingTables), after the answer.
std::optional<bool> TestDatabaseConnection(const DatabaseSettings &settings, std::chrono::milliseconds limit,
                                           std::function<void(bool connected)> late);
// The connect timeout of the database object: how long the start of transmission may wait.
std::chrono::milliseconds DatabaseConnectLimit();
// Main thread, at the start of recording, before anything of the start is posted: the table that
// the project's names go into ("ZORVA_EVENTS", or the TESMO table) is probed by the first batch
// that connects with the project's settings, before its rows, as the database check probes it, and
// converted to utf8mb4 where it cannot hold them (a line in the program-event file says so). Where
// it cannot be converted, the line names the table and what to do, one write error is reported,
// and the table takes no rows until the stop.
void PrepareRecordingTables();
// Main thread, at the stop of recording: closes the database object's connection on the lane and
// forgets what the start found.
void DisconnectDatabase();

} // namespace zorva

#include "recording/DatabaseRecording.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "recording/Alarms.h"
#include "recording/DatabaseCheck.h"
#include "recording/EventLog.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace zorva {

namespace {

std::mutex DatabaseMutex;
std::shared_ptr<CDataBase> Database; // guarded by DatabaseMutex

// The event rows waiting for their batch, and whether that batch is queued on the worker.
struct PendingEvent {
    DatabaseSettings settings;
    DateTimeValue time = 0;
    int32_t value = 0;
    QString name;
    int32_t kind = 0;
    int32_t code = 0;
};
// A burst of events against a server that does not answer costs one connect timeout, not one each;
// beyond this many waiting rows a new one is dropped.
constexpr std::size_t MaxPendingEvents = 10000;
// One recording batch at a time: against a server that does not answer, a step every second
// would otherwise pile up batches of one connect timeout each ahead of all other slow work. The
// steps that come while a batch is out are not written; they are counted, and reported with the
// batch's outcome, when it is known why they were not written. Main thread only.
struct StepsNotWritten {
    uint32_t epoch = 0; // the connection they belong to; those of an earlier one are not reported
    uint32_t steps = 0;
};
bool MeasurementBatchBusy = false;
StepsNotWritten NotWritten;

// Main thread: false (and the step counted) while a batch is out.
bool BeginMeasurementBatch()
{
    if (MeasurementBatchBusy) {
        const uint32_t epoch = ConnectionEpoch();
        if (NotWritten.epoch != epoch)
            NotWritten = {epoch, 0};
        ++NotWritten.steps;
        return false;
    }
    MeasurementBatchBusy = true;
    return true;
}

// Main thread: the steps of the current connection that were not written while the batch was out.
uint32_t EndMeasurementBatch()
{
    MeasurementBatchBusy = false;
    const StepsNotWritten ended = std::exchange(NotWritten, {});
    return ended.epoch == ConnectionEpoch() ? ended.steps : 0;
}

// Main thread: the steps not written while a batch was out, by what the batch found: an open
// error each when it could not open the database, else a write error each (the server was slow
// or busy with the batch) where the database type writes rows.
void ReportStepsNotWritten(const MeasurementOutcome &batch, uint32_t steps)
{
    if (steps == 0)
        return;
    for (uint32_t step = 0; step < steps; ++step) {
        if (!batch.opened) {
            ReportDatabaseOpenError();
        } else if (batch.inserted) {
            LogEvent(-1, 0, EventDbWriteError, 0);
            SetProgramError(ErrDbWrite);
        }
    }
    RedrawAlarmIndicators();
}

std::mutex EventMutex;
std::vector<PendingEvent> PendingEvents; // guarded by EventMutex
bool EventBatchQueued = false;           // guarded by EventMutex

void BeginBatch(CDataBase &database, const DatabaseSettings &settings)
{
    database.SetConnectionParams(settings.user, settings.password, settings.host, settings.database);
}

// Main thread: a write that the server refused, as a refused recording step is reported.
void ReportWriteError(int32_t device)
{
    LogEvent(device, 0, EventDbWriteError, 0);
    SetProgramError(ErrDbWrite);
    RedrawAlarmIndicators();
}

// The table that a start of recording writes the project's names into, made to hold them before
// the first row of the start goes in; from the start to the stop.
struct StartTables {
    // The probe still to be made, by the first batch that connects with these settings.
    std::optional<std::pair<DatabaseSettings, NamesTable>> pending;
    // A table that cannot hold the names and could not be converted: it takes no rows, so that
    // its refusal is told once, not at every row.
    QString refused;
};
std::mutex StartTablesMutex;
StartTables TablesOfStart; // guarded by StartTablesMutex

// Main thread: what the probe found, where the user should know of it.
void ReportNamesHeld(NamesHeld held, const QString &table, unsigned error, const QString &errorText)
{
    if (held == NamesHeld::Converted) {
        LogProgramEvent(QStringLiteral("Zapis do bazy danych: tabela ") + table +
                        QStringLiteral(" - kodowanie zmienione na utf8mb4"));
        return;
    }
    LogProgramEvent(QStringLiteral("Zapis do bazy danych: tabela %1 nie przyjmuje nazw projektu, a zmiana jej "
                                   "kodowania na utf8mb4 się nie udała (błąd serwera %2: %3) - zapis do tej tabeli "
                                   "wstrzymany do ponownego uruchomienia transmisji; zmień kodowanie tabeli na "
                                   "utf8mb4 kontem z prawem ALTER lub uruchom \"Walidacja bazy danych\" takim kontem")
                        .arg(table, QString::number(error), errorText));
    ReportWriteError(-1);
}

// Worker, right after a batch connected with `settings`: the start's probe, when it is still to be
// made with them.
void ProbeStartTable(CDataBase &database, const DatabaseSettings &settings)
{
    std::optional<NamesTable> names;
    {
        const std::lock_guard lock(StartTablesMutex);
        if (TablesOfStart.pending && TablesOfStart.pending->first == settings)
            names = TablesOfStart.pending->second;
    }
    if (!names)
        return;
    const NamesHeld held = HoldNames(database, *names);
    // A probe that failed is made again by the next batch; the rows meanwhile go as they would.
    if (held == NamesHeld::ProbeFailed)
        return;
    {
        const std::lock_guard lock(StartTablesMutex);
        TablesOfStart.pending.reset();
        if (held == NamesHeld::NotConverted)
            TablesOfStart.refused = names->table;
    }
    if (held != NamesHeld::Held) {
        RunOnMainThread([held, table = names->table, error = database.LastError(), text = database.LastErrorText()] {
            ReportNamesHeld(held, table, error, text);
        });
    }
}

// Worker: whether the start found that the table cannot hold the project's names.
bool TableRefused(const QString &table)
{
    const std::lock_guard lock(StartTablesMutex);
    return !TablesOfStart.refused.isEmpty() && TablesOfStart.refused == table;
}

// Worker: the events queued so far, one connection for each run of equal settings. An event that
// the server refused once connected is reported where database recording is on; without it the
// database is not set up for the project, and events are written only where it can take them.
void WriteEventBatch(CDataBase &database)
{
    std::vector<PendingEvent> events;
    {
        const std::lock_guard lock(EventMutex);
        events.swap(PendingEvents);
        EventBatchQueued = false;
    }
    std::optional<DatabaseSettings> connectedWith;
    std::optional<DatabaseSettings> failedWith;
    bool refused = false;
    for (const PendingEvent &event : events) {
        if (failedWith == event.settings)
            continue;
        if (connectedWith != event.settings) {
            database.Disconnect();
            connectedWith.reset();
            BeginBatch(database, event.settings);
            if (database.Connect() != 0) {
                failedWith = event.settings;
                continue;
            }
            connectedWith = event.settings;
            ProbeStartTable(database, event.settings);
        }
        if (TableRefused(EventsTableName))
            continue;
        InsertArguments arguments;
        arguments.value = event.value;
        arguments.name = event.name;
        arguments.type = event.kind;
        arguments.description = event.code;
        if (database.InsertRecord(EventsTableName, EventsTable, event.time, arguments) == -1 && event.settings.enabled)
            refused = true;
    }
    database.Disconnect();
    if (refused)
        RunOnMainThread([] { ReportWriteError(-1); });
}

// The last connection epoch whose data-row collisions were reported. Main thread only.
std::optional<uint32_t> CollisionsReportedIn;

// Main thread, once per start of recording: the columns that the data rows leave out, each as a
// line of the program-event file, and a write-error entry for each device whose value lands on a
// column that an earlier value already has.
void ReportCollidingColumns(const MeasurementRow &row)
{
    const uint32_t epoch = ConnectionEpoch();
    if (CollisionsReportedIn == epoch)
        return;
    CollisionsReportedIn = epoch;
    const QSet<QString> colliding = CollidingColumns(row);
    if (colliding.isEmpty())
        return;
    QSet<QString> seen;
    QSet<int32_t> devices;
    for (const MeasuredValue &value : row) {
        for (const QString &column : {value.column, value.column + AlarmCodeSuffix}) {
            const QString identity = ColumnIdentity(column);
            if (!colliding.contains(identity))
                continue;
            if (seen.contains(identity)) {
                // The row itself is stored: an entry, but no error bit that the step would clear.
                if (!devices.contains(value.device))
                    LogEvent(value.device, 0, EventDbWriteError, 0);
                devices.insert(value.device);
                continue;
            }
            seen.insert(identity);
            LogProgramEvent(QStringLiteral("Zapis do bazy danych: kolumna ") + column +
                            QStringLiteral(" - powtórzona nazwa, wartości pominięte"));
        }
    }
}

QString AlarmCode(uint32_t device, uint32_t value)
{
    const RaisedAlarms raised = RaisedAlarmsOf(device, value);
    QString code(5, u'-');
    if (raised.comm)
        code[0] = u'E';
    if (raised.threshold[Alarm2High])
        code[1] = u'D';
    if (raised.threshold[Alarm2Low])
        code[2] = u'C';
    if (raised.threshold[Alarm1High])
        code[3] = u'B';
    if (raised.threshold[Alarm1Low])
        code[4] = u'A';
    return code;
}

} // namespace

DatabaseSettings DatabaseSettingsOf(const ProjectRecord &project)
{
    DatabaseSettings settings;
    settings.enabled = project.option_db_enable != 0;
    settings.user = WideBufferToString(project.option_db_user);
    settings.password = WideBufferToString(project.option_db_pass);
    settings.host = WideBufferToString(project.option_db_adr);
    settings.database = WideBufferToString(project.option_db_name);
    settings.type = project.option_db_type;
    settings.table = WideBufferToString(project.option_db_table);
    return settings;
}

void SetDatabaseObject(std::shared_ptr<CDataBase> database)
{
    const std::lock_guard lock(DatabaseMutex);
    Database = std::move(database);
}

std::shared_ptr<CDataBase> DatabaseObject()
{
    const std::lock_guard lock(DatabaseMutex);
    return Database;
}

MeasurementRow TakeMeasurementRow(const ProjectRecord &project)
{
    MeasurementRow row;
    const uint32_t devices = DevicesInUse(project);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &device = project.Components[d];
        const uint32_t values = ValuesOf(device);
        for (uint32_t v = 0; v < values; ++v) {
            MeasuredValue value;
            value.device = int32_t(d);
            value.column = ValueColumnName(device, v);
            value.extName = ExtName(device, v);
            value.reading = CurrentValues[d][v].load(std::memory_order_relaxed);
            value.dot = device.Dot[v];
            value.alarmCode = AlarmCode(d, v);
            row.push_back(std::move(value));
        }
    }
    return row;
}

MeasurementOutcome WriteMeasurementsToDatabase(CDataBase &database, const DatabaseSettings &settings,
                                               const MeasurementRow &row, DateTimeValue time)
{
    MeasurementOutcome outcome;
    BeginBatch(database, settings);
    if (database.Connect() != 0)
        return outcome;
    outcome.opened = true;
    ProbeStartTable(database, settings);
    std::vector<std::size_t> refused;
    InsertArguments arguments;
    arguments.values = &row;
    arguments.refused = &refused;
    const bool own = settings.type == OwnTables;
    const QString &table = own ? DataTableName : settings.table;
    if ((own || settings.type == TesmoTable) && !TableRefused(table)) {
        outcome.inserted = true;
        const int32_t inserted = database.InsertRecord(table, own ? DataTable : TesmoSensorTable, time, arguments);
        outcome.written = inserted != -1 && refused.empty();
        if (inserted != -1 && !refused.empty())
            outcome.refusedDevice = row[refused.front()].device;
    }
    database.Disconnect();
    return outcome;
}

void ReportDatabaseOpenError()
{
    LogEvent(-1, 0, EventDbOpenError, 0);
    SetProgramError(ErrDbOpen);
    RedrawAlarmIndicators();
}

void ReportMeasurementOutcome(const MeasurementOutcome &outcome, uint32_t stepsNotWritten)
{
    // The batch's own step first, then those that came while it was out.
    if (!outcome.opened) {
        ReportDatabaseOpenError();
    } else {
        if (outcome.inserted) {
            if (outcome.written) {
                ClearProgramError(ErrDbWrite);
            } else {
                LogEvent(outcome.refusedDevice, 0, EventDbWriteError, 0);
                SetProgramError(ErrDbWrite);
            }
        }
        ClearProgramError(ErrDbOpen);
    }
    ReportStepsNotWritten(outcome, stepsNotWritten);
    RedrawAlarmIndicators();
}

void RecordDatabase(DateTimeValue time)
{
    std::shared_ptr<CDataBase> database = DatabaseObject();
    if (!database)
        return;
    // The batch before has not come back from the server yet: this step is not written, and it
    // is reported with that batch's outcome.
    if (!BeginMeasurementBatch())
        return;
    const uint32_t epoch = ConnectionEpoch();
    const DatabaseSettings settings = DatabaseSettingsOf(Project);
    MeasurementRow row = TakeMeasurementRow(Project);
    if (settings.type == OwnTables)
        ReportCollidingColumns(row);
    const bool posted = DatabaseLane().Post([database, settings, row = std::move(row), time, epoch] {
        const MeasurementOutcome outcome = WriteMeasurementsToDatabase(*database, settings, row, time);
        RunOnMainThread([outcome, epoch] {
            const uint32_t notWritten = EndMeasurementBatch();
            if (epoch == ConnectionEpoch())
                ReportMeasurementOutcome(outcome, notWritten);
            else
                ReportStepsNotWritten(outcome, notWritten);
        });
    });
    if (!posted)
        EndMeasurementBatch();
}

void WriteEventToDatabase(DateTimeValue time, int32_t device, int32_t value, uint32_t kind, uint32_t code)
{
    if (Project.option_db_type != OwnTables)
        return;
    std::shared_ptr<CDataBase> database = DatabaseObject();
    if (!database)
        return;
    PendingEvent event;
    event.settings = DatabaseSettingsOf(Project);
    event.time = time;
    event.value = value == -1 ? 0 : value;
    const bool ofDevice = device >= 0 && device < int32_t(MaxDevices);
    event.name = ofDevice ? ValueColumnName(Project.Components[device], value >= 0 ? uint32_t(value) : uint32_t(MaxValues))
                          : QStringLiteral("PROGRAM");
    event.kind = int32_t(kind);
    event.code = int32_t(code);

    const std::lock_guard lock(EventMutex);
    if (PendingEvents.size() >= MaxPendingEvents)
        return;
    PendingEvents.push_back(std::move(event));
    if (EventBatchQueued)
        return;
    EventBatchQueued = DatabaseLane().Post([database] { WriteEventBatch(*database); });
    if (!EventBatchQueued)
        PendingEvents.clear();
}

void DatabaseEventsDropped()
{
    const std::lock_guard lock(EventMutex);
    PendingEvents.clear();
    EventBatchQueued = false;
}

std::optional<bool> TestDatabaseConnection(const DatabaseSettings &settings, std::chrono::milliseconds limit,
                                           std::function<void(bool connected)> late)
{
    std::shared_ptr<CDataBase> database = DatabaseObject();
    if (!database)
        return false;
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<bool> connected;
        bool abandoned = false;
        std::function<void(bool)> late;
    };
    auto answer = std::make_shared<Answer>();
    answer->late = std::move(late);
    const bool posted = DatabaseLane().Post([database, settings, answer] {
        BeginBatch(*database, settings);
        const bool connected = database->Connect() == 0;
        {
            std::unique_lock lock(answer->mutex);
            if (answer->abandoned) {
                lock.unlock();
                RunOnMainThread([answer, connected] {
                    if (answer->late)
                        answer->late(connected);
                });
            } else {
                answer->connected = connected;
                answer->ready.notify_all();
            }
        }
        // After the answer: the caller waits for the connection only.
        if (connected)
            ProbeStartTable(*database, settings);
        database->Disconnect();
    });
    if (!posted)
        return false;
    std::unique_lock lock(answer->mutex);
    if (!answer->ready.wait_for(lock, limit, [&answer] { return answer->connected.has_value(); })) {
        answer->abandoned = true;
        return std::nullopt;
    }
    return answer->connected;
}

std::chrono::milliseconds DatabaseConnectLimit()
{
    const std::shared_ptr<CDataBase> database = DatabaseObject();
    return std::chrono::seconds(database ? qMax(0, database->Timeouts().connectSeconds) : 0);
}

void DisconnectDatabase()
{
    if (std::shared_ptr<CDataBase> database = DatabaseObject()) {
        DatabaseLane().Post([database] {
            database->Disconnect();
            const std::lock_guard lock(StartTablesMutex);
            TablesOfStart = {};
        });
    }
}

void PrepareRecordingTables()
{
    const DatabaseSettings settings = DatabaseSettingsOf(Project);
    StartTables start;
    if (settings.type == OwnTables)
        start.pending.emplace(settings, EventNamesTable(Project));
    else if (settings.type == TesmoTable)
        start.pending.emplace(settings, TesmoNamesTable(Project, settings.table));
    // Queued before the start's batches, so that none of them writes with what an earlier start found.
    DatabaseLane().Post([start = std::move(start)] {
        const std::lock_guard lock(StartTablesMutex);
        TablesOfStart = start;
    });
}

} // namespace zorva

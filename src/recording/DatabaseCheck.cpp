#include "recording/DatabaseCheck.h"

#include "platform/FormatSettings.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "recording/DatabaseRecording.h"

#include <QSet>

#include <utility>

namespace zorva {

namespace {

// The server's error number for a table that does not exist.
constexpr unsigned NoSuchTable = 1146;

// Calls `visit` (device index, device, value index) for every value of the project in order,
// until it returns false; false then.
template <typename Visit>
bool EveryValue(const ProjectRecord &project, Visit visit)
{
    const uint32_t devices = DevicesInUse(project);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &device = project.Components[d];
        const uint32_t values = ValuesOf(device);
        for (uint32_t v = 0; v < values; ++v) {
            if (!visit(d, device, v))
                return false;
        }
    }
    return true;
}

// Drops "ZORVA_SETTINGS", creates it again and writes one row for every value of the project in
// order; `inserted` follows each row, `refused` each statement the server refused. Where the
// account may not drop the table, its rows are deleted instead, so that it still holds one row
// per value (its IDs then go on from the old ones); where they cannot be deleted either, the table
// is left as it was rather than given a second row per value. False when there is no table.
template <typename Refused, typename Inserted>
bool ReplaceSettingsTable(CDataBase &database, const ProjectRecord &project, Refused refused, Inserted inserted)
{
    const bool dropped = database.DropTable(SettingsTableName) != -1;
    if (!dropped)
        refused();
    if (database.CreateTable(SettingsTableName, SettingsTable) == -1)
        refused();
    if (database.TableReadable(SettingsTableName) != 0)
        return false;
    if (!dropped && database.DeleteRows(SettingsTableName) == -1) {
        refused();
        return true;
    }
    EveryValue(project, [&](uint32_t d, const ComponentRecord &, uint32_t v) {
        InsertArguments arguments;
        arguments.project = &project;
        arguments.device = int32_t(d);
        arguments.value = int32_t(v);
        database.InsertRecord(SettingsTableName, SettingsTable, 0, arguments);
        inserted(d, v);
        return true;
    });
    return true;
}

class Check {
public:
    Check(CDataBase &database, const ProjectRecord &project, const DatabaseCheckLineSink &line)
        : m_database(database), m_project(project), m_line(line)
    {
    }

    bool Run();

private:
    void Say(const QString &message) { m_line(DatabaseCheckLogLine(QDateTime::currentDateTime(), message)); }
    // A stop after the connection was made: closed first, then the message.
    bool Stop(const QString &message)
    {
        m_database.Disconnect();
        Say(message);
        return false;
    }
    // The statement the server just refused, with its number and text, under the step's name.
    void Refused(const QString &step)
    {
        Say(QStringLiteral("Walidacja bazy danych - %1 - błąd serwera %2: %3")
                .arg(step, QString::number(m_database.LastError()), m_database.LastErrorText()));
    }
    bool CreateTable(const QString &table, uint8_t kind, const QString &step);
    bool Hold(const NamesTable &names, const QString &step);
    bool CreateOwnTables();
    bool ValueColumns();

    CDataBase &m_database;
    const ProjectRecord &m_project;
    const DatabaseCheckLineSink &m_line;
};

bool Check::Run()
{
    const QString duplicate = FindDuplicateValueName(m_project);
    if (!duplicate.isEmpty()) {
        Say(QStringLiteral("Sprawdzanie duplikatów nazw - BŁĄD - ") + duplicate);
        return false;
    }
    Say(QStringLiteral("Sprawdzanie duplikatów nazw - OK"));
    const DatabaseSettings settings = DatabaseSettingsOf(m_project);
    if (!settings.enabled) {
        Say(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (Wyłączony zapis do bazy danych)."));
        return false;
    }
    Say(QStringLiteral("Walidacja bazy danych - połączenie - rozpoczęto."));
    m_database.SetConnectionParams(settings.user, settings.password, settings.host, settings.database);
    if (m_database.Connect() != 0)
        return Stop(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (błąd połaczenia z baza danych)."));
    Say(QStringLiteral("Walidacja bazy danych - połączenie - zakończono."));

    if (settings.type == OwnTables) {
        if (!CreateOwnTables())
            return false;
    } else if (settings.type == TesmoTable) {
        const QString step = QStringLiteral("tabela DANE");
        if (!CreateTable(settings.table, TesmoSensorTable, step)
            || !Hold(TesmoNamesTable(m_project, settings.table), step))
            return false;
    }
    m_database.Disconnect();
    Say(QStringLiteral("Walidacja bazy danych zakończona - POPRAWNIE."));
    return true;
}

// A refused CREATE TABLE IF NOT EXISTS (an account without the right to create tables, say) is
// logged, and the check goes on while the table is there to use.
bool Check::CreateTable(const QString &table, uint8_t kind, const QString &step)
{
    Say(QStringLiteral("Walidacja bazy danych - ") + step + u'.');
    if (m_database.CreateTable(table, kind) != -1)
        return true;
    Refused(step);
    if (m_database.TableReadable(table) == 0)
        return true;
    return Stop(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (") + step + QStringLiteral(")."));
}

bool Check::Hold(const NamesTable &names, const QString &step)
{
    switch (HoldNames(m_database, names)) {
    case NamesHeld::Held:
        return true;
    case NamesHeld::Converted:
        Say(QStringLiteral("Walidacja bazy danych - ") + step + QStringLiteral(" - kodowanie zmienione na utf8mb4."));
        return true;
    case NamesHeld::NotConverted:
    case NamesHeld::ProbeFailed:
        break;
    }
    Refused(step);
    return Stop(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (") + step + QStringLiteral(")."));
}

bool Check::CreateOwnTables()
{
    const QString eventsStep = QStringLiteral("tabela ZDARZENIA");
    if (!CreateTable(DataTableName, DataTable, QStringLiteral("tabela DANE"))
        || !CreateTable(EventsTableName, EventsTable, eventsStep)
        || !Hold(EventNamesTable(m_project), eventsStep))
        return false;
    // The settings rows are a copy of the project for the server's users; a row that fails is not
    // a reason to stop.
    const QString settingsStep = QStringLiteral("tabela USTAWIENIA");
    Say(QStringLiteral("Walidacja bazy danych - ") + settingsStep + u'.');
    const bool replaced = ReplaceSettingsTable(
        m_database, m_project, [&] { Refused(settingsStep); },
        [this](uint32_t d, uint32_t v) {
            Say(QStringLiteral("Tabela - ustawienia - ") + IntToStrZeroPad(d, 3) + QStringLiteral("::") +
                QString::number(v));
        });
    if (!replaced)
        return Stop(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (") + settingsStep + QStringLiteral(")."));

    if (m_database.ColumnExists(DataTableName, QStringLiteral("DT")) != 1)
        return Stop(QStringLiteral("Tabela - dane - kolumna DT - BŁĄD"));
    Say(QStringLiteral("Tabela - dane - kolumna DT - OK"));
    // No writer of this program uses an alarms table: only one that exists without DT is wrong.
    const int32_t alarms = m_database.ColumnExists(QStringLiteral("ZORVA_ALARMS"), QStringLiteral("DT"));
    if (alarms == 0 || (alarms == -1 && m_database.LastError() != NoSuchTable))
        return Stop(QStringLiteral("Tabela - alarmy - kolumna DT - BŁĄD"));
    Say(QStringLiteral("Tabela - alarmy - kolumna DT - OK"));
    return ValueColumns();
}

bool Check::ValueColumns()
{
    const QString prefix = QStringLiteral("Tabela - dane - kolumna ");
    return EveryValue(m_project, [&](uint32_t, const ComponentRecord &device, uint32_t v) {
        const QString column = ValueColumnName(device, v);
        const int32_t exists = m_database.ColumnExists(DataTableName, column);
        if (exists == -1)
            return Stop(prefix + column + QStringLiteral(" - BŁĄD"));
        if (exists != 0) {
            Say(prefix + column + QStringLiteral(" - istnieje"));
            return true;
        }
        Say(prefix + column + QStringLiteral(" - brak"));
        if (m_database.AddColumn(DataTableName, column, ValueColumn) == -1)
            return Stop(prefix + column + QStringLiteral(" - błąd dodawania"));
        if (m_database.AddColumn(DataTableName, column + AlarmCodeSuffix, AlarmCodeColumn) == -1)
            return Stop(prefix + column + AlarmCodeSuffix + QStringLiteral(" - błąd dodawania"));
        Say(prefix + column + QStringLiteral(" - dodana poprawnie"));
        return true;
    });
}

} // namespace

NamesTable EventNamesTable(const ProjectRecord &project)
{
    NamesTable names{EventsTableName, {QStringLiteral("NAME")}, {QStringLiteral("PROGRAM")}};
    EveryValue(project, [&names](uint32_t, const ComponentRecord &device, uint32_t v) {
        names.texts << ValueColumnName(device, v);
        return true;
    });
    return names;
}

NamesTable TesmoNamesTable(const ProjectRecord &project, const QString &table)
{
    NamesTable names{table, {QStringLiteral("sensor"), QStringLiteral("extname")}, {}};
    EveryValue(project, [&names](uint32_t, const ComponentRecord &device, uint32_t v) {
        names.texts << CutToCharacters(ValueColumnName(device, v), TesmoTextLength)
                    << CutToCharacters(ExtName(device, v), TesmoTextLength);
        return true;
    });
    return names;
}

// A table made earlier (by an administrator, another program or an older version of this one)
// may be in a character set without the project's letters, and the server refuses every row with
// one of them: such a table is converted to utf8mb4, its rows kept.
NamesHeld HoldNames(CDataBase &database, const NamesTable &names)
{
    const int32_t holds = database.HoldsTexts(names.table, names.columns, names.texts);
    if (holds == 1)
        return NamesHeld::Held;
    if (holds == -1)
        return NamesHeld::ProbeFailed;
    return database.ConvertToUtf8mb4(names.table) != -1 ? NamesHeld::Converted : NamesHeld::NotConverted;
}

QString DatabaseCheckLogLine(const QDateTime &at, const QString &message)
{
    return FormatShortDate(at) + u' ' + FormatLongTime(at) + QStringLiteral(": ") + message;
}

QString FindDuplicateValueName(const ProjectRecord &project)
{
    QSet<QString> taken;
    QString duplicate;
    EveryValue(project, [&](uint32_t, const ComponentRecord &device, uint32_t v) {
        const QString column = ValueColumnName(device, v);
        const QString identities[] = {ColumnIdentity(column), ColumnIdentity(column + AlarmCodeSuffix)};
        for (const QString &identity : identities) {
            if (taken.contains(identity)) {
                duplicate = (WideBufferToString(device.Name) + QStringLiteral(" # ") +
                             WideBufferToString(device.ValueName[v]))
                                .toUpper();
                return false;
            }
        }
        for (const QString &identity : identities)
            taken.insert(identity);
        return true;
    });
    return duplicate;
}

bool CheckDatabase(CDataBase &database, const ProjectRecord &project, const DatabaseCheckLineSink &line)
{
    return Check(database, project, line).Run();
}

bool PostDatabaseCheck(std::shared_ptr<const ProjectRecord> project, DatabaseCheckLineSink line,
                       std::function<void(bool passed)> done)
{
    std::shared_ptr<CDataBase> database = DatabaseObject();
    if (!database || !project)
        return false;
    return DatabaseLane().Post(
        [database, project = std::move(project), line = std::move(line), done = std::move(done)] {
            const bool passed = CheckDatabase(*database, *project, [&line](const QString &text) {
                RunOnMainThread([line, text] {
                    if (line)
                        line(text);
                });
            });
            RunOnMainThread([done, passed] {
                if (done)
                    done(passed);
            });
        });
}

bool RebuildSettingsTable(CDataBase &database, const ProjectRecord &project)
{
    const DatabaseSettings settings = DatabaseSettingsOf(project);
    database.SetConnectionParams(settings.user, settings.password, settings.host, settings.database);
    if (database.Connect() != 0)
        return false;
    // The statements report their own failures through the database object; the table is rebuilt
    // whole, as far as the server lets it.
    ReplaceSettingsTable(database, project, [] {}, [](uint32_t, uint32_t) {});
    database.Disconnect();
    return true;
}

bool PostSettingsTableRebuild(std::shared_ptr<const ProjectRecord> project)
{
    std::shared_ptr<CDataBase> database = DatabaseObject();
    if (!database || !project)
        return false;
    return DatabaseLane().Post([database, project = std::move(project)] {
        if (!RebuildSettingsTable(*database, *project))
            RunOnMainThread(ReportDatabaseOpenError);
    });
}

} // namespace zorva

// The database access object, the recording and event rows and the database check, against a
// private MariaDB server; what they wrote is read back with a second client.

#include "DeviceBuilder.h"
#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"

#include "comm/Transmision.h"
#include "platform/IoWorker.h"
#include "recording/Alarms.h"
#include "recording/DatabaseCheck.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace zorva::test {
namespace {

using Rows = QList<QList<SqlValue>>;

// Table, column and database names cannot be bound as parameters, so the tests place them in the
// SQL text. They are quoted by the connection class's own rule, which keeps a name that itself
// holds a backquote one identifier.
QString Quoted(const QString &name)
{
    return SqlConnection::QuoteIdentifier(name);
}

// Runs the main thread's queue until the condition holds or the limit passes.
bool WaitUntil(const std::function<bool()> &condition, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // limit of 0, and one that comes true during the last pause still counts.
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        // What the worker reports reaches the tests through the main thread's queue. Without this
        // call a condition that waits for an event, a line or a result could not change while the
        // loop runs on that same thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when the queue is empty; the pause keeps the loop from
        // taking a whole processor while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Appends a device to the global project and returns a reference into it, so a test can go on
// changing the stored record. The reference points at the slot in Project.Components: after a
// NewProject it no longer stands for the device that was added.
ComponentRecord &AddDevice(const QString &name, const QStringList &values)
{
    // The old count is the index of the new device and the raised count is its number: the first
    // device of a test lands in slot 0 and is built with number 1.
    ComponentRecord &device = Project.Components[Project.DeviceCount++];
    // The assignment replaces the whole record, so the name and the value names have to be copied
    // in after it. The one-element list holds the number of values, which must cover every index
    // written in the loop below.
    device = MakeDevice({uint32_t(values.size())}, int(Project.DeviceCount));
    CopyStringToWideBuffer(device.Name, name);
    for (qsizetype v = 0; v < values.size(); ++v)
        CopyStringToWideBuffer(device.ValueName[v], values[v]);
    return device;
}

// The fixture gives each test an empty database on the suite's server and resets the globals that
// the recording code works on: the project, the readings, the alarm states, the database object
// and the event sink. The program's writes go through the database object, mostly on the worker
// lane, and m_reader is a separate connection that looks at the result. Outcomes come back through
// the main thread's queue, so a test has to wait for the lane and then process events before it
// looks at m_events or ProgramErrorFlags.
class DatabaseTest : public MariaDbSuite {
protected:
    void SetUp() override
    {
        MariaDbSuite::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this test the
        // code below would go on with a server that did not start.
        if (HasFatalFailure())
            return;
        const QString db = Quoted(MariaDbPeer::database());
        // The database is dropped first because the server serves the whole suite: tables left by
        // the test before would break each comparison of the table list. The character set comes
        // from DatabaseOptions, which a derived fixture can replace.
        ASSERT_TRUE(Server().RunAsRoot(
            QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 %2;").arg(db, DatabaseOptions())))
            << Server().errorText().toStdString();
        NewProject();
        ClearAlarmStates();
        m_events.clear();
        m_eventDevices.clear();
        // The array of readings is global and outlives a test. With every cell back at NoValue, a
        // value that a test does not set is recorded as missing and not with an earlier test's
        // reading.
        for (auto &row : CurrentValues)
            for (auto &value : row)
                value.store(NoValue);
        UseServer(Server().host());
        // The first number is the connect timeout in seconds; the tests that measure time count on
        // these 2 s.
        m_database = std::make_shared<CDataBase>(SqlTimeouts{2, 10, 10});
        SetDatabaseObject(m_database);
        // The sink keeps a pointer to this fixture, so TearDown has to take it out again before
        // the object is gone. Both vectors get one entry for each event, in the order of the
        // reports.
        SetEventSink([this](const EventRecord &event) {
            m_events.push_back(event.Type);
            m_eventDevices.push_back(event.Device);
        });
        // The reader names the database in its connect, so this has to come after the CREATE
        // DATABASE above.
        ASSERT_TRUE(m_reader.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                     MariaDbPeer::database()))
            << m_reader.ErrorText().toStdString();
    }
    void TearDown() override
    {
        // The stop: what a start found of the tables is not carried into the next test.
        DisconnectDatabase();
        // The order matters: first the worker finishes what is queued, then the outcomes it posted
        // are delivered while the database object and the sink are still in place. Only then are
        // both removed and the project cleared, so that nothing late reaches the next test.
        DatabaseLane().WaitIdle(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        SetDatabaseObject(nullptr);
        SetEventSink({});
        ClearAlarmStates();
        NewProject();
    }

    // How the test's database is made; the suite's server gives what is not said.
    virtual QString DatabaseOptions() const { return QStringLiteral("CHARACTER SET utf8mb4"); }

    // Writes the connection settings into the project and switches recording on; it does not
    // connect. NewProject clears these settings, so a test that calls NewProject itself has to
    // call this again. Being static, it can also be called from the lambdas of the case tables,
    // which capture nothing.
    static void UseServer(const QString &host, const QString &password = MariaDbPeer::password(),
                          const QString &user = MariaDbPeer::user())
    {
        Project.option_db_enable = 1;
        CopyStringToWideBuffer(Project.option_db_user, user);
        CopyStringToWideBuffer(Project.option_db_pass, password);
        CopyStringToWideBuffer(Project.option_db_adr, host);
        CopyStringToWideBuffer(Project.option_db_name, MariaDbPeer::database());
    }

    // Connects the access object directly on the calling thread, without the worker lane, for
    // tests that look at return codes of single calls. The function returns a reference, so a
    // failed connect can only be noted with EXPECT; the calls after it then fail with -1.
    CDataBase &ConnectedDatabase()
    {
        m_database->SetConnectionParams(MariaDbPeer::user(), MariaDbPeer::password(), Server().host(),
                                        MariaDbPeer::database());
        EXPECT_EQ(m_database->Connect(), 0) << m_database->LastError();
        return *m_database;
    }

    // The check on the worker as the options dialog starts it; its lines, and whether it passed.
    QStringList RunCheck(bool *passed = nullptr)
    {
        QStringList lines;
        std::optional<bool> result;
        // The check gets its own copy of the project, so what a test changes afterwards does not
        // reach it. Each line is kept from behind its first ": ", which drops the prefix in front
        // of the message; a ": " later in the text, as in a server error, stays.
        EXPECT_TRUE(PostDatabaseCheck(std::make_shared<const ProjectRecord>(Project),
                                      [&lines](const QString &line) { lines << line.mid(line.indexOf(QStringLiteral(": ")) + 2); },
                                      [&result](bool ok) { result = ok; }));
        // The result callback ends the wait, and both callbacks write to local variables, which is
        // why the function stays here until the result has arrived. If none comes within the
        // limit, the check counts as not passed.
        EXPECT_TRUE(WaitUntil([&result] { return result.has_value(); }, 120000));
        if (passed)
            *passed = result.value_or(false);
        return lines;
    }

    // Reads with the second client. A query that fails is marked as a test failure but does not
    // stop the test, so tests that index into the rows mostly assert their number first.
    Rows Select(const QString &sql)
    {
        SqlResult result;
        EXPECT_TRUE(m_reader.Query(sql, {}, &result)) << m_reader.ErrorText().toStdString();
        return result.rows;
    }
    QStringList Tables()
    {
        QStringList names;
        for (const auto &row : Select(QStringLiteral("SHOW TABLES")))
            names << row[0].toText();
        // Sorted here so that comparisons do not hang on the order in which the server lists
        // tables. The sort is case-sensitive: "ZORVA_DATA" comes before a name in small letters
        // such as "czujniki".
        names.sort();
        return names;
    }
    // Gives one text for each column, its name and its type as the server prints them, for example
    // "DT datetime", in the order of the table. Comparing the list checks names, types and order
    // at once.
    QStringList Columns(const QString &table)
    {
        QStringList columns;
        for (const auto &row : Select(QStringLiteral("SHOW COLUMNS FROM ") + Quoted(table)))
            columns << row[0].toText() + u' ' + row[1].toText();
        return columns;
    }
    // An account with only these rights on the test's database, password "haslo", over TCP.
    static ::testing::AssertionResult CreateAccount(const QString &name, const QString &rights)
    {
        const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(name);
        // Accounts belong to the server and not to the database, so the DROP DATABASE in SetUp
        // does not remove them; IF NOT EXISTS lets a second call on the same server pass. The
        // rights cover the tables of this one database, whichever are created later.
        if (!Server().RunAsRoot(QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY 'haslo'; GRANT %2 ON %3.* TO %1;")
                                    .arg(account, rights, Quoted(MariaDbPeer::database()))))
            return ::testing::AssertionFailure() << Server().errorText().toStdString();
        return ::testing::AssertionSuccess();
    }
    // A database object whose timeouts are 2 s, so that a batch the server holds ends soon.
    static void UseImpatientDatabase() { SetDatabaseObject(std::make_shared<CDataBase>(SqlTimeouts{2, 2, 2})); }
    // The data table locked by another connection, so that a recording batch connects and waits.
    ::testing::AssertionResult HoldTheDataTable(SqlConnection &holder)
    {
        // The lock belongs to the holder's connection and lasts until that connection ends, so the
        // caller owns the object and frees the table with Disconnect or by letting it go out of
        // scope.
        if (!holder.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database())
            || !holder.Execute(QStringLiteral("LOCK TABLES ZORVA_DATA WRITE")))
            return ::testing::AssertionFailure() << holder.ErrorText().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Until the batch of a step waits for the held table.
    bool BatchWaitsForTheTable()
    {
        // Exactly one waiting connection is expected, that of the recording batch. The query reads
        // only the server's process list, so it is not itself held up by the locked table. Once it
        // holds, the batch is known to be past its connect and inside its write.
        return WaitUntil([this] {
            return Select(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                         "WHERE STATE = 'Waiting for table metadata lock'"))
                   == Rows{{1}};
        });
    }

    // Runs one recording step to its end: after the return the row is written or refused, the
    // error bits are set and the events are in m_events. Tests that need a step still under way
    // call RecordDatabase instead.
    static void RecordStep(DateTimeValue time)
    {
        RecordDatabase(time);
        // The outcome comes back to the main thread after the worker's batch.
        ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<CDataBase> m_database;
    SqlConnection m_reader;
    // The sink fills both vectors together, so entry i of each belongs to the same event while a
    // test clears both. Where only m_events is cleared between rounds, the devices of earlier
    // rounds stay in the second one.
    std::vector<uint32_t> m_events;
    std::vector<int32_t> m_eventDevices;
};

// The moment has 700 ms, which a DATETIME column without a fraction does not keep. The rows are
// expected with 14:05:09, so the fraction is cut off and not rounded up to 14:05:10; MomentSeconds
// is the value to compare with.
const DateTimeValue Moment = ToDateTimeValue(QDateTime(QDate(2021, 3, 7), QTime(14, 5, 9, 700)));
const QDateTime MomentSeconds(QDate(2021, 3, 7), QTime(14, 5, 9));

// ---------------------------------------------------------------- the access object

TEST_F(DatabaseTest, NothingReachesTheServerBeforeConnectAndUnknownKindsFail)
{
    CDataBase &database = *m_database;
    database.SetConnectionParams(MariaDbPeer::user(), MariaDbPeer::password(), Server().host(),
                                 MariaDbPeer::database());
    const MeasurementRow none;
    InsertArguments arguments;
    arguments.values = &none;
    // SetConnectionParams alone opens nothing. Each of the four calls has to answer -1 by itself,
    // and the empty table list read by the second client shows that nothing was created.
    EXPECT_EQ(database.CreateTable(DataTableName, DataTable), -1);
    EXPECT_EQ(database.AddColumn(DataTableName, QStringLiteral("x"), ValueColumn), -1);
    EXPECT_EQ(database.DropTable(DataTableName), -1);
    EXPECT_EQ(database.InsertRecord(DataTableName, DataTable, Moment, arguments), -1);
    EXPECT_TRUE(Tables().isEmpty());

    ASSERT_EQ(database.Connect(), 0);
    EXPECT_TRUE(database.Connected());
    // Two table kinds that are refused although the connection is open. This tells the refusal of
    // the kind apart from the refusal for lack of a connection tested above.
    for (const uint8_t kind : {uint8_t(2), uint8_t(5)}) {
        EXPECT_EQ(database.CreateTable(QStringLiteral("T%1").arg(kind), kind), -1);
        EXPECT_EQ(database.InsertRecord(QStringLiteral("T%1").arg(kind), kind, Moment, arguments), -1);
    }
    EXPECT_TRUE(Tables().isEmpty());
    ASSERT_EQ(database.CreateTable(QStringLiteral("t"), DataTable), 0);
    // Column kind 1 is refused and the table keeps just the two columns it was created with.
    EXPECT_EQ(database.AddColumn(QStringLiteral("t"), QStringLiteral("x"), 1), -1);
    EXPECT_EQ(Columns(QStringLiteral("t")), (QStringList{"ID int(11)", "DT datetime"}));
    // Settings clear the flag: nothing more is sent until the next connect.
    database.SetConnectionParams(MariaDbPeer::user(), MariaDbPeer::password(), Server().host(),
                                 MariaDbPeer::database());
    EXPECT_EQ(database.DropTable(QStringLiteral("t")), -1);
    EXPECT_EQ(database.Disconnect(), 0);
    // The table is still there, so the DropTable after the new settings did not reach the server,
    // although the connection had been open shortly before.
    EXPECT_EQ(Tables(), QStringList{"t"});
}

TEST_F(DatabaseTest, ColumnProbeComparesWholeNamesAsTheServerDoes)
{
    CDataBase &database = ConnectedDatabase();
    ASSERT_EQ(database.CreateTable(QStringLiteral("p"), DataTable), 0);
    // Against the probe "A_B" this name is the trap: as a LIKE pattern, "A_B" would match "AxB"
    // and the check would take a missing column for an existing one.
    ASSERT_EQ(database.AddColumn(QStringLiteral("p"), QStringLiteral("AxB"), ValueColumn), 0);
    ASSERT_EQ(database.AddColumn(QStringLiteral("p"), QStringLiteral("Kocioł_Temp"), ValueColumn), 0);
    ASSERT_EQ(database.AddColumn(QStringLiteral("p"), QStringLiteral("Pompa_Ciśnienie"), ValueColumn), 0);
    struct Case {
        const char *table;
        const char *column;
        int32_t result;
    };
    // The results are 1 for a column that exists, 0 for one that does not and -1 when the query
    // itself fails, as for a missing table. The check adds a column only on 0, so mixing up 0 and
    // -1 would hide an error.
    const Case cases[] = {
        {"p", "DT", 1},
        {"p", "AxB", 1},
        {"p", "A_B", 0},  // "_" is no wildcard
        {"p", "A%", 0},   // nor is "%"
        {"p", "kocioŁ_temp", 1}, // the server's names ignore case
        {"p", "Kocioł_Tem", 0},
        {"p", "Kociol_Temp", 0},     // but not accents: the server would add that column
        {"p", "Pompa_Cisnienie", 0},
        {"p", "POMPA_CIŚNIENIE", 1},
        {"missing", "DT", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(database.ColumnExists(QString::fromUtf8(c.table), QString::fromUtf8(c.column)), c.result);
    }
    // 1146 is the server's code for a table that does not exist. It stems from the last case of
    // the array, so the "missing" case has to stay at the end.
    EXPECT_EQ(database.LastError(), 1146u);
}

TEST_F(DatabaseTest, DataRowRoundsReadingsAndWritesMissingOnesAsNullWithTheCommunicationCode)
{
    // Each value name stands for one way a reading is stored: rounded to one decimal, rounded to a
    // whole number, missing, not a number, infinite, and present together with a raised
    // communication alarm.
    ComponentRecord &device = AddDevice(QStringLiteral("Kocioł"), {"Temp", "Ciś", "Brak", "NaN", "Inf", "Kod"});
    device.Dot[0] = 1;
    device.Dot[1] = 0;
    CurrentValues[0][0] = 21.456f;
    CurrentValues[0][1] = 21.456f;
    CurrentValues[0][2] = NoValue;
    CurrentValues[0][3] = std::numeric_limits<float>::quiet_NaN();
    CurrentValues[0][4] = -std::numeric_limits<float>::infinity();
    CurrentValues[0][5] = 12.5f;
    device.Dot[5] = 2;
    AlarmStates[0][2].Raised[Alarm1Low] = 1; // a missing reading gives E---- whatever is raised
    CommAlarmRaised[0][5] = 1;
    AlarmStates[0][5].Raised[Alarm2High] = 1;
    AlarmStates[0][0].Raised[Alarm2Low] = 1;
    AlarmStates[0][0].Raised[Alarm1Low] = 1;

    bool passed = false;
    // The check creates the table and two columns for each value, the reading and its alarm code.
    // A step does not add columns, so recording without this would fail.
    RunCheck(&passed);
    ASSERT_TRUE(passed);
    RecordStep(Moment);

    const Rows rows = Select(QStringLiteral("SELECT * FROM ZORVA_DATA"));
    ASSERT_EQ(rows.size(), 1);
    // Dot is the number of decimals: 21.456 becomes 21.5 with 1 and 21 with 0. In the code E marks
    // the communication, D is Alarm2High, C is Alarm2Low and A is Alarm1Low, each at its fixed
    // place: the first value has both low alarms and gives "--C-A", the last one gives "ED---".
    // NaN and infinity are stored as NULL like a missing reading, but with the code "-----".
    const Rows expected{{1, MomentSeconds, 21.5, "--C-A", 21.0, "-----", SqlValue(), "E----", SqlValue(), "-----",
                         SqlValue(), "-----", 12.5, "ED---"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrDbOpen | ErrDbWrite), 0u);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(DatabaseTest, SettingsRowsCarryGroupsColoursAsSignedNumbersAndUnsetThresholds)
{
    ComponentRecord &hall = AddDevice(QStringLiteral("Pompa"), {"Ciśnienie", "Bieg"});
    CopyStringToWideBuffer(Project.Groups[1].Name, QStringLiteral("Hala 2"));
    CopyStringToWideBuffer(Project.Groups[1].SubGroupName[2], QStringLiteral("Linia A 1"));
    // Group and subgroup are numbers that start at 1, while the arrays start at 0: group 2 with
    // subgroup 3 picks Groups[1] and its SubGroupName[2], the two names set above.
    hall.Group = 2;
    hall.SubGroup = 3;
    hall.Dot[0] = 2;
    hall.Alarm1LO[0] = 1.234f;
    hall.Alarm1HI[0] = NoValue;
    hall.ChartColor[0] = 0xFFFFFFFFu;
    hall.ChartColor[1] = 0x80000000u;
    CopyStringToWideBuffer(hall.Unit[0], QStringLiteral("bar"));
    hall.LimitEn[0] = 1;
    hall.LimitLoValue[0] = -2.5f;
    hall.ChartType[0] = 2;
    hall.ChartSize[0] = 3;
    AddDevice(QStringLiteral("Luźny"), {"T"});

    bool passed = false;
    RunCheck(&passed);
    ASSERT_TRUE(passed);

    const Rows rows = Select(QStringLiteral("SELECT NAME, A1_L, A1_H, UNIT, POSITION_1, POSITION_2, CH_C, CH_T, "
                                            "CH_S, DOT, LIMIT_EN, LIMIT_LO FROM ZORVA_SETTINGS ORDER BY ID"));
    // One row for each value and not for each device: two of the pump and one of the second
    // device, in the order of the project.
    ASSERT_EQ(rows.size(), 3);
    // The threshold 1.234 is rounded with Dot 2 to 1.23, and the cast from float matches what a
    // FLOAT column gives back. NoValue is stored as the number 4294967296. The blanks of the group
    // names become underscores. A colour goes into a signed INT column by its bits, so 0xFFFFFFFF
    // reads as -1 and 0x80000000 in the next row as the smallest 32-bit number.
    EXPECT_EQ(rows[0], (QList<SqlValue>{"Pompa_Ciśnienie", double(1.23f), 4294967296.0, "bar", "Hala_2", "Linia_A_1",
                                        -1, 2, 3, 2, 1, -2.5}));
    EXPECT_EQ(rows[1][6], SqlValue(qint64(INT32_MIN)));
    EXPECT_EQ(rows[2][0], SqlValue("Luźny_T"));
    // A device without a group gets the text "NULL" of four letters and not an SQL NULL; a query
    // with IS NULL would not find these rows.
    EXPECT_EQ(rows[2][4], SqlValue("NULL"));
    EXPECT_EQ(rows[2][5], SqlValue("NULL"));
}

// The threshold form's hand-off: the whole settings table again, from the record as it is now.
TEST_F(DatabaseTest, TheSettingsTableIsRebuiltWholeFromTheRecord)
{
    ComponentRecord &pump = AddDevice(QStringLiteral("Pompa"), {"Ciśnienie", "Bieg"});
    AddDevice(QStringLiteral("Zbiornik"), {"Poziom"});
    bool passed = false;
    RunCheck(&passed);
    ASSERT_TRUE(passed);

    // Changed in the project after the check has already written the table, so only a rebuild can
    // bring 7.5 there. Index 1 is "Bieg", the second row.
    pump.Alarm1LO[1] = 7.5f;
    // The record is copied at the moment of each call, so the second use of this lambda carries
    // the changed password with it.
    const auto rebuild = [] {
        EXPECT_TRUE(PostSettingsTableRebuild(std::make_shared<const ProjectRecord>(Project)));
        ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
    };
    rebuild();
    Rows rows = Select(QStringLiteral("SELECT NAME, A1_L FROM ZORVA_SETTINGS ORDER BY ID"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], (QList<SqlValue>{"Pompa_Bieg", 7.5}));
    EXPECT_EQ(rows[2][0], SqlValue("Zbiornik_Poziom"));
    EXPECT_TRUE(m_events.empty());

    // A server that cannot be opened: the open error, and nothing else changes.
    CopyStringToWideBuffer(Project.option_db_pass, QStringLiteral("niepoprawne"));
    rebuild();
    EXPECT_EQ(m_events, (std::vector<uint32_t>{EventDbOpenError}));
    EXPECT_NE(ProgramErrorFlags.load() & ErrDbOpen, 0u);
    // The three rows are still there: the failed connect comes before the drop, so a rebuild that
    // cannot reach the server does not leave the table empty.
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_SETTINGS")).front().front(), SqlValue(qint64(3)));
}

TEST_F(DatabaseTest, NamesWithQuotesBackquotesBackslashesAndCommentsAreStoredUnchanged)
{
    // The two names hold each sign that could end a quoted name, a text literal or a statement.
    // The same name is used as a column name in the data table and as a value in the settings and
    // events tables, so both ways of passing it on are tested.
    const QString device = QStringLiteral("K'o\"c`i\\ł; DROP--");
    const QString value = QStringLiteral("T`e'mp -- ;\\x\"");
    AddDevice(device, {value});
    CopyStringToWideBuffer(Project.Components[0].Comment, QStringLiteral("`'\\"));
    CurrentValues[0][0] = 7.0f;

    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    ASSERT_TRUE(passed) << lines.join(u'\n').toStdString();
    RecordStep(Moment);
    WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm2);
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));

    // A column is named after device and value joined by an underscore, and its alarm code column
    // has "_AL" after that. The checks below use this one text for the column and for the stored
    // names.
    const QString column = device + u'_' + value;
    EXPECT_EQ(Columns(DataTableName), (QStringList{"ID int(11)", "DT datetime", column + QStringLiteral(" float"),
                                                   column + QStringLiteral("_AL varchar(10)")}));
    EXPECT_EQ(Select(QStringLiteral("SELECT %1 FROM ZORVA_DATA").arg(Quoted(column))), (Rows{{7.0}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME FROM ZORVA_SETTINGS")), (Rows{{column}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, TYPE, VAL, DESCRIPTION FROM ZORVA_EVENTS")),
              (Rows{{column, 1, 0, 1}}));
    // Exactly the three tables of the program: the "DROP" and the comment signs in the names were
    // not run as SQL.
    EXPECT_EQ(Tables(), (QStringList{"ZORVA_DATA", "ZORVA_EVENTS", "ZORVA_SETTINGS"}));
}

// ---------------------------------------------------------------- the TESMO layout

TEST_F(DatabaseTest, TesmoTableTakesOneRowPerValueWithTextsCutToSixteenCharacters)
{
    // With this type the readings go into one table with a fixed layout, named by the project, and
    // each value gives a row instead of a pair of columns.
    Project.option_db_type = TesmoTable;
    CopyStringToWideBuffer(Project.option_db_table, QStringLiteral("czujniki"));
    ComponentRecord &device = AddDevice(QStringLiteral("Kocioł główny nr 12"), {"Temperatura", "T"});
    CopyStringToWideBuffer(device.Comment, QStringLiteral("Hala"));
    device.Dot[0] = 1;
    CurrentValues[0][0] = 80.25f;
    CurrentValues[0][1] = NoValue;

    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    ASSERT_TRUE(passed);
    // The first three lines, the duplicate test and the two about the connection, are skipped. For
    // this type just the data table follows, without events, settings or column lines.
    EXPECT_EQ(lines.mid(3), (QStringList{"Walidacja bazy danych - tabela DANE.",
                                         "Walidacja bazy danych zakończona - POPRAWNIE."}));
    EXPECT_EQ(Tables(), QStringList{"czujniki"});
    EXPECT_EQ(Columns(QStringLiteral("czujniki")),
              (QStringList{"id int(6) unsigned", "sensor varchar(16)", "extname varchar(16)", "value float",
                           "valuetype varchar(8)", "unit varchar(8)", "exceedI float", "alarmI varchar(8)",
                           "exceedII float", "alarmII varchar(8)", "alarm varchar(8)", "rssi int(11)",
                           "dt datetime", "ts int(11)", "type char(1)"}));

    RecordStep(Moment);
    // Events are written to the own tables only.
    WriteEventToDatabase(Moment, -1, 3, ProgramEventKind, ComConnected);
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    // The sensor is "Kocioł główny nr 12_Temperatura" cut after 16 characters, so both values of
    // the device end up with the same sensor text. The second name is built from the comment:
    // "Hala_Temperatura" has exactly 16 characters and stays whole. 80.25 with one decimal gives
    // 80.3, and the missing reading still gets its row, with NULL as value.
    const Rows expected{{1, "Kocioł główny nr", "Hala_Temperatura", 80.3, SqlValue(), SqlValue(), SqlValue(),
                         SqlValue(), SqlValue(), SqlValue(), SqlValue(), SqlValue(), MomentSeconds, SqlValue(), "d"},
                        {2, "Kocioł główny nr", "Hala_T", SqlValue(), SqlValue(), SqlValue(), SqlValue(),
                         SqlValue(), SqlValue(), SqlValue(), SqlValue(), SqlValue(), MomentSeconds, SqlValue(), "d"}};
    Rows rows = Select(QStringLiteral("SELECT * FROM czujniki ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    // 80.3 has no exact float, so the double read back differs in the later digits. Times ten,
    // rounded and divided by ten it is the double 80.3 again and can be compared as a whole row.
    rows[0][3] = std::round(rows[0][3].toDouble() * 10) / 10; // FLOAT widened
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Tables(), QStringList{"czujniki"});
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrDbOpen | ErrDbWrite), 0u);

    // With no values the insert has no row and fails.
    Project.DeviceCount = 0;
    RecordStep(Moment);
    EXPECT_EQ(ProgramErrorFlags.load() & ErrDbWrite, ErrDbWrite);
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
}

TEST_F(DatabaseTest, CutKeepsWholeCharacters)
{
    EXPECT_EQ(CutToCharacters(QStringLiteral("abc"), 16), QStringLiteral("abc"));
    EXPECT_EQ(CutToCharacters(QStringLiteral("ąąąąąąąąąąąąąąąąą"), 16), QStringLiteral("ąąąąąąąąąąąąąąąą"));
    // One character outside the basic plane, which a QString holds as two units. Fifteen letters
    // and this sign are 16 characters but 17 units; a cut by units would split the pair and leave
    // half a character.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    EXPECT_EQ(CutToCharacters(QString(15, u'a') + emoji + u'b', 16), QString(15, u'a') + emoji);
}

// ---------------------------------------------------------------- the check

TEST_F(DatabaseTest, CheckCreatesTheTablesAndColumnsAndFindsThemOnTheSecondRun)
{
    AddDevice(QStringLiteral("Kocioł"), {"Temp", "Ciśnienie"});
    bool passed = false;
    QStringList lines = RunCheck(&passed);
    EXPECT_TRUE(passed);
    // The whole list is compared, so it also fixes the order: duplicate test, connection, the
    // three tables, the settings rows by device and value index, the two probes of DT and last the
    // columns of each value.
    EXPECT_EQ(lines, (QStringList{
                         "Sprawdzanie duplikatów nazw - OK",
                         "Walidacja bazy danych - połączenie - rozpoczęto.",
                         "Walidacja bazy danych - połączenie - zakończono.",
                         "Walidacja bazy danych - tabela DANE.",
                         "Walidacja bazy danych - tabela ZDARZENIA.",
                         "Walidacja bazy danych - tabela USTAWIENIA.",
                         "Tabela - ustawienia - 000::0",
                         "Tabela - ustawienia - 000::1",
                         "Tabela - dane - kolumna DT - OK",
                         "Tabela - alarmy - kolumna DT - OK",
                         "Tabela - dane - kolumna Kocioł_Temp - brak",
                         "Tabela - dane - kolumna Kocioł_Temp - dodana poprawnie",
                         "Tabela - dane - kolumna Kocioł_Ciśnienie - brak",
                         "Tabela - dane - kolumna Kocioł_Ciśnienie - dodana poprawnie",
                         "Walidacja bazy danych zakończona - POPRAWNIE.",
                     }));
    EXPECT_EQ(Tables(), (QStringList{"ZORVA_DATA", "ZORVA_EVENTS", "ZORVA_SETTINGS"}));
    EXPECT_EQ(Columns(EventsTableName), (QStringList{"ID int(11)", "DT datetime", "TYPE int(11)", "NAME varchar(64)",
                                                     "VAL int(11)", "DESCRIPTION int(11)"}));
    // The column count stands for the layout of the settings table: the ID, the name and the
    // sixteen settings of a value.
    EXPECT_EQ(Columns(SettingsTableName).size(), 18);

    lines = RunCheck(&passed);
    EXPECT_TRUE(passed);
    EXPECT_TRUE(lines.contains(QStringLiteral("Tabela - dane - kolumna Kocioł_Temp - istnieje")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Tabela - dane - kolumna Kocioł_Ciśnienie - istnieje")));
    // The settings table is rebuilt: its rows start again at 1.
    EXPECT_EQ(Select(QStringLiteral("SELECT ID FROM ZORVA_SETTINGS ORDER BY ID")), (Rows{{1}, {2}}));

    // A project without devices passes the same way.
    Project.DeviceCount = 0;
    lines = RunCheck(&passed);
    EXPECT_TRUE(passed);
    // Of the fifteen lines of the first run, the two for the settings rows and the four for the
    // columns fall away, which leaves nine.
    EXPECT_EQ(lines.size(), 9);
}

// The server keeps names that differ only in an accent apart; so does the check, and the steps
// after it are written.
TEST_F(DatabaseTest, CheckAddsAColumnForEachOfTwoNamesThatDifferOnlyInAnAccent)
{
    AddDevice(QStringLiteral("Pompa"), {"Ciśnienie", "Cisnienie"});
    CurrentValues[0][0] = 1.5f;
    CurrentValues[0][1] = 2.5f;
    // One decimal is needed here: with none, 1.5 and 2.5 would be rounded to whole numbers and the
    // rows below would not match.
    Project.Components[0].Dot[0] = 1;
    Project.Components[0].Dot[1] = 1;
    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    EXPECT_TRUE(passed);
    // Ten lines come before the columns: six up to the settings table, two for its rows and two
    // for the DT probes. The second name gives "brak" although the first column was just added, so
    // the probe tells the accents apart.
    EXPECT_EQ(lines.mid(10, 4), (QStringList{"Tabela - dane - kolumna Pompa_Ciśnienie - brak",
                                             "Tabela - dane - kolumna Pompa_Ciśnienie - dodana poprawnie",
                                             "Tabela - dane - kolumna Pompa_Cisnienie - brak",
                                             "Tabela - dane - kolumna Pompa_Cisnienie - dodana poprawnie"}));
    RecordStep(Moment);
    RecordStep(Moment + 1);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrDbOpen | ErrDbWrite), 0u);
    EXPECT_EQ(Select(QStringLiteral("SELECT `Pompa_Ciśnienie`, `Pompa_Cisnienie` FROM ZORVA_DATA")),
              (Rows{{1.5, 2.5}, {1.5, 2.5}}));
}

// A device copied under the same name after the check: the row leaves out the columns that the two
// would both name, stores the rest, and the collision is reported at the first step of each start.
TEST_F(DatabaseTest, TwoDevicesOfOneNameCostOnlyTheColumnsTheyShare)
{
    AddDevice(QStringLiteral("Kocioł"), {"Temp", "Ciś"});
    AddDevice(QStringLiteral("Pompa"), {"P"});
    bool passed = false;
    RunCheck(&passed);
    ASSERT_TRUE(passed);
    // Added after the check, which would have refused the project for its duplicate names. The
    // record now has two devices that both name the columns "Kocioł_Temp" and "Kocioł_Temp_AL".
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    // A row for each device and a column for each value; the zeros fill places of devices that
    // have just one value and are not recorded.
    const float readings[][2] = {{1.0f, 2.0f}, {3.0f, 0.0f}, {4.0f, 0.0f}};
    for (int d = 0; d < 3; ++d)
        for (int v = 0; v < 2; ++v)
            CurrentValues[d][v] = readings[d][v];

    RecordStep(Moment);
    RecordStep(Moment + 1);
    // The shared pair of columns stays NULL, with neither the 1.0 of the first device nor the 4.0
    // of the third. The 2.0 of the first device and the 3.0 of the pump are stored with their
    // codes.
    const QList<SqlValue> stored{SqlValue(), SqlValue(), 2.0, "-----", 3.0, "-----"};
    EXPECT_EQ(Select(QStringLiteral("SELECT `Kocioł_Temp`, `Kocioł_Temp_AL`, `Kocioł_Ciś`, `Kocioł_Ciś_AL`, "
                                    "`Pompa_P`, `Pompa_P_AL` FROM ZORVA_DATA")),
              (Rows{stored, stored}));
    // The rows were written, so no error bit is set; the collision shows up as an event alone.
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrDbOpen | ErrDbWrite), 0u);
    // Once for the start, with the device that repeats the name.
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
    EXPECT_EQ(m_eventDevices, std::vector<int32_t>{2});

    // This begins a new connection epoch and with it the collision may be reported once more, so
    // the third step adds the second event.
    ClearAlarmStates(); // a stop and a start
    RecordStep(Moment + 2);
    EXPECT_EQ(m_events, std::vector<uint32_t>(2, EventDbWriteError));
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_DATA")), (Rows{{3}}));
}

TEST_F(DatabaseTest, ValuesThatWouldShareAColumnStopTheCheckBeforeAnyTableIsTouched)
{
    struct Case {
        QStringList first;  // device, value
        QStringList second;
        const char *key;    // what the check reports, "" for none
    };
    // The key is the second pair in capital letters, joined by " # ". What counts for a collision
    // is the column name: "A_B" with "C" and "A" with "B_C" both give "A_B_C". "A # B" with "C"
    // and "A" with "B # C" give the same key but the columns "A # B_C" and "A_B # C", so they
    // pass.
    const Case cases[] = {
        {{"Kociol", "Temp"}, {"KOCIOL", "Temp"}, "KOCIOL # TEMP"},
        {{"A_B", "C"}, {"A", "B_C"}, "A # B_C"},        // one column name from different pairs
        {{"X", "Y"}, {"X", "Y_AL"}, "X # Y_AL"},        // a value column on another's alarm-code column
        {{"Kocioł", "Temp"}, {"KOCIOŁ", "temp"}, "KOCIOŁ # TEMP"},
        {{"Pompa", "Ciśnienie"}, {"POMPA", "CIŚNIENIE"}, "POMPA # CIŚNIENIE"},
        {{"Pompa", "Ciśnienie"}, {"Pompa", "Cisnienie"}, ""}, // accents count
        {{"A # B", "C"}, {"A", "B # C"}, ""},           // one key, but two columns
        {{"Pompa", "Temp"}, {"Pompa", "Temp2"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second.join(u'/').toStdString());
        NewProject();
        // NewProject has just cleared the connection settings. Without them the check would end
        // for another reason than the duplicate.
        UseServer(Server().host());
        // Two pairs with the same device name are tested as two values of one device, the others
        // as two devices, so collisions inside a device and between devices are both covered.
        if (c.first[0] == c.second[0]) {
            AddDevice(c.first[0], {c.first[1], c.second[1]});
        } else {
            AddDevice(c.first[0], {c.first[1]});
            AddDevice(c.second[0], {c.second[1]});
        }
        EXPECT_EQ(FindDuplicateValueName(Project), QString::fromUtf8(c.key));
        // Pairs without a collision end here. Running the check for them would create tables, and
        // the cases after them could no longer expect an empty database.
        if (*c.key == 0)
            continue;
        bool passed = true;
        const QStringList lines = RunCheck(&passed);
        EXPECT_FALSE(passed);
        // The message about the duplicate is the only line: the check stops before it even starts
        // the connection.
        EXPECT_EQ(lines, QStringList{QStringLiteral("Sprawdzanie duplikatów nazw - BŁĄD - ") + QString::fromUtf8(c.key)});
        EXPECT_TRUE(Tables().isEmpty());
    }
}

// The duplicate test agrees with the server on which names are one column.
TEST_F(DatabaseTest, DuplicateTestAgreesWithTheServer)
{
    // The pairs carry no expected result, because the server gives it below. They cover letter
    // case, Polish accents, the underscore as a possible wildcard, and letters whose case rules
    // are unusual, such as "ß" and the digraphs.
    const std::pair<const char *, const char *> pairs[] = {
        {"Temp", "TEMP"}, {"ą", "a"}, {"ł", "l"}, {"ż", "z"}, {"ź", "ż"}, {"Ó", "o"}, {"ń", "N"},
        {"x_y", "xzy"}, {"Ę", "ę"}, {"ść", "SC"}, {"ść", "ŚĆ"},
        {"ß", "SS"}, {"ß", "ẞ"}, {"ǅ", "ǆ"}, {"Ω", "ω"},
    };
    CDataBase &database = ConnectedDatabase();
    for (const auto &[a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " " + b);
        const QString table = QStringLiteral("d");
        // The table is dropped before each pair, so the second column can only collide with the
        // first of the same pair. In the first round there is no such table yet, and the drop
        // still has to give 0.
        ASSERT_EQ(database.DropTable(table), 0);
        ASSERT_EQ(database.CreateTable(table, DataTable), 0);
        ASSERT_EQ(database.AddColumn(table, QStringLiteral("D_") + QString::fromUtf8(a), ValueColumn), 0);
        // The server refuses a second column whose name it takes for the same one, and AddColumn
        // then gives -1. That answer is what FindDuplicateValueName has to match.
        const bool serverSame = database.AddColumn(table, QStringLiteral("D_") + QString::fromUtf8(b), ValueColumn) == -1;
        NewProject();
        AddDevice(QStringLiteral("D"), {QString::fromUtf8(a), QString::fromUtf8(b)});
        EXPECT_EQ(!FindDuplicateValueName(Project).isEmpty(), serverSame);
    }
}

TEST_F(DatabaseTest, CheckStopsAtEachFailureWithItsMessageAndNeverPasses)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        const char *last; // the last line
        bool tablesTouched;
    };
    // Each case changes the project or the database after a fresh SetUp and names the line at
    // which the check stops. The two tables made without DT already exist, so creating them goes
    // through and only the probe of DT finds the fault. The server does not accept a column name
    // that ends in a blank, which is what "Temp " leads to.
    const Case cases[] = {
        {"recording off", [] { Project.option_db_enable = 0; },
         "Walidacja bazy danych zakończona - BŁĄD (Wyłączony zapis do bazy danych).", false},
        {"wrong password", [] { UseServer(Server().host(), QStringLiteral("wrong")); },
         "Walidacja bazy danych zakończona - BŁĄD (błąd połaczenia z baza danych).", false},
        {"TESMO table without a name",
         [] {
             Project.option_db_type = TesmoTable;
             CopyStringToWideBuffer(Project.option_db_table, QString());
         },
         "Walidacja bazy danych zakończona - BŁĄD (tabela DANE).", false},
        {"data table without DT",
         [] {
             Server().RunAsRoot(QStringLiteral("CREATE TABLE `%1`.ZORVA_DATA (ID INT);").arg(MariaDbPeer::database()));
         },
         "Tabela - dane - kolumna DT - BŁĄD", true},
        {"alarms table without DT",
         [] {
             Server().RunAsRoot(QStringLiteral("CREATE TABLE `%1`.ZORVA_ALARMS (ID INT);").arg(MariaDbPeer::database()));
         },
         "Tabela - alarmy - kolumna DT - BŁĄD", true},
        {"column the server refuses", [] { AddDevice(QStringLiteral("Kocioł"), {"Temp "}); },
         "Tabela - dane - kolumna Kocioł_Temp  - błąd dodawania", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp once; each round calls it again for an empty
        // database and a clean project, and TearDown at its end. Both functions therefore have to
        // bear being called several times on one fixture.
        SetUp();
        c.arrange();
        bool passed = true;
        const QStringList lines = RunCheck(&passed);
        EXPECT_FALSE(passed);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.last));
        // The word in capitals belongs to the final line of a check that passed. The search is
        // case-sensitive, so the "poprawnie" of an added column would not count.
        EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("POPRAWNIE")));
        // The lines of the check are shown to the user, so the password must not turn up in them,
        // least of all after a failed connect.
        EXPECT_FALSE(lines.join(u'\n').contains(MariaDbPeer::password()));
        if (!c.tablesTouched) {
            EXPECT_TRUE(Tables().isEmpty());
        }
        TearDown();
    }
}

// An account that may use the tables but not create or drop them (the server's administrator made
// them): the check goes on past each refusal, logged, and adds the value columns.
TEST_F(DatabaseTest, CheckWithAnAccountThatMayNotCreateOrDropTablesGoesOnWhereTheTablesExist)
{
    // ALTER is among the rights, CREATE and DROP are not: the account can add columns to tables
    // that exist but can neither make nor remove a table.
    ASSERT_TRUE(CreateAccount(QStringLiteral("zorva_uzytkownik"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE, ALTER")));
    const auto restricted = [] { UseServer(Server().host(), QStringLiteral("haslo"), QStringLiteral("zorva_uzytkownik")); };
    // 1142 is the server's code for a command that the account may not use on a table.
    const QString refusal = QStringLiteral(" - błąd serwera 1142: ");
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});

    // No tables yet: the refusal, then the stop.
    restricted();
    bool passed = true;
    QStringList lines = RunCheck(&passed);
    EXPECT_FALSE(passed);
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Walidacja bazy danych - tabela DANE."));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Walidacja bazy danych - tabela DANE") + refusal)) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("CREATE")));
    EXPECT_EQ(lines[5], QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (tabela DANE)."));
    EXPECT_TRUE(Tables().isEmpty());

    // The tables are made with the full account, in the part of the administrator, before the
    // check runs again with the restricted one.
    UseServer(Server().host());
    RunCheck(&passed);
    ASSERT_TRUE(passed);
    // A device added since: the next check, as the restricted account, adds its columns.
    AddDevice(QStringLiteral("Nowy"), {"Ciśnienie"});
    CurrentValues[1][0] = 3.0f;
    restricted();
    lines = RunCheck(&passed);
    EXPECT_TRUE(passed) << lines.join(u'\n').toStdString();
    // Counts the lines that begin with the given step and the refusal and name the refused
    // command. The numbers below are 1 each, so a refusal is logged once and not swallowed or
    // repeated.
    const auto refused = [&](const QString &step, const char *command) {
        return std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("Walidacja bazy danych - ") + step + refusal)
                   && line.contains(QString::fromLatin1(command));
        });
    };
    EXPECT_EQ(refused(QStringLiteral("tabela DANE"), "CREATE"), 1);
    EXPECT_EQ(refused(QStringLiteral("tabela ZDARZENIA"), "CREATE"), 1);
    EXPECT_EQ(refused(QStringLiteral("tabela USTAWIENIA"), "DROP"), 1);
    EXPECT_EQ(refused(QStringLiteral("tabela USTAWIENIA"), "CREATE"), 1);
    // The refusals all come earlier; from the DT probes on the check runs as it does for a full
    // account and ends with the line for success.
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{"Tabela - alarmy - kolumna DT - OK", "Tabela - dane - kolumna Kocioł_Temp - istnieje",
                           "Tabela - dane - kolumna Nowy_Ciśnienie - brak",
                           "Tabela - dane - kolumna Nowy_Ciśnienie - dodana poprawnie",
                           "Walidacja bazy danych zakończona - POPRAWNIE."}));
    // The settings table could not be dropped: its rows were deleted, so it holds each value once.
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME FROM ZORVA_SETTINGS ORDER BY ID")),
              (Rows{{"Kocioł_Temp"}, {"Nowy_Ciśnienie"}}));
    RecordStep(Moment);
    EXPECT_EQ(Select(QStringLiteral("SELECT `Nowy_Ciśnienie` FROM ZORVA_DATA")), (Rows{{3.0}}));
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrDbOpen | ErrDbWrite), 0u);

    // The threshold form's rebuild takes the same way.
    Project.Components[0].Alarm1LO[0] = 4.0f;
    // The project still names the restricted account, so the rebuild too has to empty the table by
    // deleting its rows. The second device has no threshold set and shows 4294967296, the stored
    // form of NoValue.
    EXPECT_TRUE(PostSettingsTableRebuild(std::make_shared<const ProjectRecord>(Project)));
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, A1_L FROM ZORVA_SETTINGS ORDER BY ID")),
              (Rows{{"Kocioł_Temp", 4.0}, {"Nowy_Ciśnienie", 4294967296.0}}));
}

// An empty address is the local server, over its socket (here the one MYSQL_UNIX_PORT names).
TEST_F(DatabaseTest, EmptyAddressRecordsIntoTheLocalServer)
{
    // The client library reads this variable for its default socket path, so it has to be set
    // before the first connect. It is removed only after the lane is idle, because a batch still
    // under way might connect with it.
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(Server().socketPath()));
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    CurrentValues[0][0] = 6.0f;
    UseServer(QString());
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(5), {}), true);
    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    EXPECT_TRUE(passed) << lines.join(u'\n').toStdString();
    RecordStep(Moment);
    WriteEventToDatabase(Moment, -1, -1, ProgramEventKind, UserLoggedOut);
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    qunsetenv("MYSQL_UNIX_PORT");
    EXPECT_EQ(Select(QStringLiteral("SELECT `Kocioł_Temp` FROM ZORVA_DATA")), (Rows{{6.0}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, DESCRIPTION FROM ZORVA_EVENTS")), (Rows{{"PROGRAM", 7}}));
    EXPECT_TRUE(m_events.empty());
}

// ---------------------------------------------------------------- recording and events

TEST_F(DatabaseTest, EventsFromAnyThreadBecomeRows)
{
    AddDevice(QStringLiteral("Kociol"), {"Ciśnienie", "Temp"});
    ASSERT_TRUE(RunCheck().contains(QStringLiteral("Walidacja bazy danych zakończona - POPRAWNIE.")));
    // Own tables with recording off: events are still written.
    Project.option_db_enable = 0;
    // The events are posted from a thread other than the main one, and the calls only queue. After
    // the join all three are in the queue, so the wait for the idle lane below covers them.
    std::thread timer([] {
        WriteEventToDatabase(Moment, -1, -1, ProgramEventKind, UserLoggedOut);
        WriteEventToDatabase(Moment, -1, 3, ProgramEventKind, ComConnected);
        WriteEventToDatabase(Moment, 0, 1, EventLogKind, EventAlarm2);
    });
    timer.join();
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    // An event without a device has the name "PROGRAM". VAL is the second index passed in, with -1
    // stored as 0: the logout gives 0, the connection 3 and the alarm 1 for the value "Temp". TYPE
    // is 0 for program events and 1 for alarms, and the rows keep the order of the calls.
    EXPECT_EQ(Select(QStringLiteral("SELECT DT, NAME, TYPE, VAL, DESCRIPTION FROM ZORVA_EVENTS ORDER BY ID")),
              (Rows{{MomentSeconds, "PROGRAM", 0, 0, 7}, {MomentSeconds, "PROGRAM", 0, 3, 9},
                    {MomentSeconds, "Kociol_Temp", 1, 1, 1}}));

    // Another database type writes no events.
    Project.option_db_type = 2;
    WriteEventToDatabase(Moment, -1, -1, ProgramEventKind, UserLoggedOut);
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_EVENTS")), (Rows{{3}}));
}

TEST_F(DatabaseTest, ServerThatGoesAwayBetweenStepsIsReportedAndTheNextStepAfterItsReturnClearsTheBits)
{
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    CurrentValues[0][0] = 5.0f;
    ASSERT_TRUE(RunCheck().contains(QStringLiteral("Walidacja bazy danych zakończona - POPRAWNIE.")));
    RecordStep(Moment);
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);

    // The reader is closed before the server stops and connects again once it is back; its old
    // connection would not survive the restart.
    m_reader.Disconnect();
    Server().StopServer();
    RecordStep(Moment + 1);
    // The comparison is for equality: a server that cannot be reached sets the open bit and not
    // the write bit as well.
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbOpen);
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbOpenError});
    // An event meanwhile is lost without a report.
    WriteEventToDatabase(Moment, -1, -1, ProgramEventKind, MailSent);

    ASSERT_TRUE(Server().StartServer()) << Server().errorText().toStdString();
    RecordStep(Moment + 2);
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    // The return of the server clears the bit but gives no event; the one entry is still that of
    // the failed step.
    EXPECT_EQ(m_events.size(), 1u);
    ASSERT_TRUE(m_reader.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                 MariaDbPeer::database()));
    // Two rows for three steps: the step made while the server was away is not written later. The
    // event of that time is missing from its table in the same way.
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_DATA")), (Rows{{2}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_EVENTS")), (Rows{{0}}));

    // A missing value column (a device added after the check) fails the insert: the write bit,
    // until a step succeeds again.
    AddDevice(QStringLiteral("Nowy"), {"T"});
    RecordStep(Moment + 3);
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbWrite);
    EXPECT_EQ(m_events, (std::vector<uint32_t>{EventDbOpenError, EventDbWriteError}));
    // With the count back at 1 the new device is no longer recorded, and the row again names only
    // columns that exist.
    Project.DeviceCount = 1;
    RecordStep(Moment + 4);
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

TEST_F(DatabaseTest, WrongPasswordFailsTheStepAsAnOpenErrorAndTheStartTestSaysSo)
{
    UseServer(Server().host(), QStringLiteral("nie to"));
    RecordStep(Moment);
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbOpen);
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbOpenError});
    // The test gives an optional: true for a connection, false for a refusal within the limit. No
    // value would mean that the limit passed without an answer.
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(5), {}), false);
    UseServer(Server().host());
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(5), {}), true);
    // A host with the port after it and one without (the default port, where nobody listens).
    UseServer(QStringLiteral("127.0.0.1:%1").arg(Server().port()));
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(5), {}), true);
    UseServer(QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort()));
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(5), {}), false);
}

TEST_F(DatabaseTest, ServerThatNeverAnswersCostsTheWorkerOneConnectTimeoutAndTheCallersNothing)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Start());
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    UseServer(QStringLiteral("127.0.0.1:%1").arg(silent.port()));

    QElapsedTimer clock;
    clock.start();
    // Only RecordDatabase is called and not RecordStep, which would wait for the worker; here the
    // time that the calling thread loses is what is measured.
    RecordDatabase(Moment);
    for (int i = 0; i < 50; ++i)
        WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm1);
    // The next step finds the first still waiting for the server: not written, and reported with
    // the first one's outcome.
    RecordDatabase(Moment + 1);
    EXPECT_TRUE(m_events.empty());
    // The callers only queue: waiting on the server would take a connect timeout of 2 s.
    EXPECT_LT(clock.elapsed(), 1500);

    // The start test waits no longer than its limit; the answer comes later.
    std::optional<bool> late;
    clock.restart();
    // The lane is still busy with the step and the events, so the test cannot even start within
    // 500 ms and returns without a value. The callback brings the answer later, through the main
    // thread's queue.
    EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::milliseconds(500),
                                     [&late](bool connected) { late = connected; }),
              std::nullopt);
    EXPECT_LT(clock.elapsed(), 1500);
    ASSERT_TRUE(WaitUntil([&late] { return late.has_value(); }, 30000));
    EXPECT_EQ(late, false);
    // The step, one batch for the fifty events and the test: three connect timeouts of 2 s.
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbOpen);
    // Two events for the two steps, the one that failed and the one that was held back. The fifty
    // lost events add nothing.
    EXPECT_EQ(m_events, (std::vector<uint32_t>{EventDbOpenError, EventDbOpenError}));
}

// A step whose batch the server is too slow or too busy to take is a write error, and so is every
// step that came while that batch was out; only a server that cannot be opened is an open error.
TEST_F(DatabaseTest, StepsThatABusyOrStalledServerDoesNotTakeAreWriteErrors)
{
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    CurrentValues[0][0] = 5.0f;
    ASSERT_TRUE(RunCheck().contains(QStringLiteral("Walidacja bazy danych zakończona - POPRAWNIE.")));
    enum class Stall { TableLock, PausedWhileWriting, StoppedWhileWriting, PausedBeforeTheStep };
    struct Case {
        const char *what;
        Stall stall;
        uint32_t event;
        uint32_t bits;
    };
    // What decides the event is how far the batch had come. In the first three cases it is
    // connected and waits with its rows, which makes a write error; in the last one the server is
    // paused before the connect, which makes an open error.
    const Case cases[] = {
        {"another connection holds the table", Stall::TableLock, EventDbWriteError, ErrDbWrite},
        {"the server stops answering while the rows wait", Stall::PausedWhileWriting, EventDbWriteError, ErrDbWrite},
        {"the server goes away while the rows wait", Stall::StoppedWhileWriting, EventDbWriteError, ErrDbWrite},
        {"the server does not answer the connect", Stall::PausedBeforeTheStep, EventDbOpenError, ErrDbOpen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The bits and events of the round before are cleared, and a new database object with
        // short timeouts starts without a connection of its own.
        ProgramErrorFlags.store(0);
        m_events.clear();
        UseImpatientDatabase();
        SqlConnection holder;
        if (c.stall == Stall::PausedBeforeTheStep) {
            ASSERT_TRUE(Server().Pause());
            RecordDatabase(Moment);
        } else {
            ASSERT_TRUE(HoldTheDataTable(holder));
            RecordDatabase(Moment);
            // The server may be paused or stopped only once the batch is seen waiting for the
            // table. Earlier, the failure could hit the connect and come out as an open error.
            ASSERT_TRUE(BatchWaitsForTheTable());
            if (c.stall == Stall::PausedWhileWriting) {
                ASSERT_TRUE(Server().Pause());
            }
            if (c.stall == Stall::StoppedWhileWriting)
                Server().StopServer();
        }
        // Two more steps while the first batch is out: not written, reported with its outcome.
        RecordDatabase(Moment + 1);
        RecordDatabase(Moment + 2);
        EXPECT_TRUE(m_events.empty());
        // Each of the three steps is to be reported once. The extra pass over the queue after the
        // wait gives a surplus event the chance to show before the exact comparison.
        ASSERT_TRUE(WaitUntil([&] { return m_events.size() >= 3; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_events, std::vector<uint32_t>(3, c.event));
        EXPECT_EQ(ProgramErrorFlags.load(), c.bits);

        // Resume is called in each round, also where the server was not paused; a restart is
        // needed only after the round that stopped it.
        ASSERT_TRUE(Server().Resume());
        if (!Server().IsRunning()) {
            ASSERT_TRUE(Server().StartServer()) << Server().errorText().toStdString();
        }
        // This frees the table; without it the step below would wait for the lock and fail again.
        holder.Disconnect();
        ASSERT_TRUE(m_reader.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                     MariaDbPeer::database()));
        // The server takes rows again: the next step clears the bits.
        RecordStep(Moment + 3);
        EXPECT_EQ(ProgramErrorFlags.load(), 0u);
        EXPECT_EQ(m_events.size(), 3u);
    }
    // One row for each of the four rounds, that of the step at its end. The steps reported as
    // failed left no row, not even after the lock was gone.
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_DATA")), (Rows{{4}}));
}

// A stop and a start while a batch is out: that batch's own step is not reported, the step of the
// new connection that it held back is.
TEST_F(DatabaseTest, StepHeldBackByTheBatchOfAnEarlierConnectionIsReported)
{
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    ASSERT_TRUE(RunCheck().contains(QStringLiteral("Walidacja bazy danych zakończona - POPRAWNIE.")));
    UseImpatientDatabase();
    SqlConnection holder;
    ASSERT_TRUE(HoldTheDataTable(holder));
    RecordDatabase(Moment);
    ASSERT_TRUE(BatchWaitsForTheTable());
    ClearAlarmStates(); // the stop: a new connection epoch
    RecordDatabase(Moment + 1);
    // After the first event the lane is drained and the queue processed once more, so that a wrong
    // second report, for the step of the earlier epoch, would be seen by the comparison.
    ASSERT_TRUE(WaitUntil([this] { return !m_events.empty(); }, 20000));
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbWrite);
}

TEST_F(DatabaseTest, OutcomeOfAStepPostedBeforeAStopIsNotReportedAfterIt)
{
    // With the server stopped the step is bound to fail, so there is an open error that could be
    // reported. No events are processed between the step and the stop, so its outcome is delivered
    // only in the new epoch.
    Server().StopServer();
    RecordDatabase(Moment);
    ClearAlarmStates(); // the stop: a new connection epoch
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    EXPECT_TRUE(m_events.empty());
}

// ---------------------------------------------------------------- a server whose default is latin1

// The TESMO table "czujniki" as another program made it, in latin1.
const QString Latin1TesmoTable = QStringLiteral(
    "CREATE TABLE czujniki (id INT(6) UNSIGNED AUTO_INCREMENT PRIMARY KEY, sensor VARCHAR(16), "
    "extname VARCHAR(16), value FLOAT, valuetype VARCHAR(8), unit VARCHAR(8), exceedI FLOAT, "
    "alarmI VARCHAR(8), exceedII FLOAT, alarmII VARCHAR(8), alarm VARCHAR(8), rssi INT, dt DATETIME NULL, "
    "ts INT, type CHAR(1)) CHARACTER SET latin1");

// A server set up without a character set of its own, and a database made on it without one:
// latin1, where "ł", "ż" and "ć" have no place.
class Latin1DatabaseTest : public DatabaseTest {
protected:
    // Hides the base fixture's function of the same name, so the framework starts the suite's
    // server with latin1 as its default for the tests of this class.
    static void SetUpTestSuite() { StartSuiteServer(MariaDbPeer::Latin1Default()); }
    QString DatabaseOptions() const override { return QString(); }

    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Confirms the premise of these tests. On a database that is not latin1 they would pass
        // without showing anything about the conversion.
        ASSERT_EQ(Select(QStringLiteral("SELECT @@character_set_database")), (Rows{{"latin1"}}));
    }
    // The character set of each text column of the database's tables.
    QStringList TextColumnCharacterSets()
    {
        // Number and date columns have no character set and are left out by the query. Each entry
        // reads "table.column set", ordered by table and by the place of the column.
        QStringList sets;
        for (const auto &row : Select(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_SET_NAME FROM "
                                                     "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                                     "AND CHARACTER_SET_NAME IS NOT NULL ORDER BY TABLE_NAME, ORDINAL_POSITION")))
            sets << row[0].toText() + u'.' + row[1].toText() + u' ' + row[2].toText();
        return sets;
    }
};

TEST_F(Latin1DatabaseTest, OwnTablesAreUtf8mb4AndTakeEveryPolishName)
{
    AddDevice(QStringLiteral("Kocioł Ł3"), {"Temperatura"});
    CopyStringToWideBuffer(Project.Components[0].Unit[0], QStringLiteral("°C"));
    CurrentValues[0][0] = 80.0f;
    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    ASSERT_TRUE(passed) << lines.join(u'\n').toStdString();
    RecordStep(Moment);
    WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm1);
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));

    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, TYPE, VAL, DESCRIPTION FROM ZORVA_EVENTS")),
              (Rows{{"Kocioł Ł3_Temperatura", 1, 0, 0}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, UNIT FROM ZORVA_SETTINGS")), (Rows{{"Kocioł Ł3_Temperatura", "°C"}}));
    EXPECT_EQ(Select(QStringLiteral("SELECT `Kocioł Ł3_Temperatura`, `Kocioł Ł3_Temperatura_AL` FROM ZORVA_DATA")),
              (Rows{{80.0, "-----"}}));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(Select(QStringLiteral("SELECT TABLE_NAME, TABLE_COLLATION FROM information_schema.TABLES "
                                    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME")),
              (Rows{{"ZORVA_DATA", "utf8mb4_general_ci"},
                    {"ZORVA_EVENTS", "utf8mb4_general_ci"},
                    {"ZORVA_SETTINGS", "utf8mb4_general_ci"}}));
    // The columns for names and units are utf8mb4 although the database is latin1, so the set is
    // given with the table and not inherited. The alarm code has a set of its own, ascii, which is
    // enough for its letters and dashes.
    EXPECT_EQ(TextColumnCharacterSets(),
              (QStringList{"ZORVA_DATA.Kocioł Ł3_Temperatura_AL ascii", "ZORVA_EVENTS.NAME utf8mb4",
                           "ZORVA_SETTINGS.NAME utf8mb4", "ZORVA_SETTINGS.UNIT utf8mb4",
                           "ZORVA_SETTINGS.POSITION_1 utf8mb4", "ZORVA_SETTINGS.POSITION_2 utf8mb4"}));
}

TEST_F(Latin1DatabaseTest, TesmoTableTakesTheStepOfEveryDeviceWhateverItsName)
{
    Project.option_db_type = TesmoTable;
    CopyStringToWideBuffer(Project.option_db_table, QStringLiteral("czujniki"));
    AddDevice(QStringLiteral("Zażółć gęślą"), {"T"});
    AddDevice(QStringLiteral("Pompa"), {"P"});
    CurrentValues[0][0] = 1.0f;
    CurrentValues[1][0] = 2.0f;
    bool passed = false;
    RunCheck(&passed);
    ASSERT_TRUE(passed);
    RecordStep(Moment);
    // "Zażółć gęślą_T" has 14 characters and is stored whole. Both devices have their row, so the
    // name did not cost the others theirs.
    EXPECT_EQ(Select(QStringLiteral("SELECT sensor, value FROM czujniki ORDER BY id")),
              (Rows{{"Zażółć gęślą_T", 1.0}, {"Pompa_P", 2.0}}));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(Select(QStringLiteral("SELECT TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_NAME = 'czujniki'")),
              (Rows{{"utf8mb4_general_ci"}}));
}

// A TESMO table that another program made in latin1: a row whose name it cannot hold costs no
// other row, and the check converts the table once the project's names need it.
TEST_F(Latin1DatabaseTest, TesmoTableMadeInLatin1LosesOnlyTheRowsItCannotHoldUntilTheCheckConvertsIt)
{
    ASSERT_TRUE(m_reader.Execute(Latin1TesmoTable)) << m_reader.ErrorText().toStdString();
    const auto collation = [this] {
        return Select(QStringLiteral("SELECT TABLE_COLLATION FROM information_schema.TABLES "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'czujniki'"));
    };
    const QString converted = QStringLiteral("Walidacja bazy danych - tabela DANE - kodowanie zmienione na utf8mb4.");
    Project.option_db_type = TesmoTable;
    CopyStringToWideBuffer(Project.option_db_table, QStringLiteral("czujniki"));
    // "é" has a place in latin1, so this name, unlike the one added below, gives no cause to
    // convert the table.
    AddDevice(QStringLiteral("Café"), {"T"});
    AddDevice(QStringLiteral("Pompa"), {"P"});

    // Names that latin1 holds: the table is left as it is.
    bool passed = false;
    QStringList lines = RunCheck(&passed);
    ASSERT_TRUE(passed) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(converted));
    EXPECT_EQ(collation(), (Rows{{"latin1_swedish_ci"}}));

    // A device whose name latin1 cannot hold, between the steps (TESMO rows need no check).
    AddDevice(QStringLiteral("Zażółć"), {"Z"});
    for (int d = 0; d < 3; ++d)
        CurrentValues[d][0] = float(d + 1);
    RecordStep(Moment);
    // The step stores the two rows that the table can hold and leaves out the third. The event
    // names device 2, the one whose row was refused, and the write bit stays set because the step
    // was not complete.
    EXPECT_EQ(Select(QStringLiteral("SELECT sensor, value FROM czujniki ORDER BY id")),
              (Rows{{"Café_T", 1.0}, {"Pompa_P", 2.0}}));
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
    EXPECT_EQ(m_eventDevices, std::vector<int32_t>{2});
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbWrite);

    lines = RunCheck(&passed);
    ASSERT_TRUE(passed) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(3), (QStringList{"Walidacja bazy danych - tabela DANE.", converted,
                                         "Walidacja bazy danych zakończona - POPRAWNIE."}));
    EXPECT_EQ(collation(), (Rows{{"utf8mb4_general_ci"}}));
    RecordStep(Moment + 1);
    // The first two rows come from the step before the conversion and still read "Café_T" and
    // "Pompa_P": the conversion keeps the old rows. The third device appears only from the step
    // after it.
    EXPECT_EQ(Select(QStringLiteral("SELECT sensor, value FROM czujniki ORDER BY id")),
              (Rows{{"Café_T", 1.0}, {"Pompa_P", 2.0}, {"Café_T", 1.0}, {"Pompa_P", 2.0}, {"Zażółć_Z", 3.0}}));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    EXPECT_EQ(m_events.size(), 1u);
    // A further check finds the table already converted and does not do it again.
    EXPECT_FALSE(RunCheck().contains(converted));
}

// An events table made in latin1 by an older version: an event it refuses is reported while
// database recording is on, and the check converts the table.
TEST_F(Latin1DatabaseTest, EventsTableMadeInLatin1ReportsWhatItRefusesUntilTheCheckConvertsIt)
{
    ASSERT_TRUE(m_reader.Execute(QStringLiteral("CREATE TABLE ZORVA_EVENTS (ID INT PRIMARY KEY AUTO_INCREMENT, "
                                                "DT DATETIME, TYPE INT, NAME VARCHAR(64), VAL INT, "
                                                "DESCRIPTION INT) CHARACTER SET latin1")))
        << m_reader.ErrorText().toStdString();
    AddDevice(QStringLiteral("Kocioł"), {"Temp"});
    // Writes an event whose name latin1 cannot hold and one named "PROGRAM", which it can. Passing
    // both together shows that the refusal of one does not cost the other.
    const auto logBoth = [] {
        WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm1);
        WriteEventToDatabase(Moment, -1, -1, ProgramEventKind, UserLoggedOut);
        ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
    };
    logBoth();
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME FROM ZORVA_EVENTS ORDER BY ID")), (Rows{{"PROGRAM"}}));
    EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
    EXPECT_EQ(ProgramErrorFlags.load(), ErrDbWrite);

    // With database recording off the database is not set up for the project: nothing is reported.
    Project.option_db_enable = 0;
    ProgramErrorFlags.store(0);
    logBoth();
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);

    Project.option_db_enable = 1;
    bool passed = false;
    const QStringList lines = RunCheck(&passed);
    ASSERT_TRUE(passed) << lines.join(u'\n').toStdString();
    // Just the events table is converted, since it stores the name. The message follows directly
    // after the line of its table.
    EXPECT_EQ(lines.mid(3, 3),
              (QStringList{"Walidacja bazy danych - tabela DANE.", "Walidacja bazy danych - tabela ZDARZENIA.",
                           "Walidacja bazy danych - tabela ZDARZENIA - kodowanie zmienione na utf8mb4."}));
    logBoth();
    // The two runs before the conversion left one "PROGRAM" each, with their "Kocioł_Temp" events
    // lost for good. The run after it added both of its rows.
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME FROM ZORVA_EVENTS ORDER BY ID")),
              (Rows{{"PROGRAM"}, {"PROGRAM"}, {"Kocioł_Temp"}, {"PROGRAM"}}));
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

// Tables that an administrator, another program or an older version made in latin1 before the
// program first recorded, and devices whose names latin1 cannot hold: the start makes the table of
// the names take them before its first row, whichever batch connects first, without the check.
TEST_F(Latin1DatabaseTest, TablesMadeInLatin1BeforeTheFirstStartTakeEveryNameFromTheFirstRow)
{
    const QString name = QStringLiteral("<script>Zażółć</script>");
    enum class FirstBatch { StartTest, Event, Step };
    // The batches share one lane and one connection, so the first to connect is the one that
    // probes the tables. Each case puts another kind of batch first.
    const struct {
        const char *what;
        uint32_t type;
        FirstBatch first;
    } cases[] = {
        {"own tables, probed by the start's connection test", OwnTables, FirstBatch::StartTest},
        {"own tables, probed by the first event", OwnTables, FirstBatch::Event},
        {"TESMO table, probed by the first step", TesmoTable, FirstBatch::Step},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All tables are made anew for each case, because the round before has converted one of
        // them. The data table holds the Polish name as a column name, and the server keeps column
        // names in Unicode whatever the table's character set is.
        for (const QString &sql :
             {QStringLiteral("DROP TABLE IF EXISTS ZORVA_DATA, ZORVA_EVENTS, ZORVA_SETTINGS, czujniki"),
              QStringLiteral("CREATE TABLE ZORVA_DATA (ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME, %1 FLOAT, "
                             "%2 VARCHAR(10), Pompa_P FLOAT, Pompa_P_AL VARCHAR(10)) CHARACTER SET latin1")
                  .arg(Quoted(name + QStringLiteral("_T")), Quoted(name + QStringLiteral("_T_AL"))),
              QStringLiteral("CREATE TABLE ZORVA_EVENTS (ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME, TYPE INT, "
                             "NAME VARCHAR(64), VAL INT, DESCRIPTION INT) CHARACTER SET latin1"),
              QStringLiteral("CREATE TABLE ZORVA_SETTINGS (ID INT PRIMARY KEY AUTO_INCREMENT, NAME VARCHAR(64), "
                             "A1_L FLOAT, A1_H FLOAT, A1_HIS FLOAT, A2_L FLOAT, A2_H FLOAT, A2_HIS FLOAT, "
                             "UNIT VARCHAR(10), POSITION_1 VARCHAR(24), POSITION_2 VARCHAR(24), CH_C INT, CH_T INT, "
                             "CH_S INT, DOT INT, LIMIT_EN INT, LIMIT_LO FLOAT, LIMIT_HI FLOAT) CHARACTER SET latin1"),
              Latin1TesmoTable})
            ASSERT_TRUE(m_reader.Execute(sql)) << m_reader.ErrorText().toStdString();
        NewProject();
        UseServer(Server().host());
        Project.option_db_type = c.type;
        CopyStringToWideBuffer(Project.option_db_table, QStringLiteral("czujniki"));
        AddDevice(name, {"T"});
        CopyStringToWideBuffer(Project.Components[0].Comment, QStringLiteral("Łódź"));
        AddDevice(QStringLiteral("Pompa"), {"P"});
        CurrentValues[0][0] = 1.0f;
        CurrentValues[1][0] = 2.0f;
        m_events.clear();
        ProgramErrorFlags.store(0);

        // Called before anything is queued, as at a start, so that the first batch to connect
        // already knows that the table has to be looked at.
        PrepareRecordingTables();
        if (c.first == FirstBatch::StartTest) {
            EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(30), {}), true);
        }
        const auto logAlarm = [] {
            WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm1);
            ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
            QCoreApplication::processEvents();
        };
        if (c.first == FirstBatch::Event)
            logAlarm();
        RecordStep(Moment);
        RecordStep(Moment + 1);
        // The alarm is logged once in each case, either before the steps or after them, so one row
        // in the events table is expected whatever the order.
        if (c.first != FirstBatch::Event)
            logAlarm();
        // Ends the start of this round; what was found out about its tables must not hold for the
        // new tables of the next one.
        DisconnectDatabase();
        ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));

        if (c.type == OwnTables) {
            EXPECT_EQ(Select(QStringLiteral("SELECT NAME, DESCRIPTION FROM ZORVA_EVENTS")), (Rows{{name + "_T", 0}}));
            EXPECT_EQ(Select(QStringLiteral("SELECT %1, Pompa_P FROM ZORVA_DATA ORDER BY ID").arg(Quoted(name + "_T"))),
                      (Rows{{1.0, 2.0}, {1.0, 2.0}}));
        } else {
            // The sensor "<script>Zażółć</script>_T" is cut after 16 characters, in the middle of
            // the closing tag. The other name joins comment and value, "Łódź_T"; the second device
            // has no comment and gives "_P".
            EXPECT_EQ(Select(QStringLiteral("SELECT sensor, extname, value FROM czujniki ORDER BY id")),
                      (Rows{{"<script>Zażółć</", "Łódź_T", 1.0}, {"Pompa_P", "_P", 2.0},
                            {"<script>Zażółć</", "Łódź_T", 1.0}, {"Pompa_P", "_P", 2.0}}));
        }
        EXPECT_TRUE(m_events.empty());
        EXPECT_EQ(ProgramErrorFlags.load(), 0u);
        // Only the table that the start writes names into was converted.
        EXPECT_EQ(Select(QStringLiteral("SELECT TABLE_NAME, TABLE_COLLATION FROM information_schema.TABLES "
                                        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME")),
                  (Rows{{"czujniki", c.type == TesmoTable ? "utf8mb4_general_ci" : "latin1_swedish_ci"},
                        {"ZORVA_DATA", "latin1_swedish_ci"},
                        {"ZORVA_EVENTS", c.type == OwnTables ? "utf8mb4_general_ci" : "latin1_swedish_ci"},
                        {"ZORVA_SETTINGS", "latin1_swedish_ci"}}));
    }
}

// An account that may write rows but not alter tables cannot convert the table: the start refuses
// it once, not at every row, and the next start after an administrator converted it records again.
TEST_F(Latin1DatabaseTest, TableThatCannotBeConvertedIsRefusedOnceUntilTheNextStart)
{
    ASSERT_TRUE(CreateAccount(QStringLiteral("zorva_zapis"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE")));
    const struct {
        const char *what;
        uint32_t type;
        QString table;
        QString names; // what the table holds of the names
    } cases[] = {
        {"TESMO table", TesmoTable, QStringLiteral("czujniki"), QStringLiteral("SELECT sensor FROM czujniki")},
        {"events table", OwnTables, EventsTableName, QStringLiteral("SELECT NAME FROM ZORVA_EVENTS")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The data table already has the columns of the one value and is utf8mb4, so that with own
        // tables only the events table can cause trouble.
        for (const QString &sql :
             {QStringLiteral("DROP TABLE IF EXISTS czujniki, ZORVA_EVENTS, ZORVA_DATA"),
              QStringLiteral("CREATE TABLE ZORVA_DATA (ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME, "
                             "`Zażółć_Z` FLOAT, `Zażółć_Z_AL` VARCHAR(10)) CHARACTER SET utf8mb4"),
              QStringLiteral("CREATE TABLE ZORVA_EVENTS (ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME, TYPE INT, "
                             "NAME VARCHAR(64), VAL INT, DESCRIPTION INT) CHARACTER SET latin1"),
              Latin1TesmoTable})
            ASSERT_TRUE(m_reader.Execute(sql)) << m_reader.ErrorText().toStdString();
        NewProject();
        UseServer(Server().host(), QStringLiteral("haslo"), QStringLiteral("zorva_zapis"));
        Project.option_db_type = c.type;
        CopyStringToWideBuffer(Project.option_db_table, QStringLiteral("czujniki"));
        AddDevice(QStringLiteral("Zażółć"), {"Z"});
        CurrentValues[0][0] = 4.0f;
        m_events.clear();
        m_eventDevices.clear();
        ProgramErrorFlags.store(0);

        // One whole start and stop. Each step is preceded by an alarm event, so with own tables
        // every step also tries the events table; a refusal at each row would therefore give five
        // reports and not one.
        const auto run = [](int steps) {
            PrepareRecordingTables();
            EXPECT_EQ(TestDatabaseConnection(DatabaseSettingsOf(Project), std::chrono::seconds(30), {}), true);
            for (int step = 0; step < steps; ++step) {
                WriteEventToDatabase(Moment, 0, 0, EventLogKind, EventAlarm1);
                RecordStep(Moment + step);
            }
            DisconnectDatabase();
            ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
            QCoreApplication::processEvents();
        };
        run(5);
        EXPECT_EQ(m_events, std::vector<uint32_t>{EventDbWriteError});
        // The report is about the table as a whole and carries -1 instead of a device index.
        EXPECT_EQ(m_eventDevices, std::vector<int32_t>{-1});
        // With TESMO the table of the names is the recording table itself, so the steps fail and
        // the write bit stays. With own tables the five steps succeed and the bit is clear at the
        // end.
        EXPECT_EQ(ProgramErrorFlags.load() & ErrDbWrite, c.type == TesmoTable ? ErrDbWrite : 0u);
        EXPECT_EQ(Select(c.names), Rows{});
        // The data table holds no names: its rows are not held back by the events table.
        EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM ZORVA_DATA")), (Rows{{c.type == OwnTables ? 5 : 0}}));

        // The reader's account has the right to alter tables and does the conversion that the
        // recording account may not do.
        ASSERT_TRUE(m_reader.Execute(QStringLiteral("ALTER TABLE %1 CONVERT TO CHARACTER SET utf8mb4").arg(Quoted(c.table))));
        m_events.clear();
        run(1);
        // Exactly one row: the refused rows of the first start were not kept for later, and the
        // single step or event of the new start is stored.
        EXPECT_EQ(Select(c.names), (Rows{{"Zażółć_Z"}}));
        EXPECT_TRUE(m_events.empty());
        EXPECT_EQ(ProgramErrorFlags.load() & ErrDbWrite, 0u);
    }
}

} // namespace
} // namespace zorva::test

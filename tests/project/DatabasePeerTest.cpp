// The whole program recording into a private MariaDB server while it polls a pymodbus slave over
// loopback TCP: the start's database test, the rows of a run read back with a second client, a
// table made in latin1 before the first start, and a server that accepts and never answers, which
// must leave polling as it is.

#include "DeviceBuilder.h"
#include "FrameFixture.h"

#include "comm/Transmision.h"
#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"
#include "peers/ModbusPeer.h"
#include "platform/CodePage.h"
#include "platform/IoWorker.h"
#include "project/Main.h"
#include "recording/Alarms.h"
#include "recording/DatabaseCheck.h"
#include "recording/DatabaseRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zorva::test {
namespace {

using Rows = QList<QList<SqlValue>>;

class DatabasePeer : public MariaDbSuiteOn<FrameTest> {
protected:
    void SetUp() override
    {
        MariaDbSuiteOn<FrameTest>::SetUp();
        if (HasFatalFailure())
            return;
        RegisterMap registers;
        registers[7].holding = {{0, 123}, {1, 0xFF38}};
        ASSERT_TRUE(m_slave.Start(ModbusPeer::Framing::Tcp, registers)) << m_slave.errorText().toStdString();
    }
    ~DatabasePeer() override
    {
        StopProgram();
        DatabaseLane().WaitIdle(std::chrono::seconds(60));
    }

    // The project: one device of two values on the Ethernet slot, polled and recorded every second,
    // recording into the own tables at `host`; then changed by `edit`.
    void StartWith(const QString &host, const std::function<void(ProjectRecord &)> &edit = {})
    {
        WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&](ProjectRecord &r) {
            ComponentRecord &device = PollBoilerEverySecond(r, m_slave.port());
            device.Dot[0] = 0;
            device.Dot[1] = 0;
            r.option_db_enable = 1;
            CopyStringToWideBuffer(r.option_db_user, MariaDbPeer::user());
            CopyStringToWideBuffer(r.option_db_pass, MariaDbPeer::password());
            CopyStringToWideBuffer(r.option_db_adr, host);
            CopyStringToWideBuffer(r.option_db_name, MariaDbPeer::database());
            if (edit)
                edit(r);
        });
        ASSERT_TRUE(StartProgram());
        ASSERT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Hala"));
    }

    Rows Select(const QString &sql)
    {
        SqlConnection reader;
        EXPECT_TRUE(reader.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                   MariaDbPeer::database()))
            << reader.ErrorText().toStdString();
        SqlResult result;
        EXPECT_TRUE(reader.Query(sql, {}, &result)) << reader.ErrorText().toStdString();
        return result.rows;
    }

    // How long the click took.
    qint64 ClickStartStop()
    {
        QElapsedTimer clock;
        clock.start();
        FMain->Controls().StartStopTransmision->click();
        return clock.elapsed();
    }

    // The TESMO table "czujniki" made in latin1 by another program, and the program started on it
    // as `user` with its record, event and alarm files on; a run of at least three recording steps.
    void RunOnLatin1TesmoTable(const QString &user, const QString &password)
    {
        SqlConnection admin;
        ASSERT_TRUE(admin.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database()));
        ASSERT_TRUE(admin.Execute(QStringLiteral("DROP TABLE IF EXISTS czujniki")));
        ASSERT_TRUE(admin.Execute(QStringLiteral(
            "CREATE TABLE czujniki (id INT(6) UNSIGNED AUTO_INCREMENT PRIMARY KEY, sensor VARCHAR(16), "
            "extname VARCHAR(16), value FLOAT, valuetype VARCHAR(8), unit VARCHAR(8), exceedI FLOAT, "
            "alarmI VARCHAR(8), exceedII FLOAT, alarmII VARCHAR(8), alarm VARCHAR(8), rssi INT, dt DATETIME NULL, "
            "ts INT, type CHAR(1)) CHARACTER SET latin1")))
            << admin.ErrorText().toStdString();
        ASSERT_NO_FATAL_FAILURE(StartWith(Server().host(), [&](ProjectRecord &r) {
            r.option_db_type = TesmoTable;
            CopyStringToWideBuffer(r.option_db_table, QStringLiteral("czujniki"));
            CopyStringToWideBuffer(r.option_db_user, user);
            CopyStringToWideBuffer(r.option_db_pass, password);
            r.FileOnlineTrig = 1;
            r.FileEventsTrig = 1;
            r.FileAlarmsTrig = 1;
        }));
        for (const char *folder : {"DataOnline", "DataEvents", "DataAlarms"})
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Hala/") + QLatin1String(folder)));
        ClickStartStop();
        ASSERT_TRUE(FMain->TransmissionOn);
        // The header and three rows.
        ASSERT_TRUE(WaitFor([this] { return LinesOf(QStringLiteral("DataOnline")).size() >= 4; }, 30000));
        ClickStartStop();
        ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
        ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(30)));
    }

    // The lines of the record files of one data folder of the project, decoded from Windows-1250.
    static QStringList LinesOf(const QString &folder)
    {
        QStringList lines;
        const QDir dir(QStringLiteral("Projects/Hala/") + folder);
        for (const QString &name : dir.entryList(QDir::Files))
            lines += FromCodePage(ReadWholeFile(dir.filePath(name)), CodePageId::Windows1250)
                         .split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
        return lines;
    }
    static qsizetype WriteErrors()
    {
        return LinesOf(QStringLiteral("DataAlarms")).filter(QStringLiteral("błąd zapisu do bazy danych")).size();
    }

    ModbusPeer m_slave;
};

// Names that latin1 cannot hold ("ł", "ą"), and no database check run: the start converts the
// table, and every row is stored with its name from the first step.
TEST_F(DatabasePeer, Latin1TableMadeBeforeTheFirstStartTakesEveryRowWithItsName)
{
    ASSERT_NO_FATAL_FAILURE(RunOnLatin1TesmoTable(MariaDbPeer::user(), MariaDbPeer::password()));
    const Rows rows = Select(QStringLiteral("SELECT sensor, value FROM czujniki ORDER BY id"));
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows.mid(0, 2), (Rows{{"Kocioł_Temp", 123.0}, {"Kocioł_Ciąg", -200.0}}));
    EXPECT_EQ(WriteErrors(), 0);
    EXPECT_EQ(LinesOf(QStringLiteral("DataEvents"))
                  .filter(QStringLiteral("Zapis do bazy danych: tabela czujniki - kodowanie zmienione na utf8mb4"))
                  .size(),
              1);
}

// An account that may write rows but not alter tables: the start says once which table refuses the
// names and what to do, and the steps after it add nothing to that.
TEST_F(DatabasePeer, Latin1TableThatTheAccountCannotConvertIsReportedOnce)
{
    ASSERT_TRUE(Server().RunAsRoot(QStringLiteral("CREATE USER IF NOT EXISTS 'zorva_zapis'@'127.0.0.1' "
                                                  "IDENTIFIED BY 'haslo'; GRANT SELECT, INSERT, UPDATE, DELETE "
                                                  "ON %1.* TO 'zorva_zapis'@'127.0.0.1';")
                                       .arg(SqlConnection::QuoteIdentifier(MariaDbPeer::database()))))
        << Server().errorText().toStdString();
    ASSERT_NO_FATAL_FAILURE(RunOnLatin1TesmoTable(QStringLiteral("zorva_zapis"), QStringLiteral("haslo")));
    const QStringList told = LinesOf(QStringLiteral("DataEvents")).filter(QStringLiteral("tabela czujniki"));
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("zmień kodowanie tabeli na utf8mb4"))) << told[0].toStdString();
    EXPECT_EQ(WriteErrors(), 1);
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM czujniki")), (Rows{{0}}));
}

TEST_F(DatabasePeer, RunRecordsRowsAndEventsThatASecondClientReads)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(Server().host()));
    // The options dialog's check, on the worker with the frame's database object.
    std::optional<bool> passed;
    ASSERT_TRUE(PostDatabaseCheck(std::make_shared<const ProjectRecord>(Project), {},
                                  [&passed](bool ok) { passed = ok; }));
    ASSERT_TRUE(WaitFor([&passed] { return passed.has_value(); }, 60000));
    ASSERT_TRUE(*passed);

    // The start's check of the server is held to the connect limit.
    EXPECT_LT(ClickStartStop(), DatabaseConnectLimit().count());
    ASSERT_TRUE(FMain->TransmissionOn);
    EXPECT_EQ(ProgramErrorFlags.load() & ErrDbOpen, 0u);
    const QString rows = QStringLiteral("SELECT `Kocioł_Temp`, `Kocioł_Temp_AL`, `Kocioł_Ciąg`, `Kocioł_Ciąg_AL` "
                                        "FROM ZORVA_DATA WHERE `Kocioł_Temp` IS NOT NULL");
    ASSERT_TRUE(WaitFor([&] { return Select(rows).size() >= 2; }, 20000));
    ClickStartStop();
    ASSERT_TRUE(DatabaseLane().WaitIdle(std::chrono::seconds(30)));

    EXPECT_EQ(Select(rows).first(), (QList<SqlValue>{123.0, "-----", -200.0, "-----"}));
    // The slot's start and stop (the project was opened before the check made the events table).
    EXPECT_EQ(Select(QStringLiteral("SELECT NAME, TYPE, VAL, DESCRIPTION FROM ZORVA_EVENTS ORDER BY ID")),
              (Rows{{"PROGRAM", 0, 0, 10}, {"PROGRAM", 0, 0, 13}}));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

TEST_F(DatabasePeer, ServerThatNeverAnswersCostsTheStartOneConnectTimeoutAndLeavesPollingAsItIs)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Start());
    ASSERT_NO_FATAL_FAILURE(StartWith(QStringLiteral("127.0.0.1:%1").arg(silent.port())));
    const qint64 limit = DatabaseConnectLimit().count();
    ASSERT_GT(limit, 0);

    // One connect limit, never a second one.
    EXPECT_LT(ClickStartStop(), 2 * limit);
    ASSERT_TRUE(FMain->TransmissionOn);
    const uint32_t before = Statistics.Correct[0].load();
    QElapsedTimer clock;
    clock.start();
    // Polling goes on every second while every recording step waits for the silent server; held
    // back by those steps, it would go once a connect limit.
    ASSERT_TRUE(WaitFor([&] { return Statistics.Correct[0].load() >= before + 6; }, 60000));
    EXPECT_LT(clock.elapsed(), 5 * limit);
    EXPECT_EQ(CurrentValues[0][0].load(), 123.0f);
    EXPECT_EQ(ProgramErrorFlags.load() & ErrDbOpen, ErrDbOpen);
    ClickStartStop();
    EXPECT_FALSE(FMain->TransmissionOn);
}

} // namespace
} // namespace zorva::test

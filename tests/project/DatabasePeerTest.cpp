// The whole program recording into a private MariaDB server while it polls a pymodbus slave over
// loopback TCP: the start's database test, the rows of a run read back with a second client, and a
// server that accepts and never answers, which must leave polling as it is.

#include "DeviceBuilder.h"
#include "FrameFixture.h"

#include "comm/Transmision.h"
#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"
#include "peers/ModbusPeer.h"
#include "platform/IoWorker.h"
#include "project/Main.h"
#include "recording/Alarms.h"
#include "recording/DatabaseCheck.h"
#include "recording/DatabaseRecording.h"

#include <QElapsedTimer>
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
    // recording into the own tables at `host`.
    void StartWith(const QString &host)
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

    ModbusPeer m_slave;
};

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

// The whole program polling a pymodbus slave every second and recording the online file while its
// outside peers misbehave: a mail server (aiosmtpd) that takes each message and never answers, and
// a database server that takes the connection and never speaks. Neither may hold back the file,
// the other peer or the close.

#include "DeviceBuilder.h"
#include "FrameFixture.h"
#include "Warnings.h"

#include "comm/Transmision.h"
#include "peers/LoopbackPorts.h"
#include "peers/ModbusPeer.h"
#include "peers/SmtpPeer.h"
#include "platform/IoWorker.h"
#include "project/Main.h"
#include "recording/Alarms.h"
#include "recording/Notification.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

namespace zorva::test {
namespace {

class ThreadedLanes : public FrameTest {
protected:
    void SetUp() override
    {
        RegisterMap registers;
        registers[7].holding = {{0, 123}, {1, 0xFF38}};
        ASSERT_TRUE(m_slave.Start(ModbusPeer::Framing::Tcp, registers)) << m_slave.errorText().toStdString();
        ASSERT_TRUE(m_silent.Start());
    }

    // One device of two values on the Ethernet slot, polled and recorded every second into the
    // online file; mail to `mail`, and the database at `database` when one is given.
    void StartWith(const SmtpPeer &mail, const QString &database)
    {
        WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&](ProjectRecord &r) {
            r.FileOnlineTrig = 1;
            r.FileOnlineCut = 0;
            PollBoilerEverySecond(r, m_slave.port());
            MailToLoopback(r, mail.port(), mail.options().user, mail.options().password);
            if (!database.isEmpty()) {
                r.option_db_enable = 1;
                CopyStringToWideBuffer(r.option_db_user, QStringLiteral("zorva"));
                CopyStringToWideBuffer(r.option_db_pass, QStringLiteral("zorva"));
                CopyStringToWideBuffer(r.option_db_adr, database);
                CopyStringToWideBuffer(r.option_db_name, QStringLiteral("zorva"));
            }
        });
        // The folder a save makes: the record files go there.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Hala/DataOnline")));
        ASSERT_TRUE(StartProgram());
        ASSERT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Hala"));
        FMain->Controls().StartStopTransmision->click();
        ASSERT_TRUE(FMain->TransmissionOn);
        ASSERT_TRUE(WaitFor([] { return !OnlineTimes().isEmpty(); }, 15000));
    }
    QString SilentDatabase() const { return QStringLiteral("127.0.0.1:%1").arg(m_silent.port()); }

    // The times of the online file's rows, in order.
    static QList<QDateTime> OnlineTimes()
    {
        const QDir folder(QStringLiteral("Projects/Hala/DataOnline"));
        QList<QDateTime> times;
        for (const QString &name : folder.entryList({QStringLiteral("*online_data.csv")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray &line : lines.mid(1)) {
                const QList<QByteArray> fields = line.split(';');
                if (fields.size() < 2)
                    continue;
                times.append(QDateTime(QDate::fromString(QString::fromLatin1(fields[0]), QStringLiteral("dd.MM.yyyy")),
                                       QTime::fromString(QString::fromLatin1(fields[1]), QStringLiteral("HH:mm:ss"))));
            }
        }
        return times;
    }

    // Watches the online file for the time given while the event loop runs: the greatest delay
    // from a row's time to its first sight in the file (looked at every 100 ms), and the greatest
    // gap between the rows written meanwhile. A watch in which no row came, or none of its own
    // time, fails.
    static void WatchOnlineFile(int milliseconds, qint64 *delayMs, qint64 *gapMs)
    {
        *delayMs = 0;
        const QDateTime start = QDateTime::currentDateTime();
        const qsizetype rowsBefore = OnlineTimes().size();
        qsizetype seen = rowsBefore;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            WaitFor([] { return false; }, 100);
            const QList<QDateTime> times = OnlineTimes();
            const QDateTime now = QDateTime::currentDateTime();
            for (; seen < times.size(); ++seen)
                *delayMs = qMax(*delayMs, times[seen].msecsTo(now));
        }
        const QList<QDateTime> times = OnlineTimes();
        EXPECT_GT(times.size(), rowsBefore) << "no online row was written while watched";
        // A lane held back writes late rows, never the ones of the watch itself.
        if (!times.isEmpty()) {
            EXPECT_GT(times.last(), start) << "last row " << times.last().toString().toStdString();
        }
        *gapMs = 0;
        for (qsizetype i = qMax<qsizetype>(1, rowsBefore); i < times.size(); ++i)
            *gapMs = qMax(*gapMs, times[i - 1].msecsTo(times[i]));
    }

    // Closes the program as the user does; how long the close took. Every row recorded before it
    // is in the file.
    qint64 Close(const CapturedWarnings &warnings)
    {
        m_dialogs.Answer(DialogResult::Yes);
        const QDateTime before = QDateTime::currentDateTime();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(FMain->close());
        const qint64 took = clock.elapsed();
        const QList<QDateTime> times = OnlineTimes();
        EXPECT_FALSE(times.isEmpty());
        if (!times.isEmpty()) {
            EXPECT_LE(times.last().msecsTo(before), 1500) << "last row " << times.last().toString().toStdString();
        }
        EXPECT_TRUE(warnings.With(QStringLiteral("files lane")).isEmpty()) << warnings.All().toStdString();
        return took;
    }

    ModbusPeer m_slave;
    SilentListener m_silent;
};

// With the database left out, and with a database that never answers besides.
class ThreadedLanesStalledMail : public ThreadedLanes, public ::testing::WithParamInterface<bool> {};

TEST_P(ThreadedLanesStalledMail, HoldsBackNeitherTheOnlineFileNorTheClose)
{
    SmtpPeer mail;
    SmtpPeerOptions options;
    options.stallAfterData = true;
    ASSERT_TRUE(mail.Start(options)) << mail.errorText().toStdString();
    const bool silentDatabase = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWith(mail, silentDatabase ? SilentDatabase() : QString()));
    for (int i = 0; i < 3; ++i)
        SendEmailNotification(false, {QStringLiteral("zdarzenie %1").arg(i)});
    ASSERT_TRUE(WaitFor([&] { return mail.Stalled() >= 1; }, 15000));

    qint64 delay = 0, gap = 0;
    WatchOnlineFile(6000, &delay, &gap);
    EXPECT_LE(gap, 1000);
    EXPECT_TRUE(MailSendRunning());

    const CapturedWarnings warnings;
    const qint64 took = Close(warnings);
    // The stalled mail was cut short at the close's limit, and the ones queued behind it were
    // never started.
    EXPECT_EQ(warnings.With(QStringLiteral("tasks of the mail lane were dropped")).size(), 1) << warnings.All().toStdString();
    EXPECT_TRUE(mail.Received().isEmpty());
    std::printf("[ measured ] online rows written within %lld ms, gap %lld ms; close with mail%s stalled %lld ms\n",
                static_cast<long long>(delay), static_cast<long long>(gap), silentDatabase ? " and database" : "",
                static_cast<long long>(took));
}

INSTANTIATE_TEST_SUITE_P(Database, ThreadedLanesStalledMail, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Silent" : "None");
                         });

TEST_F(ThreadedLanes, ADatabaseThatNeverAnswersHoldsBackNeitherTheMailNorTheOnlineFile)
{
    SmtpPeer mail;
    ASSERT_TRUE(mail.Start()) << mail.errorText().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartWith(mail, SilentDatabase()));
    // Each recording step waits on the silent server meanwhile.
    ASSERT_TRUE(WaitFor([] { return (ProgramErrorFlags.load() & ErrDbOpen) != 0; }, 20000));
    QElapsedTimer clock;
    clock.start();
    SendEmailNotification(false, {QStringLiteral("zdarzenie")});
    // Held back, the mail would wait for ever behind the steps that wait on the server.
    ASSERT_TRUE(WaitFor([&] { return mail.Received().size() == 1; }, 60000));
    const qint64 mailed = clock.elapsed();

    qint64 delay = 0, gap = 0;
    WatchOnlineFile(4000, &delay, &gap);
    EXPECT_LE(gap, 1000);

    const CapturedWarnings warnings;
    const qint64 took = Close(warnings);
    // The step waiting on the server was cut short at the close's limit.
    EXPECT_EQ(warnings.With(QStringLiteral("tasks of the database lane were dropped")).size(), 1) << warnings.All().toStdString();
    EXPECT_TRUE(warnings.With(QStringLiteral("mail lane")).isEmpty()) << warnings.All().toStdString();
    std::printf("[ measured ] mail sent in %lld ms; online rows written within %lld ms, gap %lld ms; close with the database "
                "stalled %lld ms\n",
                static_cast<long long>(mailed), static_cast<long long>(delay), static_cast<long long>(gap),
                static_cast<long long>(took));
}

} // namespace
} // namespace zorva::test

// A frame started again in the same process after a close that dropped the lanes' work: a mail
// server (aiosmtpd) that takes a message and never answers holds the mail lane, and a server that
// takes the database connection and never speaks holds the database lane, with more mail and
// events queued behind them. The next frame must send its mail and record its events.

#include "FrameFixture.h"
#include "Warnings.h"

#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"
#include "peers/SmtpPeer.h"
#include "platform/DateTimeValue.h"
#include "platform/IoWorker.h"
#include "platform/SqlConnection.h"
#include "project/Main.h"
#include "recording/DatabaseCheck.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/Notification.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorva::test {
namespace {

class FrameAfterACloseThreaded : public MariaDbSuiteOn<FrameTest> {
protected:
    ~FrameAfterACloseThreaded() override
    {
        StopProgram();
        DatabaseLane().WaitIdle(std::chrono::seconds(60));
    }

    // The one project "Hala": mail to `mail`, the own database tables at `database`.
    static void WriteHala(const SmtpPeer &mail, const QString &database)
    {
        WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&](ProjectRecord &r) {
            MailToLoopback(r, mail.port(), mail.options().user, mail.options().password);
            r.option_db_enable = 1;
            r.option_db_type = 0;
            CopyStringToWideBuffer(r.option_db_user, MariaDbPeer::user());
            CopyStringToWideBuffer(r.option_db_pass, MariaDbPeer::password());
            CopyStringToWideBuffer(r.option_db_adr, database);
            CopyStringToWideBuffer(r.option_db_name, MariaDbPeer::database());
        });
    }

    int EventRows(uint32_t code)
    {
        SqlConnection reader;
        EXPECT_TRUE(reader.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                   MariaDbPeer::database()))
            << reader.ErrorText().toStdString();
        SqlResult result;
        if (!reader.Query(QStringLiteral("SELECT ID FROM ZORVA_EVENTS WHERE DESCRIPTION = ?"), {int(code)}, &result))
            return -1;
        return int(result.rows.size());
    }
};

TEST_F(FrameAfterACloseThreaded, SendsMailAndRecordsEventsAgain)
{
    SmtpPeer stalled;
    SmtpPeerOptions stalling;
    stalling.stallAfterData = true;
    ASSERT_TRUE(stalled.Start(stalling)) << stalled.errorText().toStdString();
    SilentListener silent;
    ASSERT_TRUE(silent.Start());
    WriteHala(stalled, QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Hala"));

    // A mail held by the server and one behind it; an event batch held by the silent server (for
    // its connect timeout) and one behind it.
    SendEmailNotification(false, {QStringLiteral("pierwsze")});
    SendEmailNotification(false, {QStringLiteral("drugie")});
    ASSERT_TRUE(WaitFor([&] { return stalled.Stalled() >= 1; }, 15000));
    WriteEventToDatabase(NowDateTimeValue(), -1, -1, ProgramEventKind, ProgramFailed);
    ASSERT_TRUE(WaitFor([] { return DatabaseLane().Queued() == 0; }, 15000));
    WriteEventToDatabase(NowDateTimeValue(), -1, -1, ProgramEventKind, ProgramFailed);
    ASSERT_EQ(DatabaseLane().Queued(), 1u);
    {
        const CapturedWarnings warnings;
        m_dialogs.Answer(DialogResult::Yes);
        ASSERT_TRUE(FMain->close());
        EXPECT_EQ(warnings.With(QStringLiteral("tasks of the mail lane were dropped")).size(), 1)
            << warnings.All().toStdString();
        EXPECT_EQ(warnings.With(QStringLiteral("tasks of the database lane were dropped")).size(), 1)
            << warnings.All().toStdString();
    }
    StopProgram();

    SmtpPeer mail;
    ASSERT_TRUE(mail.Start()) << mail.errorText().toStdString();
    WriteHala(mail, Server().host());
    ASSERT_TRUE(StartProgram());
    std::optional<bool> checked;
    ASSERT_TRUE(PostDatabaseCheck(std::make_shared<const ProjectRecord>(Project), {},
                                  [&checked](bool ok) { checked = ok; }));
    ASSERT_TRUE(WaitFor([&checked] { return checked.has_value(); }, 60000));
    ASSERT_TRUE(*checked);

    WriteEventToDatabase(NowDateTimeValue(), -1, -1, ProgramEventKind, ReportGenerated);
    EXPECT_TRUE(WaitFor([&] { return EventRows(ReportGenerated) == 1; }, 20000));

    MailQueue.Append(QStringLiteral("trzecie"));
    FMain->Dispatcher.RaiseFifteenSecondFlag();
    EXPECT_TRUE(WaitFor([&] { return mail.Received().size() == 1; }, 20000));
    EXPECT_TRUE(stalled.Received().isEmpty());
}

} // namespace
} // namespace zorva::test

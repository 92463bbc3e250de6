// The alarm e-mail against a real SMTP server (aiosmtpd): what arrives, byte for byte, the log-in
// choices, STARTTLS, headers that no setting can break, a server that never answers; the test
// e-mail of the options dialog; external programs started for real.

#include "Lanes.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"
#include "Warnings.h"

#include "peers/LoopbackPorts.h"
#include "peers/SmtpPeer.h"
#include "platform/HostLookup.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/Notification.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <unistd.h>

#include <vector>

namespace zorva::test {
namespace {

// Sends alarm mails to an SMTP peer and starts small scripts as external programs, then checks
// what arrived and what was logged. A mail test starts the peer, copies its address and log-in
// into the global Project, sends, and pumps the main loop until the outcome reaches
// OutcomeRecorder; only then does it read what the peer received. The program tests go the same
// way through RunExternalProgram and also watch the event sink and the error bit. Project, the
// mail lane and the sinks outlive a test, so both fixtures put them back in TearDown.
const QString SentText = QStringLiteral("Wysłano e-mail - zakończono powodzeniem");
const QString FailedText = QStringLiteral("Próba wysłania e-mail - zakończono błędem");
// Logged ahead of the outcome when a log-in goes over an unencrypted connection; a second mail to
// the same server does not repeat it.
const QString NoTlsText =
    QStringLiteral("E-mail: logowanie do serwera SMTP bez szyfrowania - serwer nie oferuje STARTTLS");

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Kotłownia"));
        SetMailTrustedCertificates(QString());
    }
    void TearDown() override
    {
        // The lanes come first, then the main loop: a mail's outcome is handled on the main
        // thread, so MailSendRunning can stay true after the lanes are idle until events are
        // pumped. A send still under way must not run into the next test's project.
        EXPECT_TRUE(test::WaitLanesIdle(std::chrono::seconds(60)));
        PumpUntil([] { return !MailSendRunning(); }, 5000);
        // The mail lane's thread ends, and with it what the TLS library keeps for it.
        MailLane().Stop(std::chrono::seconds(5));
        // The lane is shared by the whole process, so it has to run again before the next test
        // queues anything.
        MailLane().Start();
        // A test may have made the peer's certificate trusted, and that setting would otherwise
        // carry over into the tests that expect it not to be.
        SetMailTrustedCertificates(QString());
        NewProject();
    }

    void StartPeer(const SmtpPeerOptions &options = {})
    {
        // A failed start ends only this helper, so the test body still runs on after the reported
        // failure.
        ASSERT_TRUE(m_peer.Start(options)) << m_peer.errorText().toStdString();
    }
    // The project's settings for the peer, with its user and password.
    void UsePeer(uint32_t auth = 1) { UsePeer(m_peer, auth); }
    // Copies the user and password that the peer itself expects, so a test that wants a refused
    // log-in changes Project after this call. The recipients are two, split by a semicolon and one
    // of them with a display name, and must reach the server as two plain addresses.
    void UsePeer(const SmtpPeer &peer, uint32_t auth)
    {
        CopyStringToWideBuffer(Project.edit_rec, QStringLiteral("Dyspozytor <dyspozytor@zorva.example>; serwis@zorva.example"));
        CopyStringToWideBuffer(Project.edit_subject, QStringLiteral("Awaria kotła"));
        CopyStringToWideBuffer(Project.edit_sender, QStringLiteral("Stacja Łódź"));
        CopyStringToWideBuffer(Project.edit_email, QStringLiteral("alarm@zorva.example"));
        CopyStringToWideBuffer(Project.edit_smtp, QStringLiteral("127.0.0.1"));
        CopyStringToWideBuffer(Project.edit_user, peer.options().user);
        CopyStringToWideBuffer(Project.edit_pass, peer.options().password);
        Project.combo_auth = auth;
        // Only the low 16 bits are the port.
        Project.edit_port = 0x10000u + peer.port();
    }
    // Sends and waits for the outcome on the main thread.
    void Send(bool test, const QStringList &lines, int milliseconds = 30000)
    {
        // Counted before the send, so that the outcome of an earlier mail in the same test cannot
        // end the wait.
        const size_t before = m_outcomes.database.size();
        SendEmailNotification(test, lines);
        ASSERT_TRUE(PumpUntil([&] { return m_outcomes.database.size() > before; }, milliseconds));
        EXPECT_FALSE(MailSendRunning());
    }

    SmtpPeer m_peer;
    OutcomeRecorder m_outcomes;
};

// The +2 keeps the line end of the last header and drops the blank line. Splitting at the line
// feed leaves the carriage return on each piece, which is why the expected headers end in one; the
// last piece is empty.
QList<QByteArray> HeaderLines(const QByteArray &raw)
{
    return raw.left(raw.indexOf("\r\n\r\n") + 2).split('\n');
}

// Skips the last header's line end and the blank line, four bytes in all. The text is still
// quoted-printable here.
QByteArray Body(const QByteArray &raw)
{
    return raw.mid(raw.indexOf("\r\n\r\n") + 4);
}

// The body as a mail reader decodes it, with its line ends as "\n".
QString ReadBody(const ReceivedMail &mail)
{
    return QString(mail.body).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The minor number is padded to two digits and the third part is fixed: major 3 and minor 7 give
// 3.07.11.
QString VersionText()
{
    return QStringLiteral("%1.%2.11").arg(ZORVA_VERSION_MAJOR).arg(ZORVA_VERSION_MINOR, 2, 10, QLatin1Char('0'));
}

TEST_F(MailTest, QueuedLinesArriveByteForByteInIso88592)
{
    StartPeer();
    UsePeer();
    const QStringList lines = {QStringLiteral("09.01.2024 @ 14:37:09 Kocioł Ciśnienie Alarm 2"),
                               QStringLiteral("09.01.2024 @ 14:37:10 Pompa - Komunikacja"),
                               QStringLiteral("09.01.2024 @ 14:37:11 Program - Zapis")};
    Send(false, lines);
    ASSERT_EQ(m_peer.Received().size(), 1);
    const ReceivedMail mail = m_peer.Received().front();

    EXPECT_EQ(mail.mailFrom, QStringLiteral("alarm@zorva.example"));
    EXPECT_EQ(mail.recipients, QStringList({QStringLiteral("dyspozytor@zorva.example"), QStringLiteral("serwis@zorva.example")}));
    EXPECT_EQ(mail.login, QStringLiteral("alarm"));
    // Encoded headers write a blank as an underscore and a colon as =3A, so the prefix before the
    // subject and the sender's name reads ZORVA_=3A=3A_. The list is searched line by line, so
    // neither the order of the headers nor the ones that vary, such as the date, matter here.
    const QList<QByteArray> headers = HeaderLines(mail.raw);
    for (const char *line : {"From: =?ISO-8859-2?Q?ZORVA_=3A=3A_Stacja_=A3=F3d=BC?= <alarm@zorva.example>\r",
                             "To: Dyspozytor <dyspozytor@zorva.example>, serwis@zorva.example\r",
                             "Subject: =?ISO-8859-2?Q?ZORVA_=3A=3A_Awaria_kot=B3a?=\r", "MIME-Version: 1.0\r",
                             "Content-Type: text/plain; charset=ISO-8859-2\r",
                             "Content-Transfer-Encoding: quoted-printable\r"})
        EXPECT_TRUE(headers.contains(QByteArray(line))) << line << "\n" << mail.raw.toStdString();

    const QList<QByteArray> body = Body(mail.raw).split('\n');
    // Two lines of date and time, five about the program, project and computer, a blank one, the
    // heading, three events, and the empty piece after the last line end: 2 + 5 + 1 + 1 + 3 + 1 =
    // 13.
    ASSERT_EQ(body.size(), 13) << mail.raw.toStdString();
    // Date and time differ from run to run, so only their shape is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Data: \\d\\d\\.\\d\\d\\.\\d{4}\r$")).match(QString::fromLatin1(body[0])).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Godzina: \\d\\d:\\d\\d:\\d\\d\r$")).match(QString::fromLatin1(body[1])).hasMatch());
    // Looked up here as well, so that the expected lines hold on whatever machine runs the test.
    const HostIdentity host = LookUpOwnHost();
    const QList<QByteArray> rest = {
        "Oprogramowanie: ZORVA\r",
        "Wersja: " + VersionText().toLatin1() + '\r',
        "Projekt: Kot=B3ownia\r",
        "Komputer: " + host.name.toLatin1() + '\r',
        "Adres IP: " + host.address.toLatin1() + '\r',
        "\r",
        "Zdarzenia:\r",
        "+ 09.01.2024 @ 14:37:09 Kocio=B3 Ci=B6nienie Alarm 2\r",
        "+ 09.01.2024 @ 14:37:10 Pompa - Komunikacja\r",
        "+ 09.01.2024 @ 14:37:11 Program - Zapis\r",
        "",
    };
    EXPECT_EQ(body.mid(2), rest);

    // A mail reader's view of the same bytes.
    EXPECT_EQ(mail.charset, QStringLiteral("iso-8859-2"));
    EXPECT_EQ(mail.subject, QStringLiteral("ZORVA :: Awaria kotła"));
    ASSERT_EQ(mail.from.size(), 1);
    EXPECT_EQ(mail.from.front().name, QStringLiteral("ZORVA :: Stacja Łódź"));
    EXPECT_TRUE(ReadBody(mail).contains(QStringLiteral("\n\nZdarzenia:\n+ 09.01.2024 @ 14:37:09 Kocioł Ciśnienie Alarm 2\n")));
    EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u',').toStdString();

    // The log-in went in the clear: said once, with the outcome.
    EXPECT_EQ(m_outcomes.programEvents, QStringList({NoTlsText, SentText}));
    // A mail's row has -1 where the row of an external program has its setting.
    EXPECT_EQ(m_outcomes.database, (std::vector<OutcomeRecorder::DatabaseRow>{{-1, MailSent}}));
    // The second mail goes to the same server, so only its outcome is added.
    Send(false, {QStringLiteral("druga")});
    EXPECT_EQ(m_outcomes.programEvents, QStringList({NoTlsText, SentText, SentText}));
}

TEST_F(MailTest, TestAlarmMailHasItsSubjectAndOnlyItsLine)
{
    StartPeer();
    UsePeer();
    // Stands for an alarm line that waits for the next ordinary mail; the test alarm must not take
    // it along.
    MailQueue.Append(QStringLiteral("czeka w kolejce"));
    Send(true, {QStringLiteral("09.01.2024 @ 08:30:00 Program - Alarm testowy 3 (08:30:00)")});
    // The queue is global and is emptied before the first assertion that could end the test early.
    MailQueue.Clear();
    ASSERT_EQ(m_peer.Received().size(), 1);
    const ReceivedMail mail = m_peer.Received().front();
    // The test flag replaces the project's own subject, which UsePeer has set to another text.
    EXPECT_EQ(mail.subject, QStringLiteral("ZORVA :: Alarm testowy"));
    EXPECT_TRUE(ReadBody(mail).endsWith(QStringLiteral("\nZdarzenia:\n+ 09.01.2024 @ 08:30:00 Program - Alarm testowy 3 (08:30:00)\n")))
        << mail.body.toStdString();
    EXPECT_FALSE(ReadBody(mail).contains(QStringLiteral("czeka")));
}

TEST_F(MailTest, AuthenticationChoices)
{
    struct Case {
        const char *name;
        uint32_t auth;
        SmtpPeerOptions peer;
        bool sent;
        QString mechanism; // of the log-in, empty for none
    };
    SmtpPeerOptions required;
    required.requireAuth = true;
    SmtpPeerOptions cram;
    cram.cramMd5 = true;
    cram.requireAuth = true;
    // The second field goes into combo_auth: 0 sends no log-in, 1 uses user name and password, 2
    // leaves the mechanism to SASL. The value 7 acts like 0, so its server is one that accepts
    // mail without a log-in.
    const Case cases[] = {
        {"none with a server that wants a log-in", 0, required, false, QString()},
        {"user name and password", 1, required, true, QStringLiteral("PLAIN")},
        {"SASL takes the strongest offered", 2, cram, true, QStringLiteral("CRAM-MD5")},
        {"an unknown choice is none", 7, {}, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case, since its demands are fixed when it starts.
        SmtpPeer peer;
        ASSERT_TRUE(peer.Start(c.peer)) << peer.errorText().toStdString();
        UsePeer(peer, c.auth);
        Send(false, {QStringLiteral("zdarzenie")});
        // The outcomes pile up over the cases, and the notice about an unencrypted log-in may come
        // before the result, so only the last entry is compared.
        EXPECT_EQ(m_outcomes.programEvents.last(), c.sent ? SentText : FailedText);
        EXPECT_EQ(m_outcomes.database.back().code, c.sent ? MailSent : MailFailed);
        ASSERT_EQ(peer.Received().size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(peer.Received().front().login, c.mechanism.isEmpty() ? QString() : QStringLiteral("alarm"));
            if (!c.mechanism.isEmpty() && c.mechanism != QStringLiteral("PLAIN")) {
                EXPECT_EQ(peer.Received().front().mechanism, c.mechanism);
            }
        }
        // This includes the refused mail: a server that demands a log-in must not be offered one
        // when the setting says none.
        if (c.mechanism.isEmpty()) {
            EXPECT_TRUE(peer.AuthAttempts().isEmpty());
        }
    }
}

TEST_F(MailTest, StartTlsIsUsedWhenOfferedAndNothingIsSaidOfIt)
{
    SmtpPeerOptions options;
    options.tls = true;
    options.requireAuth = true;
    StartPeer(options);
    // Has to come after the start, which provides the certificate, and before the send. Without it
    // the mail would still go, but with the warning that the next test expects.
    SetMailTrustedCertificates(m_peer.certificateFile());
    UsePeer();
    Send(false, {QStringLiteral("zdarzenie")});
    ASSERT_EQ(m_peer.Received().size(), 1);
    EXPECT_TRUE(m_peer.Received().front().tls);
    EXPECT_EQ(m_peer.Received().front().login, QStringLiteral("alarm"));
    // The log-in was encrypted, so the notice about a missing STARTTLS must not appear.
    EXPECT_EQ(m_outcomes.programEvents, QStringList{SentText});
}

TEST_F(MailTest, UntrustedCertificateStillGetsTheMailEncryptedWithTheReasonOncePerServerAndAWarningOncePerUser)
{
    SmtpPeerOptions options;
    options.tls = true;
    StartPeer(options); // its self-signed certificate is not among the system's
    UsePeer();
    // Has to exist before the first mail, because the server's reason is given only then.
    const CapturedWarnings warnings;
    Send(false, {QStringLiteral("pierwsze")});
    Send(false, {QStringLiteral("drugie")});
    // Another user of the same server: warned again, the server's reason is not repeated.
    CopyStringToWideBuffer(Project.edit_user, QStringLiteral("serwis"));
    // With choice 0 there is no log-in, so the peer need not know the new user. The user name
    // still decides whether the warning is given again.
    Project.combo_auth = 0;
    Send(false, {QStringLiteral("trzecie")});

    const QList<ReceivedMail> received = m_peer.Received();
    ASSERT_EQ(received.size(), 3);
    for (const ReceivedMail &mail : received)
        EXPECT_TRUE(mail.tls);
    EXPECT_EQ(received[0].login, QStringLiteral("alarm"));
    const QString untrusted = QStringLiteral(
        "E-mail: certyfikat serwera SMTP nie jest zaufany - wysłano przez połączenie szyfrowane bez weryfikacji serwera");
    // The first mail warns and is sent, the second is only sent, and the third, under another
    // user, warns again: three outcomes and two warnings.
    EXPECT_EQ(m_outcomes.programEvents, QStringList({untrusted, SentText, SentText, untrusted, SentText}));
    const QStringList reasons = warnings.With(QStringLiteral("certificate of the SMTP server 127.0.0.1:%1").arg(m_peer.port()));
    ASSERT_EQ(reasons.size(), 1) << warnings.All().toStdString();
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("self-signed"))) << reasons[0].toStdString();
}

TEST_F(MailTest, WrongPasswordIsAFailedMailThatNamesNoPassword)
{
    StartPeer();
    UsePeer();
    // Changed after UsePeer, which has just copied the right password.
    CopyStringToWideBuffer(Project.edit_pass, QStringLiteral("złe-hasło-77"));
    Send(false, {QStringLiteral("zdarzenie")});
    EXPECT_TRUE(m_peer.Received().isEmpty());
    // An attempt must have been made; otherwise a connection that failed earlier would look the
    // same as a refused password.
    ASSERT_FALSE(m_peer.AuthAttempts().isEmpty());
    EXPECT_FALSE(m_peer.AuthAttempts().front().success);
    EXPECT_EQ(m_outcomes.programEvents.last(), FailedText);
    EXPECT_EQ(m_outcomes.database, (std::vector<OutcomeRecorder::DatabaseRow>{{-1, MailFailed}}));
    // Every entry is searched, not just the outcome, for a part of the password that was used.
    for (const QString &event : m_outcomes.programEvents)
        EXPECT_FALSE(event.contains(QStringLiteral("hasło")));
}

TEST_F(MailTest, NoSettingPutsALineBreakIntoTheHeaders)
{
    StartPeer();
    struct Case {
        const char *name;
        QString subject, senderName, senderAddress, recipients;
        bool sent;
        QString readSubject, readSender;
    };
    const QString to = QStringLiteral("serwis@zorva.example");
    const QString from = QStringLiteral("alarm@zorva.example");
    // In free text a line break becomes a single blank and the mail goes out: "Awaria", CR, LF,
    // "Bcc:" is read back as "Awaria Bcc:". In an address the same break makes the whole mail
    // fail.
    const Case cases[] = {
        {"subject", QStringLiteral("Awaria\r\nBcc: intruz@zorva.example"), QStringLiteral("Stacja"), from, to, true,
         QStringLiteral("ZORVA :: Awaria Bcc: intruz@zorva.example"), QStringLiteral("ZORVA :: Stacja")},
        {"sender name", QStringLiteral("Awaria"), QStringLiteral("Stacja\nX-Wstawiony: 1"), from, to, true,
         QStringLiteral("ZORVA :: Awaria"), QStringLiteral("ZORVA :: Stacja X-Wstawiony: 1")},
        {"recipients", QStringLiteral("Awaria"), QStringLiteral("Stacja"), from,
         to + QStringLiteral("\r\nRCPT TO:<intruz@zorva.example>"), false, {}, {}},
        {"sender address", QStringLiteral("Awaria"), QStringLiteral("Stacja"),
         from + QStringLiteral("\r\nRCPT TO:<intruz@zorva.example>"), to, false, {}, {}},
    };
    // The complete list is compared in order, so a header made out of a setting would show up as
    // an extra name.
    const QStringList headerNames = {"Date", "From", "To", "Subject", "Message-ID", "MIME-Version", "Content-Type",
                                     "Content-Transfer-Encoding"};
    // The peer serves all the cases. This counts the mails it has accepted so far: a refused case
    // must leave the number as it is, and a sent mail is found at this index.
    qsizetype received = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts all the settings back first, so that each case differs from a working mail only in
        // its own field.
        UsePeer();
        CopyStringToWideBuffer(Project.edit_subject, c.subject);
        CopyStringToWideBuffer(Project.edit_sender, c.senderName);
        CopyStringToWideBuffer(Project.edit_email, c.senderAddress);
        CopyStringToWideBuffer(Project.edit_rec, c.recipients);
        Send(false, {QStringLiteral("zdarzenie")});
        EXPECT_EQ(m_outcomes.programEvents.last(), c.sent ? SentText : FailedText);
        ASSERT_EQ(m_peer.Received().size(), received + (c.sent ? 1 : 0));
        if (!c.sent)
            continue;
        const ReceivedMail mail = m_peer.Received()[received++];
        EXPECT_EQ(mail.headerNames, headerNames);
        EXPECT_EQ(mail.recipients, QStringList{to});
        EXPECT_EQ(mail.subject, c.readSubject);
        ASSERT_EQ(mail.from.size(), 1);
        EXPECT_EQ(mail.from.front().name, c.readSender);
    }
}

TEST_F(MailTest, ServerThatNeverAnswersCostsNeitherTheWindowNorTheQueue)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Start());
    StartPeer();
    UsePeer();
    // Replaces the port that UsePeer has set; the started peer only lends its user and password
    // here.
    Project.edit_port = silent.port();

    int ticks = 0;
    QTimer timer;
    // The ticks are delivered by the main thread's event loop, so a blocked main thread would show
    // as missing ticks.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    SendEmailNotification(false, {QStringLiteral("zdarzenie")});
    // It only queues: a send that waited on the silent server would take its 10 s for the greeting.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(MailSendRunning());
    ASSERT_TRUE(PumpUntil([&] { return !m_outcomes.database.empty(); }, 45000));
    // The event loop ran all the while.
    EXPECT_GT(ticks, clock.elapsed() / 100 / 2);
    EXPECT_FALSE(MailSendRunning());
    EXPECT_EQ(m_outcomes.programEvents, QStringList{FailedText});
    EXPECT_EQ(m_outcomes.database.back().code, MailFailed);
}

TEST_F(MailTest, TestMailUsesTheDialogsCopyAndLogsNothing)
{
    StartPeer();
    UsePeer();
    // A copy taken while Project still points at the peer.
    MailSettings settings = MailSettingsOf(Project);
    // The live project points nowhere; the dialog's copy is what counts.
    CopyStringToWideBuffer(Project.edit_smtp, QString());
    settings.subject = QStringLiteral("Próba");

    std::vector<bool> results;
    bool onMainThread = false;
    // The callback writes to local variables of this test, so the test must not return before it
    // has run.
    SendTestEmail(settings, [&](bool sent) {
        onMainThread = IsMainThread();
        results.push_back(sent);
    });
    // Changed after the call: the first mail must still go with the password it was given, while
    // the second call below takes this one and is refused.
    settings.password = QStringLiteral("zmienione po wysłaniu");
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }, 30000));
    EXPECT_TRUE(results.front());
    EXPECT_TRUE(onMainThread);
    ASSERT_EQ(m_peer.Received().size(), 1);
    EXPECT_EQ(m_peer.Received().front().subject, QStringLiteral("ZORVA :: Próba"));
    EXPECT_TRUE(ReadBody(m_peer.Received().front()).endsWith(QStringLiteral("\nZdarzenia:\n+ wiadomość testowa\n")));
    EXPECT_TRUE(ReadBody(m_peer.Received().front()).contains(QStringLiteral("Projekt: Kotłownia\n")));

    // A refused log-in: false, and still nothing logged.
    SendTestEmail(settings, [&](bool sent) { results.push_back(sent); });
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }, 30000));
    EXPECT_FALSE(results.back());
    EXPECT_TRUE(m_outcomes.programEvents.isEmpty());
    EXPECT_TRUE(m_outcomes.database.empty());
}

// External programs, started for real from a work folder of the test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        // The error bits are global, so one left by an earlier test would spoil the checks for
        // this one.
        ClearProgramError(ErrProgram);
        SetEventSink([this](const EventRecord &event) { m_events.push_back(event); });
        SetAlarmRedraws({{}, [this] { ++m_indicatorRedraws; }});
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture and must be gone before it is destroyed.
        SetEventSink({});
        SetAlarmRedraws({});
        ClearProgramError(ErrProgram);
        NewProject();
    }
    // Makes the folders ID0 to ID9 without any program in them, so a start fails until
    // InstallScript has put a file in place.
    void UseProject(const QString &name)
    {
        CopyStringToWideBuffer(Project.ProjectName, name);
        for (int id = 0; id < 10; ++id)
            ASSERT_TRUE(QDir().mkpath(ProjectFolderPath(name) + QStringLiteral("/Programs/ID") + QString::number(id)));
    }
    // A script in place of program ID id; it writes its own name and argument count beside itself.
    QString InstallScript(const QString &name, uint32_t id)
    {
        QString path = ExternalProgramPath(name, id);
        path.chop(4); // the file without ".exe" is what is started here
        // The output is written under another name and renamed when complete, so whoever sees
        // ran.txt can read all of it.
        WriteWholeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" > \"$(dirname \"$0\")/ran.part\"\n"
                             "mv \"$(dirname \"$0\")/ran.part\" \"$(dirname \"$0\")/ran.txt\"\n");
        // The file is started directly, so its owner needs the right to execute it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Waits for the outcome of the start, not for the end of the program. The setting is one
    // higher than the program's ID.
    void Run(uint32_t setting)
    {
        const size_t before = m_outcomes.database.size();
        RunExternalProgram(setting);
        ASSERT_TRUE(PumpUntil([&] { return m_outcomes.database.size() > before; }, 10000));
    }

    ScopedWorkFolder m_folder;
    OutcomeRecorder m_outcomes;
    std::vector<EventRecord> m_events;
    int m_indicatorRedraws = 0;
};

// Children of this process that ended and were never waited for.
int ZombieChildren()
{
    int zombies = 0;
    // A folder whose stat file does not open is skipped, which also covers a process that ends
    // during the loop.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in brackets and may itself hold blanks or brackets, so the split
        // begins after the last closing one: "12 (a b) Z 7" gives the state Z first and the parent
        // 7 second.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() == getpid())
            ++zombies;
    }
    return zombies;
}

TEST_F(ProgramTest, ProgramStartsByItsWholePathWithoutAShell)
{
    // Blanks, quotes and what a shell would run.
    const QString name = QStringLiteral("Kot \"A\" 'b' $(touch pwned);x");
    // The project name is part of the program's path, so these characters end up in what is
    // started.
    UseProject(name);
    const QString script = InstallScript(name, 2);
    // Set beforehand, so that the check below can see a successful start clear it.
    SetProgramError(ErrProgram);

    Run(3);
    const QString ran = QFileInfo(script).dir().filePath(QStringLiteral("ran.txt"));
    // The outcome only says that the script was started; its file may appear later.
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(ran); }, 10000));
    EXPECT_EQ(ReadWholeFile(ran), (QFileInfo(script).absoluteFilePath() + QStringLiteral("\n0\n")).toUtf8());
    // The work folder and the current folder are both checked, since a shell would have created
    // the file relative to wherever it ran.
    EXPECT_FALSE(QFileInfo::exists(m_folder.file(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    EXPECT_EQ(m_outcomes.programEvents,
              QStringList{QStringLiteral("Uruchomienie programu zewnętrznego #ID :: 2 - zakończono powodzeniem")});
    EXPECT_EQ(m_outcomes.database, (std::vector<OutcomeRecorder::DatabaseRow>{{3, ProgramStarted}}));
    EXPECT_EQ(ProgramErrorFlags.load() & ErrProgram, 0u);
    EXPECT_GE(m_indicatorRedraws, 1);
    EXPECT_TRUE(m_events.empty());
    // The program is not waited for, and nothing of it is left unreaped.
    EXPECT_TRUE(PumpUntil([] { return ZombieChildren() == 0; }, 3000));
}

TEST_F(ProgramTest, MissingProgramIsReportedThreeWaysUntilALaterStartSucceeds)
{
    const QString name = QStringLiteral("Kotłownia");
    UseProject(name);
    // The folder ID2 exists but holds no program.
    Run(3);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events.front().Text, QStringLiteral("Program zewnętrzny: błąd uruchomienia programu #ID :: 2"));
    EXPECT_EQ(m_events.front().DeviceName, QStringLiteral("Program"));
    EXPECT_NE(ProgramErrorFlags.load() & ErrProgram, 0u);
    EXPECT_GE(m_indicatorRedraws, 1);
    EXPECT_EQ(m_outcomes.programEvents,
              QStringList{QStringLiteral("Uruchomienie programu zewnętrznego #ID :: 2 - zakończono błędem")});
    // The row keeps the setting, 3, whereas the texts name the ID, 2.
    EXPECT_EQ(m_outcomes.database, (std::vector<OutcomeRecorder::DatabaseRow>{{3, ProgramFailed}}));

    // Another program's start clears the bit.
    InstallScript(name, 0);
    // Setting 1 is program ID 0, the one just installed; ID 2 is still missing.
    Run(1);
    EXPECT_EQ(ProgramErrorFlags.load() & ErrProgram, 0u);
    EXPECT_EQ(m_outcomes.database.back(), (OutcomeRecorder::DatabaseRow{1, ProgramStarted}));
}

TEST_F(ProgramTest, SettingZeroStartsAndLogsNothing)
{
    UseProject(QStringLiteral("Kotłownia"));
    RunExternalProgram(0);
    // With nothing started there is no outcome to wait for. The empty lists below prove something
    // only after the lane had nothing queued, went idle, and the events posted to the main thread
    // were handled, in that order.
    EXPECT_EQ(MailLane().Queued(), 0u);
    ASSERT_TRUE(MailLane().WaitIdle(std::chrono::seconds(5)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_outcomes.programEvents.isEmpty());
    EXPECT_TRUE(m_outcomes.database.empty());
    EXPECT_TRUE(m_events.empty());
}

} // namespace
} // namespace zorva::test

/*
 * Sends mail over loopback from SmtpClient to an SmtpPeer and compares what the client reports
 * with what the peer recorded. Most tests go through a fixture that starts the peer, derives the
 * settings from it and takes the envelope from the message itself. The peer keeps its messages and
 * log-in attempts for the whole test, so loops look at the last entry and totals are checked at
 * the end. The later tests do without the fixture: they stop a stalled exchange from another
 * thread, share one client between threads, and time servers that are dead or cannot be reached.
 */
#include "platform/IoWorker.h"
#include "platform/MailMessage.h"
#include "platform/SmtpClient.h"

#include "MailSamples.h"

#include "peers/LoopbackPorts.h"
#include "peers/SmtpPeer.h"

#include <gtest/gtest.h>

#include <QSysInfo>

#include <chrono>
#include <thread>
#include <vector>

namespace zorva {
namespace {

using test::Built;
using test::kPolishLetters;
using test::PolishSample;
using test::SmtpPeer;
using test::SmtpPeerOptions;
using Clock = std::chrono::steady_clock;

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kEhloName = QStringLiteral("stacja.zorva.example");

// Keeps the order and any duplicates, so the result can be compared directly with the recipients
// the peer saw.
QStringList Addresses(const QList<MailAddress> &mailboxes)
{
    QStringList addresses;
    for (const MailAddress &mailbox : mailboxes)
        addresses.append(mailbox.address);
    return addresses;
}

// Mail travels with CRLF line ends while the samples are written with LF, so received bodies pass
// through here before a comparison. The text is taken by value because replace() changes it in
// place.
QString Unix(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The peer's address with its user's log-in.
SmtpSettings PeerSettings(const SmtpPeer &peer, SmtpAuth auth)
{
    // The port and log-in are read from the peer at this moment, so each caller starts its peer
    // first.
    SmtpSettings settings;
    settings.host = kLoopback;
    settings.port = peer.port();
    settings.auth = auth;
    settings.user = peer.options().user;
    settings.password = peer.options().password;
    return settings;
}

class SmtpClientTest : public ::testing::Test {
protected:
    // With no options given, the peer talks without TLS. The function returns nothing because
    // ASSERT_TRUE leaves it with a bare return.
    void StartPeer(const SmtpPeerOptions &options = {})
    {
        ASSERT_TRUE(m_peer.Start(options)) << m_peer.errorText().toStdString();
    }

    SmtpSettings Settings(SmtpAuth auth = SmtpAuth::Password) const
    {
        SmtpSettings settings = PeerSettings(m_peer, auth);
        // A fixed name, so that the greeting the peer records does not depend on the machine
        // running the test.
        settings.ehloName = kEhloName;
        // Both limits are far above what loopback needs; they only keep a hanging exchange from
        // blocking the test run.
        settings.connectTimeoutMs = 5000;
        settings.transferTimeoutMs = 20000;
        return settings;
    }

    // Makes a new client for each call. The envelope comes from the message's own From and To,
    // which lets the tests compare the peer's recipients with message.to.
    SmtpResult Send(const SmtpSettings &settings, const MailMessage &message)
    {
        return SmtpClient(settings).Send(message.from.address, Addresses(message.to), Built(message));
    }

    // GoogleTest builds a new fixture for each test, so the peer's counts begin at zero every
    // time.
    SmtpPeer m_peer;
};

TEST_F(SmtpClientTest, PolishMessageArrivesByteForByteAndReadsBack)
{
    StartPeer();
    const MailMessage message = PolishSample();
    const SmtpResult result = Send(Settings(), message);
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    // A server without TLS still gets the mail, log-in included; the result has to say so, which
    // is what loginWithoutTls is for.
    EXPECT_FALSE(result.encrypted);
    EXPECT_TRUE(result.loginWithoutTls);

    const QList<test::ReceivedMail> received = m_peer.Received();
    ASSERT_EQ(received.size(), 1);
    const test::ReceivedMail &mail = received[0];
    // The checks go from the outside in: first the exact bytes, then the envelope given in SMTP
    // commands, then the headers and body as the peer parsed them.
    EXPECT_EQ(mail.raw, Built(message));
    EXPECT_EQ(mail.mailFrom, QStringLiteral("alarm@zorva.example"));
    EXPECT_EQ(mail.recipients, Addresses(message.to));
    EXPECT_EQ(mail.ehloName, kEhloName);
    EXPECT_EQ(mail.login, m_peer.options().user);
    EXPECT_FALSE(mail.tls);

    // As a mail reader sees it.
    EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u',').toStdString();
    EXPECT_EQ(mail.subject, message.subject);
    ASSERT_EQ(mail.from.size(), 1);
    EXPECT_EQ(mail.from[0].name, message.from.name);
    EXPECT_EQ(mail.from[0].address, message.from.address);
    ASSERT_EQ(mail.to.size(), 2);
    // The sample's first recipient has an address but no display name, and none may be made up on
    // the way.
    EXPECT_EQ(mail.to[0].name, QString());
    EXPECT_EQ(mail.to[1].name, message.to[1].name);
    EXPECT_EQ(mail.to[1].address, message.to[1].address);
    EXPECT_EQ(mail.messageId, QStringLiteral("<1.2@zorva.example>"));
    EXPECT_EQ(mail.date, QStringLiteral("Wed, 04 Mar 2026 14:05:09 +0100"));
    EXPECT_EQ(mail.contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(mail.charset, QStringLiteral("iso-8859-2"));
    EXPECT_EQ(mail.transferEncoding, QStringLiteral("quoted-printable"));
    EXPECT_EQ(Unix(mail.body), message.body);
    // One escape for each letter. UTF-8 would need two, for example =C4=85 for "ą", so this also
    // catches a body encoded in a charset other than the declared one.
    EXPECT_TRUE(mail.raw.contains("=B1=E6=EA=B3=F1=F3=B6=BC=BF")); // the letters in ISO-8859-2
}

TEST_F(SmtpClientTest, LongLinesAndHeadersSurviveEncodingAndFolding)
{
    StartPeer();
    MailMessage message = PolishSample();
    // Quotes, commas and colons have a meaning of their own in an address header, so the name
    // comes back whole only if it was quoted or encoded.
    message.from.name = QStringLiteral("ZORVA :: Stacja pomp ścieków \"Południe\" nr 2, ") + kPolishLetters.repeated(4);
    // The ending resembles the marks of an encoded word and must be read back as ordinary text.
    message.subject = QStringLiteral("Alarm: ") + kPolishLetters.repeated(9) + QStringLiteral(" =?koniec?=");
    // The first line alone begins with 160 characters, more than the 76 a quoted-printable line
    // may hold, and each "=" in it needs an escape. Spaces and tabs at a line's end could be
    // stripped in transit unless they are encoded.
    message.body = QStringLiteral("a=b ").repeated(40) + kPolishLetters.repeated(30) + QStringLiteral("  \n\tz tabulatorem\t\n");
    // Six more recipients join the sample's two, so the To header needs folding. An unprotected
    // comma in a name would make a reader see two mailboxes instead of one.
    for (int i = 0; i < 6; ++i)
        message.to.append({QStringLiteral("Odbiorca, nr %1").arg(i), QStringLiteral("odbiorca%1@zorva.example").arg(i)});

    const SmtpResult result = Send(Settings(), message);
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    const QList<test::ReceivedMail> received = m_peer.Received();
    ASSERT_EQ(received.size(), 1);
    const test::ReceivedMail &mail = received[0];
    EXPECT_EQ(mail.raw, Built(message));
    EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u',').toStdString();
    EXPECT_EQ(mail.subject, message.subject);
    ASSERT_EQ(mail.from.size(), 1);
    EXPECT_EQ(mail.from[0].name, message.from.name) << mail.from[0].name.toStdString();
    ASSERT_EQ(mail.to.size(), message.to.size());
    // Names and addresses are compared pair by pair, because a wrong fold could shift a name to
    // its neighbour while the count stays right.
    for (qsizetype i = 0; i < message.to.size(); ++i) {
        EXPECT_EQ(mail.to[i].name, message.to[i].name);
        EXPECT_EQ(mail.to[i].address, message.to[i].address);
    }
    EXPECT_EQ(mail.recipients.size(), message.to.size());
    EXPECT_EQ(Unix(mail.body), message.body);
}

// libcurl stuffs a dot before each line that begins with one; the server takes it off again, so
// the bytes arrive as they were sent only when that happened. A lone "." would end the data.
TEST_F(SmtpClientTest, LinesThatBeginWithADotArriveWhole)
{
    StartPeer();
    // A dot alone as the whole body, in the middle, at the very end without a line break, and
    // before other text.
    const QString bodies[] = {
        QStringLiteral("."),
        QStringLiteral(".\n..\n...kropki\nkoniec"),
        QStringLiteral("przed\n.\npo\n."),
        QStringLiteral(".") + kPolishLetters + QStringLiteral("\n.\n"),
    };
    for (const QString &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        MailMessage message = PolishSample();
        message.body = body;
        const SmtpResult result = Send(Settings(), message);
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        const QList<test::ReceivedMail> received = m_peer.Received();
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.last().raw, Built(message));
        // A body without a final line break arrives with one added: "." is read back as ".\n",
        // while ".\n" would stay as it is.
        EXPECT_EQ(Unix(received.last().body), body.endsWith(u'\n') ? body : body + u'\n');
    }
    // One message for each body: none was cut in two at a lone dot.
    EXPECT_EQ(m_peer.Received().size(), std::size(bodies));
}

TEST_F(SmtpClientTest, NoHeaderOrRecipientCanBeSmuggledIn)
{
    StartPeer();
    // Taken literally, the first line break would start a Bcc header and the empty line would end
    // the headers, making "X" the start of the body.
    const QString injected = QStringLiteral("Alarm\r\nBcc: intruz@evil.example\r\n\r\nX");
    const QList<test::HeaderTextField> fields = test::HeaderTextFields();
    for (const test::HeaderTextField &field : fields) {
        SCOPED_TRACE(field.name);
        MailMessage message = PolishSample();
        field.set(message, injected);
        const SmtpResult result = Send(Settings(), message);
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        const test::ReceivedMail mail = m_peer.Received().last();
        // The whole list is compared, order included, so an extra header fails the test whatever
        // its name is.
        EXPECT_EQ(mail.headerNames,
                  QStringList({"Date", "From", "To", "Subject", "Message-ID", "MIME-Version", "Content-Type",
                               "Content-Transfer-Encoding"}));
        // The sample's own two recipients; the address in the injected text must not join them.
        EXPECT_EQ(mail.recipients.size(), 2);
        EXPECT_TRUE(mail.defects.isEmpty()) << mail.defects.join(u',').toStdString();
        EXPECT_EQ(Unix(mail.body), message.body);
    }
    // Each run of line breaks becomes one space, even the double one before "X". The indexes rely
    // on HeaderTextFields() giving the subject first and the sender's name second.
    EXPECT_EQ(m_peer.Received()[0].subject, QStringLiteral("Alarm Bcc: intruz@evil.example X"));
    EXPECT_EQ(m_peer.Received()[1].from[0].name, QStringLiteral("Alarm Bcc: intruz@evil.example X"));

    // Addresses go into the SMTP commands themselves: a bad one stops the mail before any connection.
    const QString bad[] = {
        QStringLiteral("a@x.pl>\r\nRCPT TO:<intruz@evil.example"),
        QStringLiteral("a@x.pl\nDATA"),
        QStringLiteral("<a@x.pl>"),
        QStringLiteral("a@x.pl> SIZE=1"),
        QString(),
    };
    const SmtpClient client(Settings());
    for (const QString &address : bad) {
        SCOPED_TRACE(address.toStdString());
        // The bad address follows a good one, so this shows that one bad recipient refuses the
        // whole mail instead of being left out.
        const SmtpResult asRecipient = client.Send(QStringLiteral("alarm@zorva.example"),
                                                   {QStringLiteral("a@x.pl"), address}, Built(PolishSample()));
        EXPECT_EQ(asRecipient.error, SmtpError::Other);
        // The empty address is refused here too, although SMTP itself knows an empty sender, used
        // for bounce messages.
        const SmtpResult asSender = client.Send(address, {QStringLiteral("a@x.pl")}, Built(PolishSample()));
        EXPECT_EQ(asSender.error, SmtpError::Other);
    }
    // An empty recipient list is refused in the same way as a bad address.
    EXPECT_EQ(client.Send(QStringLiteral("alarm@zorva.example"), {}, Built(PolishSample())).error, SmtpError::Other);
    // Still only the messages and log-ins of the first loop: no refused mail got as far as the
    // peer's log-in.
    EXPECT_EQ(m_peer.Received().size(), fields.size());
    EXPECT_EQ(m_peer.AuthAttempts().size(), fields.size());
}

TEST_F(SmtpClientTest, WrongLogInIsLoginDeniedWithoutThePassword)
{
    StartPeer();
    struct Case {
        const char *name;
        QString user;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", m_peer.options().user, QStringLiteral("Zł3-hasło")},
        {"unknown user", QStringLiteral("intruz"), m_peer.options().password},
    };
    // Both ways of logging in are tried, since they may choose different mechanisms but must
    // report a refusal alike.
    for (SmtpAuth auth : {SmtpAuth::Password, SmtpAuth::Sasl}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (auth == SmtpAuth::Sasl ? " (SASL)" : ""));
            SmtpSettings settings = Settings(auth);
            settings.user = c.user;
            settings.password = c.password;
            const SmtpResult result = Send(settings, PolishSample());
            EXPECT_EQ(result.error, SmtpError::LoginDenied);
            EXPECT_FALSE(result.errorText.isEmpty());
            // Error texts may end up in logs or on screen. In the second case this is the peer's
            // real password, sent with the wrong user.
            EXPECT_FALSE(result.errorText.contains(c.password)) << result.errorText.toStdString();
            // 535 is the SMTP reply for refused credentials; finding it shows that the server's
            // own answer reaches the caller.
            EXPECT_TRUE(result.errorText.contains(QStringLiteral("535"))) << result.errorText.toStdString();
            // Set although the log-in failed, because the credentials had already been offered
            // over an unencrypted connection.
            EXPECT_TRUE(result.loginWithoutTls);
        }
    }
    const QList<test::AuthAttempt> attempts = m_peer.AuthAttempts();
    // Two kinds of log-in times two cases: each mail made exactly one attempt, with no second try
    // after a refusal.
    ASSERT_EQ(attempts.size(), 4);
    for (const test::AuthAttempt &attempt : attempts)
        EXPECT_FALSE(attempt.success);
    EXPECT_TRUE(m_peer.Received().isEmpty());
}

TEST_F(SmtpClientTest, AuthenticationChoicesPickTheirMechanisms)
{
    // CRAM-MD5 is switched on to give Sasl a choice that differs from the PLAIN expected for
    // Password.
    StartPeer({.cramMd5 = true});
    struct Case {
        SmtpAuth auth;
        QString mechanism; // empty: no log-in at all
    };
    // The server offers CRAM-MD5, LOGIN and PLAIN.
    const Case cases[] = {
        {SmtpAuth::None, QString()},
        {SmtpAuth::Password, QStringLiteral("PLAIN")},
        {SmtpAuth::Sasl, QStringLiteral("CRAM-MD5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mechanism.toStdString());
        // The peer's attempts add up over the cases, so each case is measured by its own increase:
        // none for None, one for the others.
        const qsizetype attemptsBefore = m_peer.AuthAttempts().size();
        const SmtpResult result = Send(Settings(c.auth), PolishSample());
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        // CRAM-MD5 counts as a log-in without TLS as well, even though it sends a digest and not
        // the password itself.
        EXPECT_EQ(result.loginWithoutTls, !c.mechanism.isEmpty());
        const test::ReceivedMail mail = m_peer.Received().last();
        EXPECT_EQ(mail.mechanism, c.mechanism);
        EXPECT_EQ(mail.login, c.mechanism.isEmpty() ? QString() : m_peer.options().user);
        EXPECT_EQ(m_peer.AuthAttempts().size(), attemptsBefore + (c.mechanism.isEmpty() ? 0 : 1));
    }
}

TEST_F(SmtpClientTest, ServerThatWantsALogInRefusesMailWithoutOne)
{
    StartPeer({.requireAuth = true});
    const SmtpResult result = Send(Settings(SmtpAuth::None), PolishSample());
    // The kind is Other and not LoginDenied, as no log-in was tried. 530 is the server's reply
    // that authentication is required.
    EXPECT_EQ(result.error, SmtpError::Other);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("530"))) << result.errorText.toStdString();
    EXPECT_FALSE(result.loginWithoutTls);
    EXPECT_TRUE(m_peer.Received().isEmpty());

    // The same peer takes the same mail once a log-in is given, so the refusal above was about the
    // log-in alone.
    EXPECT_TRUE(Send(Settings(SmtpAuth::Password), PolishSample()).ok());
    EXPECT_EQ(m_peer.Received().size(), 1);
}

TEST_F(SmtpClientTest, EhloGivesOurNameOrTheComputers)
{
    StartPeer();
    // The computer's name depends on the machine, so the expected value is worked out here: the
    // host name if it is a valid mail domain, otherwise "localhost".
    const QString computer = IsValidMailDomain(QSysInfo::machineHostName()) ? QSysInfo::machineHostName()
                                                                            : QStringLiteral("localhost");
    struct Case {
        QString wanted;
        QString given;
    };
    // An unusable name falls back to the computer's and does not fail the mail. The bad ones hold
    // a non-ASCII letter, a line break that would add an SMTP command, and characters with a
    // meaning in a URL, from whose path libcurl takes the EHLO name.
    const Case cases[] = {
        {kEhloName, kEhloName},
        {QString(), computer},
        {QStringLiteral("zły.host"), computer},
        {QStringLiteral("host.pl\r\nRSET"), computer},
        {QStringLiteral("host.pl/x?y#z"), computer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        SmtpSettings settings = Settings();
        settings.ehloName = c.wanted;
        const SmtpResult result = Send(settings, PolishSample());
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        EXPECT_EQ(m_peer.Received().last().ehloName, c.given);
    }
}

TEST_F(SmtpClientTest, StartTlsIsUsedWhenOfferedAndTheLogInGoesEncrypted)
{
    StartPeer({.tls = true});
    SmtpSettings settings = Settings(SmtpAuth::Password);
    // The peer's own certificate is given as the trusted one, so the check passes without
    // acceptUntrustedCertificate.
    settings.caCertificatesFile = m_peer.certificateFile();
    const SmtpResult result = Send(settings, PolishSample());
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    EXPECT_TRUE(result.encrypted);
    EXPECT_FALSE(result.loginWithoutTls);

    const QList<test::ReceivedMail> received = m_peer.Received();
    ASSERT_EQ(received.size(), 1);
    // The peer's view has to agree with the client's: the message and, below, the only log-in
    // attempt both came over TLS.
    EXPECT_TRUE(received[0].tls);
    EXPECT_EQ(received[0].mechanism, QStringLiteral("PLAIN"));
    EXPECT_EQ(received[0].raw, Built(PolishSample()));
    const QList<test::AuthAttempt> attempts = m_peer.AuthAttempts();
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_TRUE(attempts[0].tls);
}

TEST_F(SmtpClientTest, UntrustedCertificateStopsTheMailBeforeTheLogInUnlessAccepted)
{
    StartPeer({.tls = true});
    // The system's certificates only: the peer's own is not among them.
    SmtpSettings refusing = Settings(SmtpAuth::Password);
    const SmtpResult refused = Send(refusing, PolishSample());
    // An untrusted certificate is neither a log-in error nor a reason to go on without encryption:
    // the peer sees no log-in at all.
    EXPECT_EQ(refused.error, SmtpError::Other);
    EXPECT_FALSE(refused.errorText.isEmpty());
    EXPECT_FALSE(refused.encrypted);
    EXPECT_FALSE(refused.loginWithoutTls);
    // The flag tells of mail that was sent despite the certificate, so it stays clear when the
    // mail was refused.
    EXPECT_FALSE(refused.untrustedCertificate);
    EXPECT_TRUE(m_peer.AuthAttempts().isEmpty());
    EXPECT_TRUE(m_peer.Received().isEmpty());

    SmtpSettings accepting = Settings(SmtpAuth::Password);
    accepting.acceptUntrustedCertificate = true;
    const SmtpResult sent = Send(accepting, PolishSample());
    ASSERT_TRUE(sent.ok()) << sent.errorText.toStdString();
    EXPECT_TRUE(sent.encrypted);
    EXPECT_FALSE(sent.loginWithoutTls);
    EXPECT_TRUE(sent.untrustedCertificate);
    // Only one word is looked for, since the full wording comes from the TLS library and can
    // differ.
    EXPECT_TRUE(sent.certificateProblem.contains(QStringLiteral("certificate"))) << sent.certificateProblem.toStdString();
    // One log-in and one message, both encrypted: the refused handshake sent neither.
    const QList<test::AuthAttempt> attempts = m_peer.AuthAttempts();
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_TRUE(attempts[0].tls);
    EXPECT_TRUE(attempts[0].success);
    const QList<test::ReceivedMail> received = m_peer.Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].tls);
    EXPECT_EQ(received[0].raw, Built(PolishSample()));

    // A trusted certificate is no news.
    accepting.caCertificatesFile = m_peer.certificateFile();
    // Acceptance is still switched on, so this shows that the flag follows the outcome of the
    // certificate check and not the setting.
    const SmtpResult trusted = Send(accepting, PolishSample());
    ASSERT_TRUE(trusted.ok()) << trusted.errorText.toStdString();
    EXPECT_TRUE(trusted.encrypted);
    EXPECT_FALSE(trusted.untrustedCertificate);
    EXPECT_TRUE(trusted.certificateProblem.isEmpty());
}

// A lane's stop ends an exchange with a server that took the whole message and never answers,
// long before the exchange's own time would.
TEST(SmtpClientThreaded, ALaneStopAbortsAnExchangeStalledAfterData)
{
    SmtpPeer peer;
    SmtpPeerOptions options;
    options.stallAfterData = true;
    ASSERT_TRUE(peer.Start(options)) << peer.errorText().toStdString();
    SmtpSettings settings = PeerSettings(peer, SmtpAuth::Password);
    // Far longer than the 10 seconds allowed below, so the exchange's own timeout cannot pass for
    // the lane's stop.
    settings.transferTimeoutMs = 60000;

    IoWorker lane;
    SmtpResult result;
    ASSERT_TRUE(lane.Post([&] {
        // Written on the lane's thread; the test reads it only after Stop() has returned.
        result = SmtpClient(settings).Send(QStringLiteral("alarm@zorva.example"), {QStringLiteral("a@x.pl")},
                                           Built(PolishSample()));
    }));
    const auto begin = Clock::now();
    // Waits until the peer reports the stall. Stopping sooner could hit the connection or the
    // log-in and would not test the wait for the final answer.
    while (peer.Stalled() == 0 && Clock::now() - begin < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(peer.Stalled(), 1);
    const auto stop = Clock::now();
    EXPECT_EQ(lane.Stop(std::chrono::milliseconds(500)), 1u);
    const auto took = Clock::now() - stop;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(result.ok());
    // The exact text tells an abort from a timeout or a lost connection, which would also leave
    // the result not ok.
    EXPECT_EQ(result.errorText, QStringLiteral("the exchange was aborted"));
    // The peer took the data but never confirmed it, so the message does not count as received.
    EXPECT_TRUE(peer.Received().isEmpty());
}

// The mail lane sends mail; a test alarm's mail may go out from another thread at the same time.
TEST(SmtpClientThreaded, SendsFromSeveralThreadsAtOnce)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.errorText().toStdString();
    // One const client serves all the threads, so Send must not keep the state of an exchange in
    // the client.
    const SmtpClient client(PeerSettings(peer, SmtpAuth::Password));

    constexpr int kThreads = 3;
    // Each thread writes only its own element, so no lock is needed; the elements are read after
    // the joins.
    SmtpResult results[kThreads];
    std::vector<std::thread> senders;
    for (int i = 0; i < kThreads; ++i) {
        senders.emplace_back([&, i] {
            MailMessage message = PolishSample();
            message.subject = QStringLiteral("Wątek %1").arg(i);
            QByteArray bytes;
            // If building fails, nothing is sent, and the missing subject makes the comparison at
            // the end fail.
            if (BuildMailMessage(message, &bytes))
                results[i] = client.Send(message.from.address, {message.to[0].address}, bytes);
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    QStringList subjects;
    for (const test::ReceivedMail &mail : peer.Received())
        subjects.append(mail.subject);
    // The order of arrival depends on the threads, so the subjects are sorted before they are
    // compared.
    subjects.sort();
    for (const SmtpResult &result : results)
        EXPECT_TRUE(result.ok()) << result.errorText.toStdString();
    EXPECT_EQ(subjects, QStringList({QStringLiteral("Wątek 0"), QStringLiteral("Wątek 1"), QStringLiteral("Wątek 2")}));
}

TEST(SmtpClientFailures, DeadServersEndInTheirTimeAndKind)
{
    test::SilentListener silent;
    ASSERT_TRUE(silent.Start());
    test::StalledListener stalled;
    ASSERT_TRUE(stalled.Start());
    // Zero means that no free port was found; it would also turn the "nobody listens" case into
    // the "no port given" one.
    const quint16 closedPort = test::FreeLoopbackPort();
    ASSERT_NE(closedPort, 0);

    struct Case {
        const char *name;
        QString host;
        quint16 port;
        int connectTimeoutMs;
        int transferTimeoutMs;
        SmtpError error;
        int maxMs; // below the timeout it must not wait for, with room for a loaded machine
    };
    // In the first two cases the shorter limit must end the attempt: 1500 ms of transfer, then
    // 1000 ms of connecting. The others must fail before their 5000 ms connect limit, hence the
    // 4500.
    const Case cases[] = {
        {"accepts and never answers", kLoopback, silent.port(), 5000, 1500, SmtpError::Timeout, 4000},
        {"never accepts", kLoopback, stalled.port(), 1000, 20000, SmtpError::Timeout, 3500},
        {"nobody listens", kLoopback, closedPort, 5000, 20000, SmtpError::CannotConnect, 4500},
        {"no server given", QString(), 25, 5000, 20000, SmtpError::CannotConnect, 4500},
        {"no port given", kLoopback, 0, 5000, 20000, SmtpError::CannotConnect, 4500},
        {"not a server name", QStringLiteral("127.0.0.1/ścieżka@x"), 25, 5000, 20000, SmtpError::CannotConnect, 4500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSettings settings;
        settings.host = c.host;
        settings.port = c.port;
        settings.auth = SmtpAuth::Password;
        settings.user = QStringLiteral("alarm");
        settings.password = QStringLiteral("tajne-hasło");
        settings.connectTimeoutMs = c.connectTimeoutMs;
        settings.transferTimeoutMs = c.transferTimeoutMs;
        const auto start = Clock::now();
        const SmtpResult result = SmtpClient(settings).Send(QStringLiteral("alarm@zorva.example"),
                                                            {QStringLiteral("a@x.pl")}, Built(PolishSample()));
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(result.error, c.error) << result.errorText.toStdString();
        EXPECT_FALSE(result.errorText.isEmpty());
        // The password must stay out of the error text for every kind of failure, even where no
        // log-in was reached.
        EXPECT_FALSE(result.errorText.contains(settings.password));
        EXPECT_LT(elapsedMs, c.maxMs);
        if (c.error == SmtpError::Timeout) {
            // A timeout must not come early either: at least 1400 ms in the first case and 900 ms
            // in the second. The 100 ms allow for clocks that differ a little.
            EXPECT_GE(elapsedMs, std::min(c.connectTimeoutMs, c.transferTimeoutMs) - 100);
        }
    }
}

} // namespace
} // namespace zorva

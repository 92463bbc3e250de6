/*
 * Sends event mails and starts external programs without holding up the main thread, and reports
 * how each went. Settings and paths are gathered on the main thread and copied into a task for the
 * mail lane; the outcome comes back through RunOnMainThread, where the counters, the warning
 * memory and the reporter are used without locks. A post the lane refuses is reported as a
 * failure. After a stop of the lane, MailLaneStopped has to reset the count of running mails.
 */
#include "recording/Notification.h"

#include "platform/FormatSettings.h"
#include "platform/HostLookup.h"
#include "platform/IoWorker.h"
#include "platform/MailMessage.h"
#include "platform/MainThread.h"
#include "platform/Shell.h"
#include "platform/SmtpClient.h"
#include "record/Myproject.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"

#include <QDir>
#include <QSet>

#include <utility>

namespace zorva {

const QString MailPrefix = QStringLiteral("ZORVA :: ");

namespace {

const QString MailSentText = QStringLiteral("Wysłano e-mail - zakończono powodzeniem");
const QString MailFailedText = QStringLiteral("Próba wysłania e-mail - zakończono błędem");
const QString LoginWithoutTlsText =
    QStringLiteral("E-mail: logowanie do serwera SMTP bez szyfrowania - serwer nie oferuje STARTTLS");
const QString UntrustedCertificateText = QStringLiteral(
    "E-mail: certyfikat serwera SMTP nie jest zaufany - wysłano przez połączenie szyfrowane bez weryfikacji serwera");
const QString TestAlarmSubject = QStringLiteral("Alarm testowy");
const QString TestMailLine = QStringLiteral("wiadomość testowa");

// A server that accepts the connection and then says nothing costs the mail lane this long at most.
constexpr int MailConnectTimeoutMs = 10000;
constexpr int MailExchangeTimeoutMs = 30000;

// Main thread only.
int AlarmMailsRunning = 0;
// Counts the stops of the mail lane: a mail counts as running only within the run it was sent in.
uint64_t MailLaneRun = 0;
// Only the last server is remembered: mails to A, B and then A again log the warning three times.
QString WarnedServer; // the server whose unencrypted log-in has been logged
// Neither set is ever emptied, so a server is logged once while the program runs, even if its
// certificate changes.
QSet<QString> CertificateReasonsLogged;  // servers (host and port) whose refused certificate has been logged
QSet<QString> CertificateWarningsLogged; // servers with their user warned of sending despite it
QString TrustedCertificates;

OutcomeReporter ProgramReporter;
OutcomeReporter *InstalledReporter = nullptr;

struct MailOutcome {
    bool sent = false;
    bool loginWithoutTls = false;
    bool untrustedCertificate = false;
    QString certificateProblem;
};

SmtpAuth AuthOf(uint32_t setting)
{
    switch (setting) {
    case 1:
        return SmtpAuth::Password;
    case 2:
        return SmtpAuth::Sasl;
    default:
        return SmtpAuth::None;
    }
}

// On the mail lane: the whole message and its exchange with the server.
MailOutcome DeliverMail(const MailSettings &settings, const QString &subject, const QDateTime &moment,
                        const QStringList &eventLines, const QString &trustedCertificates)
{
    // A recipient list that cannot be parsed or is empty ends the mail here as not sent, before
    // any connection.
    MailMessage message;
    if (!ParseMailAddressList(settings.recipients, &message.to) || message.to.isEmpty())
        return {};
    message.from = {MailPrefix + settings.senderName, settings.senderAddress.trimmed()};
    message.subject = MailPrefix + subject;
    message.body = BuildMailBody(settings, moment, eventLines);
    message.codePage = CodePageId::Iso8859_2;
    message.date = moment;
    QByteArray bytes;
    if (!BuildMailMessage(message, &bytes))
        return {};

    SmtpSettings smtp;
    smtp.host = settings.host;
    // Only the low 16 bits count, so 65561 becomes port 25; ServerAddress cuts the same way and so
    // names the port really used.
    smtp.port = static_cast<quint16>(settings.port & 0xFFFFu);
    smtp.auth = AuthOf(settings.auth);
    smtp.user = settings.user;
    smtp.password = settings.password;
    smtp.connectTimeoutMs = MailConnectTimeoutMs;
    smtp.transferTimeoutMs = MailExchangeTimeoutMs;
    smtp.caCertificatesFile = trustedCertificates;
    // Plant relays often carry certificates of their own; a relay without STARTTLS gets its mail
    // in the clear, so one with an encrypted link is not refused.
    smtp.acceptUntrustedCertificate = true;
    QStringList recipients;
    for (const MailAddress &recipient : std::as_const(message.to))
        recipients.append(recipient.address);
    const SmtpResult result = SmtpClient(smtp).Send(message.from.address, recipients, bytes);
    // Filled by position: the order must follow the fields of MailOutcome, where three flags in a
    // row would swap unnoticed.
    return {result.ok(), result.loginWithoutTls, result.untrustedCertificate, result.certificateProblem};
}

// Hands the mail to the mail lane; done runs on the main thread with the outcome, also when the
// lane takes nothing more.
void PostMail(const MailSettings &settings, const QString &subject, const QStringList &eventLines,
              std::function<void(MailOutcome)> done)
{
    // Taken before posting, so the mail carries the time it was asked for, not the time the lane
    // got to it.
    const QDateTime moment = QDateTime::currentDateTime();
    const bool posted = MailLane().Post(
        [settings, subject, moment, eventLines, done, certificates = TrustedCertificates] {
            const MailOutcome outcome = DeliverMail(settings, subject, moment, eventLines, certificates);
            RunOnMainThread([done, outcome] { done(outcome); });
        });
    // Here done runs before PostMail returns, so a caller must have set up whatever done relies on
    // before the call.
    if (!posted)
        done(MailOutcome());
}

QString ServerAddress(const MailSettings &settings)
{
    return settings.host.trimmed() + u':' + QString::number(settings.port & 0xFFFFu);
}

QString ServerKey(const MailSettings &settings)
{
    return ServerAddress(settings) + u':' + settings.user;
}

// The setting counts from 1 and must not be 0, which would wrap: setting 3 appears as ID 2 in the
// texts and the error event, while the database gets the 3. A failure raises the program error and
// a later success clears it.
void ReportProgramStart(DateTimeValue time, uint32_t setting, bool started)
{
    const uint32_t id = setting - 1;
    const QString program = QStringLiteral("Uruchomienie programu zewnętrznego #ID :: ") + QString::number(id);
    OutcomeReporter &reporter = OutcomeReporter::Current();
    if (started) {
        ClearProgramError(ErrProgram);
        RedrawAlarmIndicators();
        reporter.ProgramEvent(program + QStringLiteral(" - zakończono powodzeniem"));
        reporter.DatabaseEvent(time, static_cast<int32_t>(setting), ProgramStarted);
    } else {
        LogEvent(-1, 0, EventProgramError, id);
        SetProgramError(ErrProgram);
        RedrawAlarmIndicators();
        reporter.ProgramEvent(program + QStringLiteral(" - zakończono błędem"));
        reporter.DatabaseEvent(time, static_cast<int32_t>(setting), ProgramFailed);
    }
}

} // namespace

MailSettings MailSettingsOf(const ProjectRecord &project)
{
    MailSettings settings;
    settings.recipients = WideBufferToString(project.edit_rec);
    settings.subject = WideBufferToString(project.edit_subject);
    settings.senderName = WideBufferToString(project.edit_sender);
    settings.senderAddress = WideBufferToString(project.edit_email);
    settings.host = WideBufferToString(project.edit_smtp);
    settings.user = WideBufferToString(project.edit_user);
    settings.password = WideBufferToString(project.edit_pass);
    settings.auth = project.combo_auth;
    settings.port = project.edit_port;
    settings.projectName = WideBufferToString(project.ProjectName);
    return settings;
}

// DeliverMail calls this on the mail lane, so the look-up of the computer's name and address does
// not hold up the main thread. Without event lines the heading stands alone.
QString BuildMailBody(const MailSettings &settings, const QDateTime &moment, const QStringList &eventLines)
{
    QString body = QStringLiteral("Data: ") + FormatShortDate(moment) + u'\n';
    body += QStringLiteral("Godzina: ") + FormatLongTime(moment) + u'\n';
    body += QStringLiteral("Oprogramowanie: ZORVA\n");
    body += QStringLiteral("Wersja: ") + QString::number(ZORVA_VERSION_MAJOR) + u'.' +
            IntToStrZeroPad(ZORVA_VERSION_MINOR, 2) + QStringLiteral(".11\n");
    body += QStringLiteral("Projekt: ") + settings.projectName + u'\n';
    const HostIdentity host = LookUpOwnHost();
    body += QStringLiteral("Komputer: ") + host.name + u'\n';
    body += QStringLiteral("Adres IP: ") + host.address + u'\n';
    body += QStringLiteral("\nZdarzenia:\n");
    for (const QString &line : eventLines)
        body += QStringLiteral("+ ") + line + u'\n';
    return body;
}

void SendEmailNotification(bool test, const QStringList &eventLines)
{
    const DateTimeValue time = NowDateTimeValue();
    const MailSettings settings = MailSettingsOf(Project);
    // Both keys are made now, because the project may name another server by the time the outcome
    // arrives.
    const QString server = ServerKey(settings);
    const QString address = ServerAddress(settings);
    // Counted before posting: a refused post calls the outcome handler at once, and that takes the
    // count down again.
    ++AlarmMailsRunning;
    const QString subject = test ? TestAlarmSubject : settings.subject;
    PostMail(settings, subject, eventLines, [time, server, address, run = MailLaneRun](MailOutcome outcome) {
        // An outcome from before a stop must not be counted down: with two mails out, the stop
        // sets the count to 0, and a late one would push it to -1 and hide the next mail from
        // MailSendRunning.
        if (run == MailLaneRun)
            --AlarmMailsRunning;
        OutcomeReporter &reporter = OutcomeReporter::Current();
        // Once per server: the user cannot do more about it than read it.
        if (outcome.loginWithoutTls && WarnedServer != server) {
            WarnedServer = server;
            reporter.ProgramEvent(LoginWithoutTlsText);
        }
        // The reason goes to the diagnostic log even when the mail failed; the user's line further
        // down says the mail was sent, so it waits for one that was.
        if (outcome.untrustedCertificate && !CertificateReasonsLogged.contains(address)) {
            CertificateReasonsLogged.insert(address);
            qWarning("Mail: the certificate of the SMTP server %s is not trusted: %s", qUtf8Printable(address),
                     qUtf8Printable(outcome.certificateProblem));
        }
        if (outcome.untrustedCertificate && outcome.sent && !CertificateWarningsLogged.contains(server)) {
            CertificateWarningsLogged.insert(server);
            reporter.ProgramEvent(UntrustedCertificateText);
        }
        reporter.ProgramEvent(outcome.sent ? MailSentText : MailFailedText);
        reporter.DatabaseEvent(time, -1, outcome.sent ? MailSent : MailFailed);
    });
}

// Covers the mails of SendEmailNotification, test alarms included; those of SendTestEmail are not
// counted.
bool MailSendRunning()
{
    return AlarmMailsRunning > 0;
}

void MailLaneStopped()
{
    ++MailLaneRun;
    AlarmMailsRunning = 0;
}

// Uses the settings it is given instead of the project's and writes nothing to the event file or
// the database. The result goes to done alone, which must hold a function.
void SendTestEmail(const MailSettings &settings, std::function<void(bool sent)> done)
{
    PostMail(settings, settings.subject, {TestMailLine},
             [done = std::move(done)](MailOutcome outcome) { done(outcome.sent); });
}

// Program 2 is "Programs/ID2/Program_ID2.exe" in the project folder. The empty path for an
// unusable project name makes the start fail without the shell being asked.
QString ExternalProgramPath(const QString &projectName, uint32_t programId)
{
    if (!IsSafeProjectName(projectName))
        return QString();
    const QString id = QString::number(programId);
    return QDir::current().absoluteFilePath(ProjectFolderPath(projectName) + QStringLiteral("/Programs/ID") + id +
                                            QStringLiteral("/Program_ID") + id + QStringLiteral(".exe"));
}

void RunExternalProgram(uint32_t programSetting)
{
    // Setting 0 means no program, and returning here also keeps the subtraction below from
    // wrapping.
    if (programSetting == 0)
        return;
    const DateTimeValue time = NowDateTimeValue();
    // Path and working folder are settled on the main thread, so the task does not read the
    // project or a current folder that has changed since.
    const QString path = ExternalProgramPath(WideBufferToString(Project.ProjectName), programSetting - 1);
    const QString workingFolder = QDir::currentPath();
    const bool posted = MailLane().Post([time, programSetting, path, workingFolder] {
        const bool started = !path.isEmpty() && Shell::Current().StartProgram(path, {}, workingFolder);
        RunOnMainThread([time, programSetting, started] { ReportProgramStart(time, programSetting, started); });
    });
    if (!posted)
        ReportProgramStart(time, programSetting, false);
}

void OutcomeReporter::ProgramEvent(const QString &text)
{
    LogProgramEvent(text);
}

void OutcomeReporter::DatabaseEvent(DateTimeValue time, int32_t value, uint32_t code)
{
    WriteEventToDatabase(time, -1, value, ProgramEventKind, code);
}

OutcomeReporter &OutcomeReporter::Current()
{
    return InstalledReporter ? *InstalledReporter : ProgramReporter;
}

// Null brings back the program's own reporter. Outcomes look the reporter up when they arrive, so
// a swap also affects mails already posted.
void OutcomeReporter::Install(OutcomeReporter *reporter)
{
    InstalledReporter = reporter;
}

// Applies to mails posted from now on; PostMail has already given the waiting ones their own copy.
void SetMailTrustedCertificates(const QString &pemFile)
{
    TrustedCertificates = pemFile;
}

} // namespace zorva

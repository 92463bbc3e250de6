#pragma once

// E-mail notification and external programs. Both are asked for on the main thread and done on
// the program's mail lane: the settings are copied first and handed over by value, the outcome
// comes back to the main thread, where it is logged. A dead mail server never holds up the window,
// the polling, the record files or the database.

#include "platform/DateTimeValue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace zorva {

struct ProjectRecord;

// The mail settings of the options dialog, as one copy.
struct MailSettings {
    QString recipients;    // edit_rec: one address or a list ("," or ";")
    QString subject;       // edit_subject, after the fixed prefix
    QString senderName;    // edit_sender, after the fixed prefix
    QString senderAddress; // edit_email
    QString host;          // edit_smtp
    QString user;          // edit_user
    QString password;      // edit_pass; for the log-in only
    uint32_t auth = 1;     // combo_auth: 0 none, 1 user name and password, 2 SASL, other none
    uint32_t port = 25;    // edit_port; the low 16 bits are used
    QString projectName;
};

// "ZORVA :: ", the prefix of the subject and of the sender's display name.
extern const QString MailPrefix;

MailSettings MailSettingsOf(const ProjectRecord &project);

// The text of the mail for the moment: the fixed lines (date, time, program, version, project,
// computer, address) and "+ " + each event line.
QString BuildMailBody(const MailSettings &settings, const QDateTime &moment, const QStringList &eventLines);

// The alarm e-mail of the event lines (test: the line of a test alarm, under the subject "Alarm
// testowy"), with the project's settings as they stand now. Main thread; returns at once. The
// outcome reaches the program-event file and the database on the main thread.
void SendEmailNotification(bool test, const QStringList &eventLines);
// While an alarm e-mail is on its way the dispatcher leaves the queued lines where they are: they
// go with the next one. Main thread.
bool MailSendRunning();
// The mail lane has stopped and dropped the queued mail: no mail counts as on its way any more,
// and an outcome of the stopped lane that comes in late counts for none. Main thread.
void MailLaneStopped();

// The options dialog's test e-mail with the dialog's settings (a copy, never the live project):
// one event line "+ wiadomość testowa". Logs nothing; done(sent) runs on the main thread.
void SendTestEmail(const MailSettings &settings, std::function<void(bool sent)> done);

// "Programs/ID<k>/Program_ID<k>.exe" of the project, k = setting - 1, as an absolute path.
QString ExternalProgramPath(const QString &projectName, uint32_t programId);

// 0 does nothing; n = 1..10 starts program ID n - 1 of the project's "Programs" folder, without a
// shell and without waiting for it. Main thread; the start is made on the mail lane behind the
// mail posted before it, the outcome reported on the main thread.
void RunExternalProgram(uint32_t programSetting);

// Where the outcomes are reported on the main thread: the program-event file (LogProgramEvent)
// and the database (WriteEventToDatabase, kind 0, device -1). Tests install a recorder in its
// place; nullptr restores the program's own.
class OutcomeReporter {
public:
    virtual ~OutcomeReporter() = default;
    virtual void ProgramEvent(const QString &text);
    virtual void DatabaseEvent(DateTimeValue time, int32_t value, uint32_t code);

    static OutcomeReporter &Current();
    static void Install(OutcomeReporter *reporter);
};

// Certificates trusted for STARTTLS instead of the system's (a PEM file); empty = the system's.
void SetMailTrustedCertificates(const QString &pemFile);

} // namespace zorva

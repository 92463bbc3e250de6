/*
 * Runs a Python mail server script as a child process and turns the files in its spool folder into
 * values a test can compare. Start empties the spool of earlier results, passes the options as
 * flags and learns the port from the READY line. The queries read the folder afresh at each call.
 * Stop leaves the files in place, so mail can still be read after it, until the next Start or the
 * end of the object.
 */
#include "SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zorva::test {

namespace {

const QString kServerScript = QStringLiteral(ZORVA_PEERS_DIR "/smtp_server.py");
constexpr int kReadyTimeoutMs = 20000;

// A value that is not an array gives an empty list; an item that is not a string becomes an empty
// string, so positions are kept.
QStringList Strings(const QJsonValue &value)
{
    QStringList strings;
    for (const QJsonValue &item : value.toArray())
        strings.append(item.toString());
    return strings;
}

// Each item is a pair of name and address, in that order. A pair that is too short gives empty
// strings, since QJsonArray::at() past the end yields an undefined value.
QList<ReceivedMailbox> Mailboxes(const QJsonValue &value)
{
    QList<ReceivedMailbox> mailboxes;
    for (const QJsonValue &item : value.toArray()) {
        const QJsonArray pair = item.toArray();
        mailboxes.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return mailboxes;
}

// Missing keys do not fail: they leave empty strings, empty lists or false in the result.
ReceivedMail MailFromJson(const QJsonObject &json)
{
    ReceivedMail mail;
    mail.mailFrom = json.value(QStringLiteral("mail_from")).toString();
    mail.recipients = Strings(json.value(QStringLiteral("rcpt_tos")));
    mail.ehloName = json.value(QStringLiteral("ehlo")).toString();
    mail.tls = json.value(QStringLiteral("tls")).toBool();
    mail.login = json.value(QStringLiteral("login")).toString();
    mail.mechanism = json.value(QStringLiteral("mechanism")).toString();
    // JSON strings hold text, not arbitrary bytes, so the raw message travels as base64.
    mail.raw = QByteArray::fromBase64(json.value(QStringLiteral("raw")).toString().toLatin1());

    const QJsonObject parsed = json.value(QStringLiteral("parsed")).toObject();
    mail.headerNames = Strings(parsed.value(QStringLiteral("header_names")));
    mail.subject = parsed.value(QStringLiteral("subject")).toString();
    mail.from = Mailboxes(parsed.value(QStringLiteral("from")));
    mail.to = Mailboxes(parsed.value(QStringLiteral("to")));
    mail.date = parsed.value(QStringLiteral("date")).toString();
    mail.messageId = parsed.value(QStringLiteral("message_id")).toString();
    mail.contentType = parsed.value(QStringLiteral("content_type")).toString();
    mail.charset = parsed.value(QStringLiteral("charset")).toString();
    mail.transferEncoding = parsed.value(QStringLiteral("transfer_encoding")).toString();
    mail.body = parsed.value(QStringLiteral("body")).toString();
    mail.defects = Strings(parsed.value(QStringLiteral("defects")));
    return mail;
}

// A file that cannot be opened or parsed gives an empty object, which Received() turns into a mail
// with empty fields rather than leaving it out.
QJsonObject ReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

SmtpPeer::~SmtpPeer()
{
    Stop();
}

// Gives false every time, so Start can return its result directly. The callers build the text, log
// included, before the server is stopped here.
bool SmtpPeer::Fail(const QString &error)
{
    m_error = error;
    Stop();
    return false;
}

bool SmtpPeer::Start(const SmtpPeerOptions &options)
{
    // A server still running could go on writing into the spool while it is emptied below.
    Stop();
    m_options = options;
    if (!m_spool.isValid())
        return Fail(QStringLiteral("no temporary folder for the server's spool"));
    // A spool of an earlier run would show its messages as this one's.
    const QStringList earlier{QStringLiteral("*.json"), QStringLiteral("auth.jsonl"), QStringLiteral("stalled.jsonl")};
    for (const QString &name : QDir(m_spool.path()).entryList(earlier, QDir::Files))
        QFile::remove(m_spool.filePath(name));

    // Port 0 lets the system pick a free port, so the real number has to come back on the READY
    // line.
    QStringList arguments{kServerScript,
                          QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--spool"),
                          m_spool.path(),
                          QStringLiteral("--user"),
                          options.user,
                          QStringLiteral("--password"),
                          options.password};
    if (options.cramMd5)
        arguments << QStringLiteral("--cram-md5");
    if (options.tls)
        arguments << QStringLiteral("--tls");
    if (options.requireAuth)
        arguments << QStringLiteral("--require-auth");
    if (options.stallAfterData)
        arguments << QStringLiteral("--stall-after-data");

    const QString python = SystemPython();
    if (!m_server.Start(python, arguments, m_spool.filePath(QStringLiteral("server.log"))))
        return Fail(QStringLiteral("cannot start ") + python);
    QString where;
    if (!m_server.WaitForLine(QStringLiteral("READY"), kReadyTimeoutMs, &where))
        return Fail(QStringLiteral("the SMTP server did not get ready: ") + m_server.Log());
    bool ok = false;
    m_port = where.toUShort(&ok);
    // toUShort also fails above 65535. Zero is refused because m_port uses it for "no server".
    if (!ok || m_port == 0)
        return Fail(QStringLiteral("the SMTP server named no port: ") + where);
    return true;
}

void SmtpPeer::Stop()
{
    m_server.Stop();
    m_port = 0;
}

QString SmtpPeer::certificateFile() const
{
    return m_spool.filePath(QStringLiteral("cert.pem"));
}

// Counts up from 1.json and stops at the first number without a file: with 1, 2 and 4 present it
// gives two mails.
QList<ReceivedMail> SmtpPeer::Received() const
{
    QList<ReceivedMail> mails;
    for (int n = 1; QFile::exists(m_spool.filePath(QStringLiteral("%1.json").arg(n))); ++n)
        mails.append(MailFromJson(ReadJson(m_spool.filePath(QStringLiteral("%1.json").arg(n)))));
    return mails;
}

int SmtpPeer::Stalled() const
{
    QFile file(m_spool.filePath(QStringLiteral("stalled.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Counts line ends, so a last line still without its newline is not counted yet.
    return int(file.readAll().count('\n'));
}

QList<AuthAttempt> SmtpPeer::AuthAttempts() const
{
    QList<AuthAttempt> attempts;
    QFile file(m_spool.filePath(QStringLiteral("auth.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return attempts;
    // The file holds one JSON object a line. Two complete lines split into three pieces, the last
    // one empty, and that piece must not become an attempt.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject json = QJsonDocument::fromJson(line).object();
        attempts.append({json.value(QStringLiteral("mechanism")).toString(),
                         json.value(QStringLiteral("login")).toString(),
                         json.value(QStringLiteral("success")).toBool(), json.value(QStringLiteral("tls")).toBool()});
    }
    return attempts;
}

} // namespace zorva::test

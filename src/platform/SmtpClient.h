#pragma once

// Sends one prepared message over SMTP (libcurl). Blocking: call it from a lane's thread, never
// from one that draws; the lane's stop aborts it (see IoWorker::AbortScope). STARTTLS is used
// whenever the server offers it, with the server's certificate checked; a server that does not
// offer it gets the session in the clear.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorva {

enum class SmtpAuth {
    None,     // no log-in, even when a user name is given
    Password, // user name and password as they are: AUTH PLAIN or AUTH LOGIN, as the server offers
    Sasl,     // the strongest mechanism the server offers (CRAM-MD5 before PLAIN and LOGIN, ...)
};

struct SmtpSettings {
    QString host; // name or IP address of the server
    quint16 port = 25;
    // The name this computer gives in EHLO; empty, or not a host name, means the computer's host name.
    QString ehloName;
    SmtpAuth auth = SmtpAuth::None;
    QString user;
    QString password; // used for the log-in only, never in an error text
    int connectTimeoutMs = 10000;
    int transferTimeoutMs = 60000; // the whole exchange, the connect included
    // Certificates to trust for STARTTLS instead of the system's (a PEM file); empty = the system's.
    QString caCertificatesFile;
    // A server whose certificate is not trusted still gets the message over the encrypted link:
    // the refused handshake sent nothing but EHLO and STARTTLS, and a second session then skips
    // the check (see SmtpResult::untrustedCertificate). Otherwise such a server gets nothing.
    bool acceptUntrustedCertificate = false;
};

enum class SmtpError {
    None,
    LoginDenied,   // the server refused the log-in, or offered no mechanism the choice allows
    CannotConnect, // no server of that name, nobody listening, no port given
    Timeout,       // no connection or no end of the exchange within its time
    Other,         // refused sender or recipient, TLS failure, invalid address, protocol error
};

struct SmtpResult {
    SmtpError error = SmtpError::None;
    QString errorText; // why it failed, with the server's last reply; never the password
    bool encrypted = false; // the session went over TLS after STARTTLS
    // A log-in was sent over an unencrypted connection, successful or not: worth one warning.
    bool loginWithoutTls = false;
    // The server's certificate was not trusted, and why not (with acceptUntrustedCertificate);
    // with ok() the message went over TLS all the same.
    bool untrustedCertificate = false;
    QString certificateProblem;

    bool ok() const { return error == SmtpError::None; }
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings);

    // Sends the message (CRLF line ends, as BuildMailMessage makes it; the dot-stuffing of
    // lines that begin with "." is done here) from the sender to every recipient. Fails as a
    // whole, sending nothing, when the sender or a recipient is not a valid address (see
    // IsValidMailAddress) or the server refuses one of them.
    SmtpResult Send(const QString &sender, const QStringList &recipients, const QByteArray &message) const;

private:
    SmtpSettings m_settings;
};

} // namespace zorva

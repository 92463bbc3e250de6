#pragma once

// A local SMTP server we did not write (aiosmtpd, through tests/peers/smtp_server.py) for the
// tests, on a loopback port. It accepts the log-in of one user and refuses others, and keeps what
// it received for the test to read: each message's envelope and raw bytes, and the message as
// Python's email package reads it. It is stopped by its process id when the object goes.

#include "PeerProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zorva::test {

struct SmtpPeerOptions {
    QString user = QStringLiteral("alarm");
    QString password = QStringLiteral("Hasło-42");
    bool cramMd5 = false;     // offer AUTH CRAM-MD5 besides PLAIN and LOGIN
    bool tls = false;         // offer STARTTLS (certificateFile()); AUTH only once encrypted
    bool requireAuth = false; // refuse mail before a log-in
    bool stallAfterData = false; // take each message whole, then never answer it (see Stalled())
};

struct ReceivedMailbox {
    QString name;
    QString address;
};

struct ReceivedMail {
    // The session and the envelope.
    QString mailFrom;
    QStringList recipients;
    QString ehloName;
    bool tls = false;
    QString login;     // empty when nobody logged in
    QString mechanism; // the AUTH mechanism of the log-in
    QByteArray raw;    // the message as received, with the dot-stuffing undone

    // The message as a mail reader sees it.
    QStringList headerNames;
    QString subject;
    QList<ReceivedMailbox> from;
    QList<ReceivedMailbox> to;
    QString date;
    QString messageId;
    QString contentType;
    QString charset;
    QString transferEncoding;
    QString body; // decoded from its charset and transfer encoding
    QStringList defects;
};

struct AuthAttempt {
    QString mechanism;
    QString login;
    bool success = false;
    bool tls = false;
};

class SmtpPeer {
public:
    SmtpPeer() = default;
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer &) = delete;
    SmtpPeer &operator=(const SmtpPeer &) = delete;

    // Starts the server on a free loopback port and waits until it serves. False with errorText().
    bool Start(const SmtpPeerOptions &options = {});
    void Stop();

    quint16 port() const { return m_port; }
    const SmtpPeerOptions &options() const { return m_options; }
    // The server's self-signed certificate (PEM), to trust in a client; with tls only.
    QString certificateFile() const;
    QString errorText() const { return m_error; }

    // What has been received so far, in order. A message the server acknowledged is here.
    QList<ReceivedMail> Received() const;
    QList<AuthAttempt> AuthAttempts() const;
    // With stallAfterData: how many messages the server has taken and left unanswered.
    int Stalled() const;

private:
    bool Fail(const QString &error);

    QTemporaryDir m_spool;
    PeerProcess m_server;
    SmtpPeerOptions m_options;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zorva::test

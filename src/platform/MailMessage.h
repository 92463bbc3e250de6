#pragma once

// A plain-text e-mail as it goes on the wire (RFC 5322 with MIME): headers in ASCII, with text
// outside ASCII as RFC 2047 encoded words in the message's code page, the body in that code page,
// CRLF line ends. Nothing the caller passes can start a header of its own: control characters in
// header text become blanks and addresses are checked.

#include "platform/CodePage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace zorva {

struct MailAddress {
    QString name;    // display name, any text; may be empty
    QString address; // local@domain
};

// An address we put into headers and the SMTP envelope: local@domain in printable ASCII without
// blanks, angle brackets, quotes, parentheses, brackets, backslash, comma, semicolon or colon, at
// most 254 characters; the domain is dot-separated labels of letters, digits and "-".
bool IsValidMailAddress(const QString &address);
// The domain part of such an address; a host name as EHLO gives it follows the same rule.
bool IsValidMailDomain(const QString &domain);

// Reads an address list as a user types it: entries separated by "," or ";", each "addr",
// "<addr>" or "Display Name <addr>" (the name may be in double quotes, then it may hold "," and
// ";"). Empty entries are skipped. False, with *addresses untouched, when an entry holds no valid
// address.
bool ParseMailAddressList(const QString &text, QList<MailAddress> *addresses);

struct MailMessage {
    MailAddress from;
    QList<MailAddress> to;
    QString subject;
    QString body; // lines end in "\n", "\r\n" or "\r"
    CodePageId codePage = CodePageId::Iso8859_2; // of the body and of encoded header words
    QDateTime date;    // the Date header; an invalid one means the moment of building
    QString messageId; // "left@right" without angle brackets; empty means a new unique one
};

// The whole message, ending in CRLF. The body is 7bit when it is ASCII with short lines and
// quoted-printable otherwise: the SMTP client does not announce 8BITMIME, so 8-bit bytes may not
// go on the wire as they are. False with *error when the sender, a recipient or the message id is
// not valid, or there is no recipient.
bool BuildMailMessage(const MailMessage &message, QByteArray *bytes, QString *error = nullptr);

} // namespace zorva

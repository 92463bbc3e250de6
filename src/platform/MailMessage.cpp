/*
 * Builds the bytes of a plain-text mail and reads address lists typed by a user. BuildMailMessage
 * first checks the sender, the recipients and the message id, then turns names and subject into
 * tokens that HeaderField joins and folds. The body is cut into lines in the message's code page,
 * and one decision for the whole of it, 7bit or quoted-printable, sets both the header and the way
 * the lines are written. Parser and builder share IsValidMailAddress, so an address that the
 * parser accepts passes the builder too.
 */
#include "MailMessage.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

namespace zorva {

namespace {

// RFC 2047 allows 76 characters on a header line that holds encoded words; we keep every folded
// line to that.
constexpr qsizetype kHeaderLine = 76;
// An encoded word short enough that "Subject: " and one word fit on a line.
constexpr qsizetype kEncodedWord = kHeaderLine - 10;
constexpr qsizetype kMaxAddress = 254;
constexpr qsizetype kMaxLabel = 63;
constexpr qsizetype kMax7bitLine = 998;
constexpr qsizetype kQuotedPrintableLine = 76;

bool IsLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// RFC 5322 atext: what a word may hold without quotes.
bool IsAtext(char16_t c)
{
    return IsLetterOrDigit(c) || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(QChar(c));
}

bool IsValidLocalPart(QStringView local)
{
    // Dots may only separate words: "a.b" passes, while ".a", "a." and "a..b" do not. Quoted local
    // parts are refused by the atext check below.
    if (local.isEmpty() || local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return false;
    for (QChar c : local) {
        if (c != u'.' && !IsAtext(c.unicode()))
            return false;
    }
    return true;
}

bool IsValidDomain(QStringView domain)
{
    // The length matters for IsValidMailDomain, which comes here without the check of a whole
    // address.
    if (domain.isEmpty() || domain.size() > kMaxAddress)
        return false;
    // The split keeps empty parts, so a doubled, leading or trailing dot shows up as an empty
    // label and is refused.
    const QList<QStringView> labels = domain.split(u'.');
    for (QStringView label : labels) {
        if (label.isEmpty() || label.size() > kMaxLabel || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label) {
            if (c != u'-' && !IsLetterOrDigit(c.unicode()))
                return false;
        }
    }
    return true;
}

QString DomainOf(const QString &address)
{
    return address.mid(address.lastIndexOf(u'@') + 1);
}

// Splits at "," and ";" outside double quotes and angle brackets.
QStringList SplitAddressEntries(const QString &text)
{
    // Quotes and backslashes stay in the entries, for Unquoted to remove later. The text "A, B"; C
    // with its quotes gives two entries, as the comma is inside the quotes. A quote that is not
    // closed takes the rest of the text into its entry.
    QStringList entries;
    QString entry;
    bool quoted = false;
    bool escaped = false;
    bool angle = false;
    for (QChar c : text) {
        if (quoted) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'<') {
            angle = true;
        } else if (c == u'>') {
            angle = false;
        } else if (!angle && (c == u',' || c == u';')) {
            entries.append(entry);
            entry.clear();
            continue;
        }
        entry += c;
    }
    // The last entry has no separator behind it. Empty text therefore gives one empty entry, which
    // ParseMailAddressList skips.
    entries.append(entry);
    return entries;
}

QString Unquoted(const QString &name)
{
    if (name.size() < 2 || !name.startsWith(u'"') || !name.endsWith(u'"'))
        return name;
    QString plain;
    const QStringView inner = QStringView(name).mid(1, name.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // A backslash gives way to the character after it, so \" becomes a plain quote; one at the
        // very end has nothing to escape and is kept.
        if (inner[i] == u'\\' && i + 1 < inner.size())
            ++i;
        plain += inner[i];
    }
    return plain;
}

bool ParseAddressEntry(const QString &entry, MailAddress *address)
{
    // Typed into one line: a control character in it is not the user's.
    for (QChar c : entry) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // The last bracket is taken, so a quoted name may hold one itself.
    const qsizetype open = entry.lastIndexOf(u'<');
    if (open < 0) {
        *address = {QString(), entry};
    } else {
        // The entry arrives trimmed, so the closing bracket must be its last character. For "N
        // <abc>" the size is 7 and open is 2, so the address is the 3 characters from index 3.
        if (!entry.endsWith(u'>'))
            return false;
        *address = {Unquoted(entry.left(open).trimmed()), entry.mid(open + 1, entry.size() - open - 2).trimmed()};
    }
    // *address is filled in even when this returns false, so the caller must discard it then.
    return IsValidMailAddress(address->address);
}

// Header text on one line: each run of control characters (CR and LF among them) becomes one blank.
QString OneLine(const QString &text)
{
    QString line;
    bool control = false;
    for (QChar c : text) {
        const bool isControl = c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                               || c.category() == QChar::Separator_Paragraph;
        // "A", CR, LF, tab, "B" becomes "A B". Blanks already in the text are not merged with the
        // new one.
        if (!isControl)
            line += c;
        else if (!control)
            line += u' ';
        control = isControl;
    }
    return line.trimmed();
}

bool IsPrintableAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Text that must go as encoded words: outside ASCII, looking like an encoded word itself, or
// with a word too long to fold.
bool NeedsEncodedWords(const QString &text)
{
    if (!IsPrintableAscii(text) || text.contains(QLatin1String("=?")))
        return true;
    const QStringList words = text.split(u' ');
    for (const QString &word : words) {
        if (word.size() > kEncodedWord)
            return true;
    }
    return false;
}

// RFC 2047 "Q" words limited to the characters a phrase allows, so that the same words serve
// display names and the subject. A single-byte code page never splits a character across words.
QList<QByteArray> EncodedWords(const QString &text, CodePageId codePage)
{
    const QByteArray prefix = QByteArray("=?") + CodePageName(codePage) + "?Q?";
    const QByteArray suffix = "?=";
    // The prefix and suffix count towards the word's length, so a longer code page name leaves
    // less room for text.
    const qsizetype room = kEncodedWord - prefix.size() - suffix.size();
    QList<QByteArray> words;
    QByteArray current;
    for (char byte : ToCodePage(text, codePage)) {
        QByteArray unit;
        // Readers drop the blank between two encoded words, so a blank of the text has to travel
        // inside a word as "_". A real underscore is not in the list below and becomes "=5F".
        if (byte == ' ')
            unit = "_";
        else if (IsLetterOrDigit(char16_t(byte)) || QByteArrayView("!*+-/").contains(byte))
            unit = QByteArray(1, byte);
        else
            unit = '=' + QByteArray::number(uchar(byte), 16).toUpper().rightJustified(2, '0');
        // The check is made on whole units, so an escape such as "=B9" is not cut in two by a
        // word's end.
        if (current.size() + unit.size() > room) {
            words.append(prefix + current + suffix);
            current.clear();
        }
        current += unit;
    }
    if (!current.isEmpty())
        words.append(prefix + current + suffix);
    return words;
}

// A display name as phrase tokens: plain words, one quoted string, or encoded words.
QList<QByteArray> PhraseTokens(const QString &name, CodePageId codePage)
{
    if (NeedsEncodedWords(name))
        return EncodedWords(name, codePage);
    // From here on the name is known to be printable ASCII, so the conversions to single bytes
    // below lose nothing.
    bool plain = true;
    for (QChar c : name)
        plain = plain && (c == u' ' || IsAtext(c.unicode()));
    if (plain) {
        QList<QByteArray> tokens;
        // Several blanks in a row shrink to one here, unlike in UnstructuredTokens.
        for (const QString &word : name.split(u' ', Qt::SkipEmptyParts))
            tokens.append(word.toLatin1());
        return tokens;
    }
    QByteArray quoted = "\"";
    for (QChar c : name) {
        if (c == u'"' || c == u'\\')
            quoted += '\\';
        quoted += char(c.unicode());
    }
    quoted += '"';
    // A quoted string cannot be folded; encoded words can.
    if (quoted.size() > kEncodedWord)
        return EncodedWords(name, codePage);
    return {quoted};
}

QList<QByteArray> UnstructuredTokens(const QString &text, CodePageId codePage)
{
    if (NeedsEncodedWords(text))
        return EncodedWords(text, codePage);
    QList<QByteArray> tokens;
    // Empty parts are kept: "a", two blanks, "b" gives three tokens, the middle one empty, and
    // HeaderField's blank before each token restores both blanks.
    for (const QString &word : text.split(u' '))
        tokens.append(word.toLatin1());
    return tokens;
}

QList<QByteArray> MailboxListTokens(const QList<MailAddress> &mailboxes, CodePageId codePage)
{
    QList<QByteArray> tokens;
    for (qsizetype i = 0; i < mailboxes.size(); ++i) {
        const QString name = OneLine(mailboxes[i].name);
        // Tested after OneLine, since a name of nothing but control characters ends up empty and
        // must give a bare address.
        if (name.isEmpty()) {
            tokens.append(mailboxes[i].address.toLatin1());
        } else {
            tokens.append(PhraseTokens(name, codePage));
            tokens.append('<' + mailboxes[i].address.toLatin1() + '>');
        }
        // The comma is joined to the address token, so a fold can come after it but not before it.
        if (i + 1 < mailboxes.size())
            tokens.last() += ',';
    }
    return tokens;
}

// One header field, folded before a token wherever the line would grow past kHeaderLine. A blank
// between tokens is part of the text (or ignored between encoded words), so folding keeps it.
QByteArray HeaderField(const char *name, const QList<QByteArray> &tokens)
{
    QByteArray field = QByteArray(name) + ':';
    qsizetype lineLength = field.size();
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QByteArray &token = tokens[i];
        // With 70 characters on the line, a token of 6 would make 77 and moves to the next line,
        // which then counts 7. The first token stays beside the field name, and an empty token
        // causes no fold, as that could leave a line of blanks.
        if (i > 0 && !token.isEmpty() && lineLength + 1 + token.size() > kHeaderLine) {
            field += "\r\n";
            lineLength = 0;
        }
        // After a fold this blank is the first character of the new line, which marks it as a
        // continuation of the same field.
        field += ' ' + token;
        lineLength += 1 + token.size();
    }
    return field + "\r\n";
}

// Writes the value on one line without folding, so it must be short and free of line breaks.
QByteArray HeaderField(const char *name, const QByteArray &value)
{
    return QByteArray(name) + ": " + value + "\r\n";
}

QByteArray DateValue(const QDateTime &moment)
{
    const int offsetMinutes = moment.offsetFromUtc() / 60;
    // The sign is written separately, since dividing a negative offset would put a minus into both
    // parts. An offset of -210 minutes gives 3 and 30, written "-0330".
    const int minutes = qAbs(offsetMinutes);
    // The C locale keeps day and month names in English, as the mail format requires, whatever the
    // user's language.
    return QLocale::c().toString(moment, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1()
           + (offsetMinutes < 0 ? '-' : '+') + QByteArray::number(minutes / 60).rightJustified(2, '0')
           + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QString NewMessageId(const QString &domain)
{
    // Base 36 gives letters and digits only, so with a valid domain the id keeps to the rules for
    // an address.
    return QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'.'
           + QString::number(QRandomGenerator::system()->generate64(), 36) + u'@' + domain;
}

QList<QByteArray> BodyLines(QString text, CodePageId codePage)
{
    // The pairs must go first; otherwise the next step would turn each CRLF into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (text.isEmpty())
        return {};
    // A final line end closes the last line and does not open another: "a\n" is one line, "a\n\n"
    // is two.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return ToCodePage(text, codePage).split('\n');
}

bool Fits7bit(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (line.size() > kMax7bitLine)
            return false;
        for (char byte : line) {
            // Tab is the one control character allowed. A single byte outside the range sends the
            // whole body as quoted-printable.
            if ((uchar(byte) < 0x20 && byte != '\t') || uchar(byte) > 0x7E)
                return false;
        }
    }
    return true;
}

// RFC 2045 quoted-printable: soft line breaks keep each line within 76 characters, and a blank
// at the end of a line is encoded so that no transport can strip it.
QByteArray QuotedPrintableLine(const QByteArray &line)
{
    QByteArray encoded;
    qsizetype column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar byte = uchar(line[i]);
        const bool last = i + 1 == line.size();
        QByteArray unit;
        // "=" is encoded because it starts an escape. A blank in mid-line stays as it is, while
        // one at the end becomes "=20".
        if ((byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last))
            unit = QByteArray(1, char(byte));
        else
            unit = '=' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        // Room is left for the "=" of a soft break unless this is the line's last unit.
        if (column + unit.size() > kQuotedPrintableLine - (last ? 0 : 1)) {
            // At column 73 a unit of 3 reaches 76: it fits as the line's last unit, but otherwise
            // the "=" of a soft break would be the 77th character.
            encoded += "=\r\n";
            column = 0;
        }
        encoded += unit;
        column += unit.size();
    }
    return encoded;
}

// Returns false so that a check can set the text and leave in one statement; error may be null.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool IsValidMailAddress(const QString &address)
{
    if (address.isEmpty() || address.size() > kMaxAddress)
        return false;
    const qsizetype at = address.lastIndexOf(u'@');
    // Refuses a missing "@" (-1) as well as an empty local part (0). With two "@" the first falls
    // into the local part, where it is not allowed.
    return at > 0 && IsValidLocalPart(QStringView(address).left(at))
           && IsValidDomain(QStringView(address).mid(at + 1));
}

bool IsValidMailDomain(const QString &domain)
{
    return IsValidDomain(domain);
}

bool ParseMailAddressList(const QString &text, QList<MailAddress> *addresses)
{
    QList<MailAddress> parsed;
    for (const QString &entry : SplitAddressEntries(text)) {
        const QString trimmed = entry.trimmed();
        // Text of nothing but separators therefore succeeds with an empty list, which
        // BuildMailMessage would later refuse as having no recipient.
        if (trimmed.isEmpty())
            continue;
        MailAddress address;
        if (!ParseAddressEntry(trimmed, &address))
            return false;
        parsed.append(address);
    }
    *addresses = parsed;
    return true;
}

bool BuildMailMessage(const MailMessage &message, QByteArray *bytes, QString *error)
{
    // The checks come before any output: addresses and the id go into the headers without
    // escaping, and *bytes stays untouched on failure.
    if (!IsValidMailAddress(message.from.address))
        return Fail(error, QStringLiteral("not a valid sender address"));
    if (message.to.isEmpty())
        return Fail(error, QStringLiteral("no recipient"));
    for (const MailAddress &recipient : message.to) {
        if (!IsValidMailAddress(recipient.address))
            return Fail(error, QStringLiteral("not a valid recipient address"));
    }
    if (!message.messageId.isEmpty() && !IsValidMailAddress(message.messageId))
        return Fail(error, QStringLiteral("not a valid message id"));

    // The new id takes its domain from the sender's address, which has been checked above.
    const QString messageId = message.messageId.isEmpty() ? NewMessageId(DomainOf(message.from.address))
                                                          : message.messageId;
    const QList<QByteArray> lines = BodyLines(message.body, message.codePage);
    const bool plain = Fits7bit(lines);

    QByteArray mail;
    mail += HeaderField("Date", DateValue(message.date.isValid() ? message.date : QDateTime::currentDateTime()));
    mail += HeaderField("From", MailboxListTokens({message.from}, message.codePage));
    mail += HeaderField("To", MailboxListTokens(message.to, message.codePage));
    mail += HeaderField("Subject", UnstructuredTokens(OneLine(message.subject), message.codePage));
    mail += HeaderField("Message-ID", '<' + messageId.toLatin1() + '>');
    mail += HeaderField("MIME-Version", "1.0");
    mail += HeaderField("Content-Type", QByteArray("text/plain; charset=") + CodePageName(message.codePage));
    mail += HeaderField("Content-Transfer-Encoding", plain ? "7bit" : "quoted-printable");
    // The empty line ends the headers, so a new field has to be added above it.
    mail += "\r\n";
    // Each line gets its own CRLF; with no lines at all the mail ends with the empty line above.
    for (const QByteArray &line : lines)
        mail += (plain ? line : QuotedPrintableLine(line)) + "\r\n";
    *bytes = mail;
    return true;
}

} // namespace zorva

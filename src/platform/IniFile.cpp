#include "IniFile.h"

#include "CodePage.h"
#include "FormatSettings.h"
#include "WholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva {

namespace {

// Files written by the original program have Windows line breaks; a new file gets them too, so it
// can go back to a Windows installation.
const QString WindowsLineBreak = QStringLiteral("\r\n");

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name or value with a line break in it would end its line and start another one.
QString SingleLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString CleanName(const QString &name)
{
    return SingleLine(name).trimmed();
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Decimal within the int range, or hexadecimal after "0x" or "$" of up to 32 bits (which wraps as
// on the original platform: 0xFFFFFFFF is -1); an optional sign in front of either.
std::optional<int> ParseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    QStringView hex;
    if (text.startsWith(u"0x", Qt::CaseInsensitive))
        hex = text.mid(2);
    else if (text.startsWith(u'$'))
        hex = text.mid(1);

    if (!hex.isNull()) {
        if (hex.isEmpty() || hex.size() > 8 || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
            return std::nullopt;
        const quint32 magnitude = hex.toUInt(nullptr, 16);
        return int(negative ? 0u - magnitude : magnitude);
    }
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), IsAsciiDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 magnitude = text.toLongLong(&ok);
    const qint64 value = negative ? -magnitude : magnitude;
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

bool IsBoundedRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_size <= IniFile::MaxFileSize;
}

// The whole file, when the path leads (through its links) to a regular file within the bound.
// Anything else is never opened, since opening a device can do something of its own. The open
// does not block, so a FIFO swapped in after the check does not wait for a writer, and the open
// file is checked again before it is read.
std::optional<QByteArray> ReadBoundedFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat found {};
    if (stat(name.constData(), &found) != 0 || !IsBoundedRegularFile(found))
        return std::nullopt;
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat info {};
    if (fstat(fd, &info) == 0 && IsBoundedRegularFile(info)) {
        QByteArray bytes;
        bytes.reserve(info.st_size);
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            // A read error, or a file that grew beyond the bound since fstat().
            if (got < 0 || bytes.size() + got > IniFile::MaxFileSize)
                break;
            if (got == 0) {
                result = std::move(bytes);
                break;
            }
            bytes.append(chunk, got);
        }
    }
    close(fd);
    return result;
}

// A path that exists and is anything but a regular file within the bound is not written over:
// the rename would replace a FIFO, a device behind a link, or a file too big to have been read.
bool MayReplace(const QString &path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return IsBoundedRegularFile(info);
}

} // namespace

IniFile::IniFile(const QString &path, Encoding encoding)
    : m_path(path)
    , m_encoding(encoding)
    , m_lineBreak(WindowsLineBreak)
{
    const std::optional<QByteArray> read = ReadBoundedFile(path);
    if (!read)
        return;
    const QByteArray &bytes = *read;
    QString text = encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : FromCodePage(bytes, CodePageId::Windows1250);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    Parse(text);
}

void IniFile::Parse(const QString &text)
{
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak >= 0 && (firstBreak == 0 || text[firstBreak - 1] != u'\r'))
        m_lineBreak = QStringLiteral("\n");

    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();

    Section *current = nullptr;
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        const qsizetype close = trimmed.indexOf(u']');
        if (trimmed.startsWith(u'[') && close > 0) {
            m_sections.append(Section{trimmed.mid(1, close - 1).trimmed(), line, {}});
            current = &m_sections.last();
            continue;
        }
        if (!current) {
            m_leadingLines.append(Entry{{}, {}, line});
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (trimmed.startsWith(u';') || equals <= 0)
            current->entries.append(Entry{{}, {}, line});
        else
            current->entries.append(Entry{trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed(), line});
    }
}

QString IniFile::Compose() const
{
    QString text;
    const auto appendEntries = [&](const QList<Entry> &entries) {
        for (const Entry &entry : entries) {
            text += entry.line.isEmpty() && !entry.key.isEmpty() ? entry.key + u'=' + entry.value : entry.line;
            text += m_lineBreak;
        }
    };
    appendEntries(m_leadingLines);
    for (const Section &section : m_sections) {
        text += section.header + m_lineBreak;
        appendEntries(section.entries);
    }
    return text;
}

const IniFile::Section *IniFile::FindSection(const QString &section) const
{
    const QString name = CleanName(section);
    for (const Section &candidate : m_sections) {
        if (SameName(candidate.name, name))
            return &candidate;
    }
    return nullptr;
}

const IniFile::Entry *IniFile::FindEntry(const QString &section, const QString &key) const
{
    const Section *found = FindSection(section);
    if (!found)
        return nullptr;
    const QString name = CleanName(key);
    for (const Entry &entry : found->entries) {
        if (!entry.key.isEmpty() && SameName(entry.key, name))
            return &entry;
    }
    return nullptr;
}

IniFile::Section &IniFile::SectionForWrite(const QString &section)
{
    if (const Section *found = FindSection(section))
        return const_cast<Section &>(*found);
    const QString name = CleanName(section);
    m_sections.append(Section{name, u'[' + name + u']', {}});
    return m_sections.last();
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Entry *entry = FindEntry(section, key);
    return entry ? entry->value : defaultValue;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Entry *entry = FindEntry(section, key);
    if (!entry)
        return defaultValue;
    return ParseInteger(entry->value).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section &target = SectionForWrite(section);
    const QString name = CleanName(key);
    const QString text = SingleLine(value);
    qsizetype lastKey = -1;
    qsizetype lastText = -1;
    for (qsizetype i = 0; i < target.entries.size(); ++i) {
        Entry &entry = target.entries[i];
        if (entry.key.isEmpty()) {
            if (!entry.line.trimmed().isEmpty())
                lastText = i;
            continue;
        }
        if (SameName(entry.key, name)) {
            entry.value = text;
            entry.line.clear();
            return;
        }
        lastKey = i;
    }
    // After the section's last key; in a section without keys, after its comments, so the blank
    // lines that part it from the next section stay where they are.
    const qsizetype position = (lastKey >= 0 ? lastKey : lastText) + 1;
    target.entries.insert(position, Entry{name, text, {}});
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (const Section &section : m_sections) {
        if (!names.contains(section.name, Qt::CaseInsensitive))
            names.append(section.name);
    }
    return names;
}

// A section or key that occurs more than once goes as a whole, so nothing of it is read afterwards.
void IniFile::EraseSection(const QString &section)
{
    const QString name = CleanName(section);
    m_sections.removeIf([&](const Section &candidate) { return SameName(candidate.name, name); });
}

bool IniFile::UpdateFile() const
{
    const QString text = Compose();
    const QByteArray bytes = m_encoding == Encoding::Utf8 ? text.toUtf8() : ToCodePage(text, CodePageId::Windows1250);
    if (!MayReplace(m_path))
        return false;
    return ReplaceWholeFile(m_path, bytes);
}

} // namespace zorva

#include "CodePage.h"

#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include <iconv.h>

namespace zorva {

namespace {

constexpr const char *Utf16Name = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor per direction, code page and thread: opening one costs far more than a
// short conversion, and a descriptor carries state, so threads must not share it.
class Converter {
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts all of the input; an input unit the target cannot hold (or that is not valid in the
    // source) becomes the replacement bytes. unitSize is the source's code unit size in bytes.
    QByteArray Convert(const char *input, qsizetype inputSize, qsizetype unitSize,
                       const QByteArray &replacement, qsizetype outputSize)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray output(outputSize + replacement.size(), Qt::Uninitialized);
        char *in = const_cast<char *>(input);
        size_t inLeft = size_t(inputSize);
        qsizetype written = 0;
        while (inLeft > 0) {
            char *out = output.data() + written;
            size_t outLeft = size_t(output.size() - written);
            const size_t result = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            written = out - output.data();
            if (result != size_t(-1))
                break;
            if (errno == E2BIG) {
                output.resize(output.size() * 2 + replacement.size());
                continue;
            }
            if (output.size() - written < replacement.size())
                output.resize(output.size() * 2 + replacement.size());
            memcpy(output.data() + written, replacement.constData(), size_t(replacement.size()));
            written += replacement.size();
            if (errno == EINVAL) // an incomplete unit at the end: nothing follows it
                break;
            const size_t skip = SkipLength(in, inLeft, unitSize);
            in += skip;
            inLeft -= skip;
        }
        output.truncate(written);
        return output;
    }

private:
    // A surrogate pair is one character that became one replacement; anything else is one unit.
    static size_t SkipLength(const char *in, size_t inLeft, qsizetype unitSize)
    {
        if (unitSize != 2 || inLeft < 4)
            return std::min(size_t(unitSize), inLeft);
        char16_t first;
        char16_t second;
        memcpy(&first, in, 2);
        memcpy(&second, in + 2, 2);
        return QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second) ? 4 : 2;
    }

    iconv_t m_cd;
};

enum class Direction { Encode, Decode };

// Opened on first use, so a thread pays only for the code pages it converts.
Converter &ConverterFor(CodePageId codePage, Direction direction)
{
    thread_local std::map<std::pair<CodePageId, Direction>, Converter> converters;
    const std::pair key(codePage, direction);
    auto found = converters.find(key);
    if (found == converters.end()) {
        const bool encode = direction == Direction::Encode;
        const char *to = encode ? CodePageName(codePage) : Utf16Name;
        const char *from = encode ? Utf16Name : CodePageName(codePage);
        found = converters.try_emplace(key, to, from).first;
    }
    return found->second;
}

} // namespace

const char *CodePageName(CodePageId codePage)
{
    switch (codePage) {
    case CodePageId::Windows1250:
        return "windows-1250";
    case CodePageId::Iso8859_2:
        return "ISO-8859-2";
    case CodePageId::Cp852:
        return "IBM852";
    }
    return "ISO-8859-2";
}

QByteArray ToCodePage(const QString &text, CodePageId codePage)
{
    if (text.isEmpty())
        return {};
    // Single-byte code pages: never more bytes out than UTF-16 units in.
    return ConverterFor(codePage, Direction::Encode)
        .Convert(reinterpret_cast<const char *>(text.utf16()), text.size() * 2, 2, QByteArrayLiteral("?"),
                 text.size());
}

QString FromCodePage(const QByteArray &bytes, CodePageId codePage)
{
    if (bytes.isEmpty())
        return {};
    const char16_t question = u'?';
    const QByteArray replacement(reinterpret_cast<const char *>(&question), 2);
    const QByteArray utf16 = ConverterFor(codePage, Direction::Decode)
                                 .Convert(bytes.constData(), bytes.size(), 1, replacement, bytes.size() * 2);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

} // namespace zorva

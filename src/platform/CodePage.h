#pragma once

// Conversion between the program's texts and the single-byte code pages of its files and mail,
// through glibc iconv. A character the code page cannot hold becomes "?".
// Cp852 is the DOS ("OEM") code page of Polish Windows, in which ZIP archives store their names.

#include <QByteArray>
#include <QString>

namespace zorva {

enum class CodePageId { Windows1250, Iso8859_2, Cp852 };

// The code page's registered charset name ("windows-1250", "ISO-8859-2"), as iconv and MIME take it.
const char *CodePageName(CodePageId codePage);

QByteArray ToCodePage(const QString &text, CodePageId codePage);
QString FromCodePage(const QByteArray &bytes, CodePageId codePage);

} // namespace zorva

#pragma once

// What an editing form's fields hold, turned into record values, with the feedback every form
// shares: a field that cannot be read is painted InvalidFieldColor and counted in the caller's
// error counter; a number replaced by its nearer bound is painted CorrectedFieldColor and is no
// error. The forms' own change and click handlers give a field its normal colour back.

#include <QString>

#include <cstdint>

class QLineEdit;

namespace zorva {

inline constexpr uint32_t InvalidFieldColor = 0x667CFD;
inline constexpr uint32_t CorrectedFieldColor = 0xC0DCC0;

// The edit's whole number, brought into min..max (a negative number gives min). Text that is no
// 32-bit number: 0, the edit marked invalid and *errors + 1, its text left as it is. A number that
// had to be brought into range is written back into the edit, which is marked corrected.
uint32_t GetEditInt(QLineEdit *edit, uint32_t min, uint32_t max, int32_t *errors);

// The edit's decimal number (decimal comma) as a 32-bit float, without bounds. Text that is no
// number, or a number beyond the range of a float: 0.0, the edit marked invalid and *errors + 1.
float GetEditFloat(QLineEdit *edit, int32_t *errors);

// The text without its blanks, line and paragraph separators, control characters and format
// characters (such as the zero-width space or a direction mark); letters of every script stay.
QString StripNonPrintable(const QString &text);

} // namespace zorva

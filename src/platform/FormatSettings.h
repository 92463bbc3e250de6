#pragma once

// The Polish number and date formats the program shows and writes, fixed and never taken from the
// host locale: decimal comma, short date "dd.MM.yyyy", long time "HH:mm:ss".

#include <QChar>
#include <QDateTime>
#include <QString>

namespace zorva {

namespace FormatSettings {
inline constexpr QChar DecimalSeparator = QLatin1Char(',');
inline constexpr QChar DateSeparator = QLatin1Char('.');
inline constexpr QChar TimeSeparator = QLatin1Char(':');
inline const QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
inline const QString LongTimeFormat = QStringLiteral("HH:mm:ss");
} // namespace FormatSettings

// Fixed-point text with the given decimals and the given separator (the Polish comma by default),
// with a minus sign when the value is negative, also when it rounds to zero.
QString FormatFixed(double value, int decimals, QChar separator = FormatSettings::DecimalSeparator);
// A decimal number in the Polish format ("," separator; "." is accepted as well); ok false when
// the text is not one.
double ParseFloat(const QString &text, bool *ok);
QString FormatShortDate(const QDateTime &dateTime);
QString FormatLongTime(const QDateTime &dateTime);

} // namespace zorva

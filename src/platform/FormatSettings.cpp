#include "FormatSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zorva {

namespace {

// More decimals than a double holds make no sense; it also bounds a count read from a file.
constexpr int MaxDecimals = 18;

// Adds one unit in the last place of a string of decimal digits ("0.99" -> "1.00").
QString RoundUp(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'.')
            continue;
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return u'1' + digits;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Moves i past an optional sign.
void SkipSign(const QString &text, qsizetype &i)
{
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
}

// Moves i past a run of digits; how many there were.
qsizetype SkipDigits(const QString &text, qsizetype &i)
{
    const qsizetype start = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i - start;
}

// [sign] digits [separator [digits]] or [sign] separator digits, then [e [sign] digits].
bool IsDecimalNumber(const QString &text)
{
    qsizetype i = 0;
    SkipSign(text, i);
    qsizetype digits = SkipDigits(text, i);
    if (i < text.size() && (text[i] == u',' || text[i] == u'.')) {
        ++i;
        digits += SkipDigits(text, i);
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        SkipSign(text, i);
        if (SkipDigits(text, i) == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

// Rounds the shortest text that reads back as the same double, so a value shown as 2,345 rounds to
// 2,35 as the user expects, whatever its binary neighbour is.
QString FormatFixed(double value, int decimals, QChar separator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    decimals = std::clamp(decimals, 0, MaxDecimals);

    QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    qsizetype point = digits.indexOf(u'.');
    if (point < 0) {
        point = digits.size();
        digits += u'.';
    }
    const qsizetype wanted = point + 1 + decimals;
    if (digits.size() > wanted) {
        const bool up = digits[wanted] >= u'5';
        digits.truncate(wanted);
        if (up)
            digits = RoundUp(digits);
    } else {
        digits += QString(wanted - digits.size(), u'0');
    }
    // The sign is the value's: a negative value keeps its minus also when it rounds to zero
    // (-0.04 with one decimal is "-0,0"); only zero itself, -0.0 included, has none.
    const bool negative = value < 0;
    if (decimals == 0)
        digits.chop(1);
    else
        digits.replace(u'.', separator);
    if (negative)
        digits.prepend(u'-');
    return digits;
}

double ParseFloat(const QString &text, bool *ok)
{
    QString number = text.trimmed();
    bool converted = false;
    double value = 0.0;
    if (IsDecimalNumber(number)) {
        value = number.replace(u',', u'.').toDouble(&converted);
        converted = converted && std::isfinite(value);
    }
    if (!converted)
        value = 0.0;
    if (ok)
        *ok = converted;
    return value;
}

QString FormatShortDate(const QDateTime &dateTime)
{
    return QLocale::c().toString(dateTime, FormatSettings::ShortDateFormat);
}

QString FormatLongTime(const QDateTime &dateTime)
{
    return QLocale::c().toString(dateTime, FormatSettings::LongTimeFormat);
}

} // namespace zorva

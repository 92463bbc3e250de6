/*
 * Converts between QDateTime and a double that counts days from the date ZeroDay() gives. One
 * direction joins the signed day count and the share of the day into one number, the other splits
 * them again, to the millisecond and in local time.
 */
#include "DateTimeValue.h"

#include <cmath>

namespace zorva {

namespace {

constexpr qint64 MsecsPerDay = 86400000;
// The platform's own range: 0001-01-01 00:00 to 9999-12-31 23:59:59.999.
constexpr double FirstDay = -693593.0;
constexpr double LastDay = 2958466.0;

QDate ZeroDay()
{
    return QDate(1899, 12, 30);
}

} // namespace

// Before the zero day the whole part counts days back and the fraction still counts the time of
// day forward, so 1899-12-29 06:00 is -1.25, not -0.75.
DateTimeValue ToDateTimeValue(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const QDateTime local = dateTime.toLocalTime();
    const double days = double(ZeroDay().daysTo(local.date()));
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime FromDateTimeValue(DateTimeValue value)
{
    if (!std::isfinite(value) || value < FirstDay || value >= LastDay)
        return {};
    qint64 days = 0;
    qint64 msecs = 0;
    if (value >= 0) {
        // Rounding the whole product before splitting it lets a time just short of midnight carry
        // into the date: 1.9999999999 becomes 172800000 ms, so day 2 and 0 ms.
        const qint64 total = std::llround(value * double(MsecsPerDay));
        days = total / MsecsPerDay;
        msecs = total % MsecsPerDay;
    } else {
        // For -1.25 the whole part is -1 and the remainder 0.25, which makes 21600000 ms, 06:00 on
        // 1899-12-29.
        const double whole = std::trunc(value);
        days = qint64(whole);
        msecs = std::llround((whole - value) * double(MsecsPerDay));
        if (msecs == MsecsPerDay) {
            --days;
            msecs = 0;
        }
    }
    return QDateTime(ZeroDay().addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

DateTimeValue NowDateTimeValue()
{
    return ToDateTimeValue(QDateTime::currentDateTime());
}

void KeepLocalTimeZoneLoaded()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace zorva

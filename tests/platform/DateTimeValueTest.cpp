/*
 * Checks the conversion between QDateTime and a double that counts days from 30 December 1899,
 * with the time of day as its fraction. The fixture switches the process to Warsaw time for each
 * test and puts the earlier setting back, so the expected values do not depend on the machine.
 */
#include "platform/DateTimeValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace zorva {
namespace {

// Local time in a zone with summer time, so local and UTC differ and a day can be 23 hours long.
class DateTimeValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TZ");
        // qgetenv gives an empty array both for an unset and for an empty TZ; the flag tells
        // TearDown which of them to restore.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Warsaw");
        // Makes the C library read the changed TZ. The check after it expects summer time, two
        // hours or 7200 seconds ahead of UTC; if it fails, the test body is skipped but TearDown
        // still runs.
        tzset();
        ASSERT_EQ(QDateTime(QDate(2000, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200)
            << "the local time zone did not follow TZ";
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadZone = false;
};

struct KnownValue {
    QDate date;
    QTime time;
    double value;
};

TEST_F(DateTimeValueTest, KnownValues)
{
    // 18:30:15.250 is 66615250 ms into the day. For -1.25 the whole part goes back one day to 29
    // December and the .25 counts forward to 06:00.
    const KnownValue cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1899, 12, 31), QTime(0, 0), 1.0},
        {QDate(1900, 1, 1), QTime(0, 0), 2.0},
        {QDate(2000, 1, 1), QTime(12, 0), 36526.5},
        {QDate(2000, 1, 1), QTime(18, 0), 36526.75},
        {QDate(2024, 7, 15), QTime(18, 30, 15, 250), 45488 + (66615250.0 / 86400000.0)},
        // The wall clock counts on a day of 23 hours: 03:30 after the spring change.
        {QDate(2024, 3, 31), QTime(3, 30), 45382 + 3.5 / 24},
        // Before the zero day the fraction still counts the time of day forward.
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(1899, 12, 28), QTime(12, 0), -2.5},
    };
    for (const KnownValue &known : cases) {
        const QDateTime dateTime(known.date, known.time);
        SCOPED_TRACE(dateTime.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_DOUBLE_EQ(ToDateTimeValue(dateTime), known.value);
        EXPECT_EQ(FromDateTimeValue(known.value), dateTime);
    }
}

TEST_F(DateTimeValueTest, MillisecondsSurviveTheRoundTrip)
{
    for (const QDate date : {QDate(1899, 12, 30), QDate(1970, 1, 1), QDate(2024, 10, 27), QDate(2099, 12, 31)}) {
        for (int msecs : {0, 1, 999, 1000, 43200000 - 1, 43200000, 86400000 - 1}) {
            const QDateTime dateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
            EXPECT_EQ(FromDateTimeValue(ToDateTimeValue(dateTime)), dateTime)
                << dateTime.toString(Qt::ISODateWithMs).toStdString();
        }
    }
    for (double value : {-693593.0, -1.5, 0.000001, 45000.123456789, 2958465.99999999}) {
        const QDateTime dateTime = FromDateTimeValue(value);
        ASSERT_TRUE(dateTime.isValid()) << value;
        // The date keeps whole milliseconds, so a value may move by half of one, about 5.8e-9 of a
        // day; the 1e-9 leaves room for floating-point rounding.
        EXPECT_NEAR(ToDateTimeValue(dateTime), value, 0.5 / 86400000.0 + 1e-9) << value;
    }
}

TEST_F(DateTimeValueTest, OtherTimeSpecsCountInLocalTime)
{
    const QDateTime utc(QDate(2024, 7, 15), QTime(10, 0), Qt::UTC);
    // 10:00 UTC is 12:00 in Warsaw in July, hence the half day.
    EXPECT_DOUBLE_EQ(ToDateTimeValue(utc), 45488.5);
}

TEST_F(DateTimeValueTest, ValuesOutsideTheRangeAreInvalid)
{
    // The last two lie one step outside the years 1 to 9999.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2958466.0, -693594.0})
        EXPECT_FALSE(FromDateTimeValue(value).isValid()) << value;
    // An invalid date gives the same number as the zero day, so the value alone cannot tell them
    // apart.
    EXPECT_EQ(ToDateTimeValue(QDateTime()), 0.0);
}

TEST_F(DateTimeValueTest, NowIsTheCurrentLocalTime)
{
    // Two readings around the call replace a tolerance; all three may be equal within one
    // millisecond.
    const double before = ToDateTimeValue(QDateTime::currentDateTime());
    const double now = NowDateTimeValue();
    const double after = ToDateTimeValue(QDateTime::currentDateTime());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
} // namespace zorva

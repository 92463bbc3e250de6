/*
 * Pins the number and date helpers to exact strings and values: a comma for decimals, no digit
 * grouping, and day.month.year dates. The fixture swaps the process-wide Qt and C locales in
 * before a test body runs and puts the old ones back afterwards, so later tests in the same
 * program are unaffected. The tests are parameterized, and the instantiation at the end multiplies
 * them by the host locales. Most bodies walk a table of inputs and stream the input into the
 * failure message.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <limits>
#include <string>

namespace zorva {
namespace {

// Each case runs with the program's locale (and the C library's, where the host has it) set to
// one whose formats differ from the Polish ones, to show that none of them leaks in.
class FormatSettingsTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        m_previousLocale = QLocale();
        // The returned pointer refers to storage that a later setlocale call may overwrite, so the
        // name is copied into a std::string before the locale changes.
        m_previousCLocale = std::setlocale(LC_ALL, nullptr);
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        std::setlocale(LC_ALL, (std::string(GetParam()) + ".UTF-8").c_str());
    }
    void TearDown() override
    {
        QLocale::setDefault(m_previousLocale);
        std::setlocale(LC_ALL, m_previousCLocale.c_str());
    }

private:
    QLocale m_previousLocale;
    std::string m_previousCLocale;
};

struct FixedCase {
    double value;
    int decimals;
    const char *expected;
};

TEST_P(FormatSettingsTest, FormatFixedRoundsHalfAwayFromZero)
{
    // Rounding follows the decimal digits as written, not the exact binary value: 1.005 is stored
    // slightly below 1.005, yet must give "1,01". Ties go away from zero, so 2.5 gives "3" where
    // half-to-even would give "2".
    const FixedCase cases[] = {
        {0.0, 2, "0,00"},
        {12.0, 3, "12,000"},
        {3.14159, 2, "3,14"},
        {0.125, 2, "0,13"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {1.005, 2, "1,01"},
        {2.345, 2, "2,35"},
        {-12.3456, 3, "-12,346"},
        {0.999, 2, "1,00"},
        {9.995, 2, "10,00"},
        {-99.96, 1, "-100,0"},
        {123456789.0, 1, "123456789,0"},
        {1e15, 0, "1000000000000000"},
        {1e-7, 3, "0,000"},
        {0.1 + 0.2, 17, "0,30000000000000004"},
        {std::numeric_limits<double>::denorm_min(), 2, "0,00"},
        // A negative value keeps its sign when it rounds to zero; zero itself has none.
        {-0.04, 1, "-0,0"},
        {-0.001, 2, "-0,00"},
        {-0.4, 0, "-0"},
        {-0.05, 1, "-0,1"},
        {-1e-7, 3, "-0,000"},
        {-std::numeric_limits<double>::denorm_min(), 2, "-0,00"},
        {-0.0, 1, "0,0"},
        {-0.0, 0, "0"},
        // The count of decimals is held to 0..18.
        {2.5, -3, "3"},
        {1.0, 40, "1,000000000000000000"},
    };
    for (const FixedCase &c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), QString::fromUtf8(c.expected)) << c.value << " " << c.decimals;
}

TEST_P(FormatSettingsTest, FormatFixedWithAnotherSeparatorAndNonNumbers)
{
    EXPECT_EQ(FormatFixed(-3.14159, 3, u'.'), u"-3.142");
    EXPECT_EQ(FormatFixed(1234.5, 1, u'.'), u"1234.5");
    // For non-numbers the count of decimals has no effect on the text.
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 2), u"NAN");
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2), u"INF");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 2), u"-INF");
}

struct ParseCase {
    const char *text;
    double value;
};

TEST_P(FormatSettingsTest, ParseFloatTakesEitherSeparator)
{
    const ParseCase cases[] = {
        {"1,5", 1.5},     {"1.5", 1.5},         {"-2,25", -2.25},   {"+3", 3.0},   {",5", 0.5},
        {"5,", 5.0},      {" \t7,25 ", 7.25},   {"0", 0.0},         {"1e3", 1000}, {"1,5E-2", 0.015},
        {"-0,000", -0.0}, {"123456789,125", 123456789.125},
    };
    for (const ParseCase &c : cases) {
        // Starts as the opposite of the expected result, so the check also proves that ParseFloat
        // sets it.
        bool ok = false;
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromUtf8(c.text), &ok), c.value) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST_P(FormatSettingsTest, ParseFloatRejectsWhatIsNotANumber)
{
    // "1e999" has valid syntax but overflows a double, and must fail rather than give infinity.
    // The Arabic-Indic digits must fail even under ar_EG.
    for (const char *text : {"", " ", "abc", "1,2,3", "1.2,3", "1 000", "--1", "+-1", "1e", "1e+", "e5", "inf",
                             "nan", "0x10", "1,5x", "x1", "+", ",", "-,", "1e999", "١٢", "1,5 V"}) {
        bool ok = true;
        EXPECT_EQ(ParseFloat(QString::fromUtf8(text), &ok), 0.0) << text;
        EXPECT_FALSE(ok) << text;
    }
    // The success flag is optional: a null pointer is accepted.
    EXPECT_EQ(ParseFloat(QStringLiteral("junk"), nullptr), 0.0);
}

TEST_P(FormatSettingsTest, DatesAndTimesInThePolishFormat)
{
    // The half second is cut off, not rounded up: 7:08:09.500 gives "07:08:09". An invalid
    // date-time gives an empty string.
    const QDateTime dateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500));
    EXPECT_EQ(FormatShortDate(dateTime), u"05.03.2024");
    EXPECT_EQ(FormatLongTime(dateTime), u"07:08:09");
    EXPECT_EQ(FormatLongTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), u"23:59:59");
    EXPECT_EQ(FormatShortDate(QDateTime()), QString());
}

INSTANTIATE_TEST_SUITE_P(HostLocales, FormatSettingsTest, ::testing::Values("en_US", "de_DE", "ar_EG", "pl_PL"));

} // namespace
} // namespace zorva

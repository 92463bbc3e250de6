/*
 * Checks the helpers that forms use to read, correct and mark their input fields. Text is
 * converted to a number, and the outcome is shown as a background colour and, for unreadable text,
 * added to an error counter. Time pickers are handled as seconds since midnight, with clamping and
 * with typing over the whole text. The last test ties the marks to the user's next touch of the
 * field. Several tests depend on keyboard focus and so on an active window.
 */
#include "config/EditHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace zorva;

namespace {

// The window colour of an edit (made when asked: no widget before the application).
QColor NormalColour()
{
    return QLineEdit().palette().color(QPalette::Base);
}

// Marks are set as the Base colour of the field's own palette, so reading that role tells which
// mark is on.
QColor Background(const QLineEdit &edit)
{
    return edit.palette().color(QPalette::Base);
}

// The text in what also becomes the test's name, so it must be unique and free of blanks and
// punctuation.
struct IntCase {
    const char *what;
    const char *text;
    uint32_t min;
    uint32_t max;
    uint32_t result;
    const char *textAfter;
    // Clamped means the text was rewritten to the bound, and Invalid means it was left as typed
    // and counted as an error.
    enum Mark { None, Clamped, Invalid } mark;
};

void PrintTo(const IntCase &c, std::ostream *os)
{
    *os << c.what;
}

class GetEditIntCases : public ::testing::TestWithParam<IntCase> {};

} // namespace

TEST_P(GetEditIntCases, ConvertsClampsOrMarks)
{
    const IntCase &c = GetParam();
    QLineEdit edit;
    edit.setText(QString::fromUtf8(c.text));
    // Starts at 2 so that adding one can be told from setting the counter to one.
    int32_t errors = 2;

    EXPECT_EQ(GetEditInt(&edit, c.min, c.max, &errors), c.result);

    EXPECT_EQ(edit.text(), QString::fromUtf8(c.textAfter));
    // A clamped value counts as corrected, not as an error, so just the Invalid rows raise the
    // counter.
    EXPECT_EQ(errors, c.mark == IntCase::Invalid ? 3 : 2);
    const QColor expected = c.mark == IntCase::Invalid   ? BgrColor(ErrorMarkColor)
                            : c.mark == IntCase::Clamped ? BgrColor(ClampMarkColor)
                                                         : NormalColour();
    EXPECT_EQ(Background(edit), expected);
}

// The lower bound is applied before the upper one: 50 with the bounds 100 and 10 rises to 100 and
// then drops to 10. The text is parsed as a signed 32-bit number, so 2147483648 is invalid rather
// than clamped, whatever the bounds. Invalid text returns 0 even where the minimum is 10, so a
// caller has to look at the counter. Text that is already in range stays as typed, such as "-0" or
// " 42 ".
INSTANTIATE_TEST_SUITE_P(
    Table, GetEditIntCases,
    ::testing::Values(
        IntCase{"Inside", "500", 10, 1000, 500, "500", IntCase::None},
        IntCase{"AtMin", "10", 10, 1000, 10, "10", IntCase::None},
        IntCase{"AtMax", "1000", 10, 1000, 1000, "1000", IntCase::None},
        IntCase{"BelowMin", "5", 10, 1000, 10, "10", IntCase::Clamped},
        IntCase{"JustBelowMin", "9", 10, 1000, 10, "10", IntCase::Clamped},
        IntCase{"JustAboveMax", "1001", 10, 1000, 1000, "1000", IntCase::Clamped},
        IntCase{"NegativeGoesToMin", "-5", 1, 10000, 1, "1", IntCase::Clamped},
        IntCase{"NegativeWithMinZero", "-1", 0, 9999, 0, "0", IntCase::Clamped},
        IntCase{"MinusZeroIsZero", "-0", 0, 9999, 0, "-0", IntCase::None},
        IntCase{"LargestInt", "2147483647", 0, 4294967295u, 2147483647u, "2147483647", IntCase::None},
        IntCase{"SmallestInt", "-2147483648", 0, 4294967295u, 0, "0", IntCase::Clamped},
        IntCase{"MinAboveMaxGivesMax", "50", 100, 10, 10, "10", IntCase::Clamped},
        IntCase{"PlusSign", "+7", 0, 100, 7, "+7", IntCase::None},
        IntCase{"BlanksAround", " 42 ", 0, 100, 42, " 42 ", IntCase::None},
        IntCase{"Letters", "abc", 0, 100, 0, "abc", IntCase::Invalid},
        IntCase{"Empty", "", 10, 100, 0, "", IntCase::Invalid},
        IntCase{"OnlyBlanks", "   ", 10, 100, 0, "   ", IntCase::Invalid},
        IntCase{"DigitsThenLetter", "12a", 0, 100, 0, "12a", IntCase::Invalid},
        IntCase{"Decimal", "1,5", 0, 100, 0, "1,5", IntCase::Invalid},
        IntCase{"BeyondInt32", "2147483648", 0, 100, 0, "2147483648", IntCase::Invalid},
        IntCase{"ElevenDigits", "12345678901", 0, 100, 0, "12345678901", IntCase::Invalid},
        IntCase{"BlankInside", "1 2", 0, 100, 0, "1 2", IntCase::Invalid}),
    [](const auto &info) { return std::string(info.param.what); });

// The counter is optional, and the field is marked all the same.
TEST(GetEditInt, CountsIntoNoCounterWhenGivenNone)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("x"));
    EXPECT_EQ(GetEditInt(&edit, 0, 10, nullptr), 0u);
    EXPECT_EQ(Background(edit), BgrColor(ErrorMarkColor));
}

namespace {

// There are no bounds here, so a text is either valid or an error and no third mark exists.
struct FloatCase {
    const char *what;
    const char *text;
    bool valid;
    float result;
};

void PrintTo(const FloatCase &c, std::ostream *os)
{
    *os << c.what;
}

class GetEditFloatCases : public ::testing::TestWithParam<FloatCase> {};

} // namespace

TEST_P(GetEditFloatCases, ConvertsWithTheDecimalCommaOrMarks)
{
    const FloatCase &c = GetParam();
    QLineEdit edit;
    edit.setText(QString::fromUtf8(c.text));
    int32_t errors = 0;

    const float value = GetEditFloat(&edit, &errors);

    // An exact comparison works because the result is rounded to float just as the literal is.
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(errors, c.valid ? 0 : 1);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)); // never rewritten
    EXPECT_EQ(Background(edit), c.valid ? NormalColour() : BgrColor(ErrorMarkColor));
}

// The comma is the decimal sign and a point is refused. The value must also fit a float: 3,4e38
// does, 1e39 fits just a double, and 1e400 fits neither.
INSTANTIATE_TEST_SUITE_P(
    Table, GetEditFloatCases,
    ::testing::Values(FloatCase{"Comma", "1,5", true, 1.5f}, FloatCase{"Negative", "-12,25", true, -12.25f},
                      FloatCase{"Integer", "7", true, 7.0f}, FloatCase{"Exponent", "1,5e3", true, 1500.0f},
                      FloatCase{"RoundedToFloat", "0,1", true, 0.1f},
                      FloatCase{"LargeStillAFloat", "3,4e38", true, 3.4e38f},
                      FloatCase{"Point", "1.5", false, 0.0f}, FloatCase{"Letters", "abc", false, 0.0f},
                      FloatCase{"Empty", "", false, 0.0f}, FloatCase{"TwoCommas", "1,2,3", false, 0.0f},
                      FloatCase{"TrailingLetter", "1,5x", false, 0.0f},
                      FloatCase{"OnlySign", "-", false, 0.0f},
                      FloatCase{"BeyondFloat", "1e39", false, 0.0f}, FloatCase{"Infinite", "1e400", false, 0.0f}),
    [](const auto &info) { return std::string(info.param.what); });

// Characters are judged by their Unicode class, not by an ASCII range, so accented letters and the
// degree sign stay. Surrogates are kept in pairs and dropped when alone.
TEST(StripNonPrintable, DropsBlanksControlAndFormatCharactersAndKeepsEveryLetter)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Zbiornik nr 1"), QStringLiteral("Zbiorniknr1")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("Zółw"), QStringLiteral("Zółw")},
        {QStringLiteral("ąęłśżźćńó ĄĘŁŚŻŹĆŃÓ üÜ"), QStringLiteral("ąęłśżźćńóĄĘŁŚŻŹĆŃÓüÜ")},
        {QStringLiteral("a\tb\nc\rd\u007fe\u0085f"), QStringLiteral("abcdef")},
        {QStringLiteral("1\u00a02\u20293\u2028"), QStringLiteral("123")},             // no-break, paragraph, line
        {QStringLiteral("x\u200by\u200ez\ufeff"), QStringLiteral("xyz")},             // format characters
        {QStringLiteral("-12,5°C"), QStringLiteral("-12,5°C")},
        {QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},              // a pair stays whole
        {QString(QChar(0xD800)) + QStringLiteral("k") + QChar(0xDC00), QStringLiteral("k")}, // lone halves go
    };
    for (const auto &c : cases) {
        const QString input = c.in;
        EXPECT_EQ(StripNonPrintable(input), c.out) << c.in.toStdString();
        // The result is a separate string and the argument keeps its text.
        EXPECT_EQ(input, c.in);
    }
}

TEST(ErrorCount, ReadsBledyAndTheCount)
{
    EXPECT_EQ(ErrorCountText(0), QStringLiteral("Błędy: 0"));
    EXPECT_EQ(ErrorCountText(12), QStringLiteral("Błędy: 12"));
    QLabel label;
    ShowErrorCount(&label, 3);
    EXPECT_EQ(label.text(), QStringLiteral("Błędy: 3"));
}

TEST(SecondsPicker, ShowsAndReadsTheTimeOfDay)
{
    QWidget parent;
    QDateTimeEdit *picker = MakeSecondsPicker(&parent, QStringLiteral("PoolingTime"));
    EXPECT_EQ(picker->objectName(), QStringLiteral("PoolingTime"));
    // The picker holds a date as well, and this odd one shows at the end whether setting the
    // seconds disturbs it.
    picker->setDate(QDate(2024, 3, 5));

    const struct {
        uint32_t seconds;
        const char *shown;
    } cases[] = {{0, "00:00:00"}, {1, "00:00:01"}, {59, "00:00:59"}, {60, "00:01:00"},
                 {3661, "01:01:01"}, {43200, "12:00:00"}, {86399, "23:59:59"}};
    // Each value must survive the round trip, for example 3661 = 3600 + 60 + 1 as 01:01:01.
    for (const auto &c : cases) {
        SetPickerSeconds(picker, c.seconds);
        EXPECT_EQ(picker->text(), QLatin1String(c.shown));
        EXPECT_EQ(GetPickerSeconds(picker), c.seconds);
    }
    EXPECT_EQ(picker->date(), QDate(2024, 3, 5));

    // Beyond the day the picker shows its last second.
    SetPickerSeconds(picker, 86400);
    // Without the cap 86400 would wrap to midnight and read back as 0.
    EXPECT_EQ(GetPickerSeconds(picker), 86399u);
    SetPickerSeconds(picker, 4294967295u);
    EXPECT_EQ(GetPickerSeconds(picker), 86399u);

    // Milliseconds are not seconds.
    picker->setTime(QTime(0, 0, 7, 999));
    // The fraction is cut off, not rounded, so 7.999 seconds read as 7.
    EXPECT_EQ(GetPickerSeconds(picker), 7u);
}

TEST(SecondsPicker, ClampRaisesToTheLowerBoundAndWritesBack)
{
    QWidget parent;
    QDateTimeEdit *picker = MakeSecondsPicker(&parent, QStringLiteral("p"));
    int changes = 0;
    QObject::connect(picker, &QDateTimeEdit::timeChanged, [&] { ++changes; });

    // As with the number fields, the upper bound wins when the two cross: 100 with 200..50 rises
    // to 200 and ends at 50. A maximum of 86400 is allowed although the picker itself stops at
    // 86399.
    const struct {
        uint32_t before;
        uint32_t min;
        uint32_t max;
        uint32_t after;
    } cases[] = {{3, 5, 86400, 5},   {600, 5, 86400, 600}, {5, 5, 86400, 5},
                 {0, 1, 86399, 1},   {4, 5, 5, 5},         {700, 5, 600, 600},
                 {100, 200, 50, 50}, {86399, 0, 86400, 86399}};
    for (const auto &c : cases) {
        SetPickerSeconds(picker, c.before);
        ClampPickerSeconds(picker, c.min, c.max);
        EXPECT_EQ(GetPickerSeconds(picker), c.after) << c.before << " " << c.min << ".." << c.max;
    }
    // The setters must let timeChanged through, since forms listen to it.
    EXPECT_GT(changes, 0);

    // Bound inside the picker's own change handler, as the forms bind it.
    QObject::connect(picker, &QDateTimeEdit::timeChanged, picker, [picker] { ClampPickerSeconds(picker, 1, 86399); });
    // Setting 0 runs the handler, which sets 1 and so triggers the handler again. The second run
    // finds 1 within the bounds and changes nothing, which ends the recursion.
    picker->setTime(QTime(0, 0, 0));
    EXPECT_EQ(GetPickerSeconds(picker), 1u);

    // Anything but a picker is left alone.
    QLineEdit edit;
    // The call takes a plain widget or null, so the checks here are that nothing happens and
    // nothing crashes.
    ClampPickerSeconds(&edit, 1, 2);
    ClampPickerSeconds(nullptr, 1, 2);
}

TEST(SecondsPicker, ATimeTypedWholeOverTheWholeTextIsTakenWhole)
{
    QWidget parent;
    QDateTimeEdit *picker = MakeSecondsPicker(&parent, QStringLiteral("PoolingTime"));
    // Bound as the polling period's picker is bound, with its lower bound of one second.
    QObject::connect(picker, &QDateTimeEdit::timeChanged, picker, [picker] { ClampPickerSeconds(picker, 1, 86400); });
    parent.show();
    parent.activateWindow();
    // Key presses and focus changes reach the picker as intended only in an active window, so the
    // test stops here without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    picker->setFocus();
    // Taken before the first mark, as the colour to which the field must return.
    const QColor normal = picker->palette().color(QPalette::Base);

    // How the typing ends. Complete sends no further key, because the last digit of a full time is
    // enough to take it, while a shorter text waits for Return, Tab or the loss of focus.
    enum End { Complete, Return, Tab, FocusOut };
    // Missing parts count as zero, from the right: "0:5" is five minutes, 300 seconds, and "1230"
    // is 12:30, or 45000. A valid time still goes through the clamp, so 00:00:00 becomes 1.
    // Refused text leaves the earlier 600 in place and sets the error mark. This covers parts out
    // of range, too many or empty parts, and digit groups such as "7" or "123" that do not split
    // into pairs.
    const struct {
        uint32_t before;
        const char *typed;
        End end;
        uint32_t after;
        bool refused;
    } cases[] = {
        {3600, "00:10:00", Complete, 600, false},  {600, "02:05:00", Complete, 7500, false},
        {3600, "001000", Complete, 600, false},    {600, "23:59:59", Complete, 86399, false},
        {3600, "0:5", Return, 300, false},         {3600, "1230", Return, 45000, false},
        {3600, "7:08:9", Return, 25689, false},    {600, "12", FocusOut, 43200, false},
        {600, "1:2", Tab, 3720, false},            {600, "1:2:3", Return, 3723, false},
        {600, "00:00:00", Complete, 1, false},     {600, "00:10:00", Complete, 600, false},
        {600, "25:00:00", Complete, 600, true},    {600, "12:61:00", Complete, 600, true},
        {600, "7", Return, 600, true},             {600, "1:2:3:4", Return, 600, true},
        {600, "123", FocusOut, 600, true},         {600, "::", Return, 600, true},
    };
    // A second field that can take the focus, for the rows that end by leaving the picker.
    QLineEdit other(&parent);
    other.show();
    for (const auto &c : cases) {
        picker->setFocus();
        SetPickerSeconds(picker, c.before);
        // Selects the whole text, so that the typed characters replace the complete time and not
        // one section of it.
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, QLatin1String(c.typed));
        if (c.end == Return)
            QTest::keyClick(picker, Qt::Key_Return);
        else if (c.end == Tab)
            QTest::keyClick(picker, Qt::Key_Tab);
        else if (c.end == FocusOut)
            other.setFocus();
        EXPECT_EQ(GetPickerSeconds(picker), c.after) << c.typed;
        // Whatever was typed, the field ends up showing its time in full, so "0:5" becomes
        // 00:05:00 and refused text disappears.
        EXPECT_EQ(picker->text(), picker->time().toString(QStringLiteral("HH:mm:ss"))) << c.typed;
        EXPECT_EQ(picker->palette().color(QPalette::Base) == BgrColor(ErrorMarkColor), c.refused) << c.typed;
        // The next key the field takes clears the mark.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Up);
        EXPECT_EQ(picker->palette().color(QPalette::Base), normal) << c.typed;
    }

    // Typed whole, a time can be corrected and given up before it is taken.
    SetPickerSeconds(picker, 600);
    // Backspace removes the 1 and leaves "03:", and the rest completes it to 03:20:00, or 12000
    // seconds. The later "05" is dropped by Escape, which brings back both the time and its text.
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker, QStringLiteral("03:1"));
    QTest::keyClick(picker, Qt::Key_Backspace);
    QTest::keyClicks(picker, QStringLiteral("20:00"));
    EXPECT_EQ(GetPickerSeconds(picker), 3u * 3600 + 20 * 60);
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker, QStringLiteral("05"));
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_EQ(GetPickerSeconds(picker), 3u * 3600 + 20 * 60);
    EXPECT_EQ(picker->text(), QStringLiteral("03:20:00"));

    // One part at a time still works: the arrow keys and digits in the part under the cursor.
    SetPickerSeconds(picker, 600);
    // With a single section selected the picker keeps its usual behaviour: one hour up from 600
    // gives 4200, and typing 45 into the minutes gives 01:45:00, or 6300.
    picker->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(GetPickerSeconds(picker), 4200u);
    picker->setSelectedSection(QDateTimeEdit::MinuteSection);
    QTest::keyClicks(picker, QStringLiteral("45"));
    EXPECT_EQ(GetPickerSeconds(picker), 3600u + 45 * 60);
}

// Both kinds of touch are tried, a changed text for the error mark and a mouse press for the clamp
// mark.
TEST(FieldTouch, ChangeOrClickGivesTheWindowColourBack)
{
    QWidget parent;
    auto *edit = new QLineEdit(&parent);
    // Connected before any mark is set, so that it sees each later change, including those made by
    // GetEditInt itself.
    ClearMarkOnTouch(edit);
    parent.show();

    edit->setText(QStringLiteral("x"));
    int32_t errors = 0;
    GetEditInt(edit, 0, 10, &errors);
    ASSERT_EQ(Background(*edit), BgrColor(ErrorMarkColor));
    edit->setText(QStringLiteral("5"));
    EXPECT_EQ(Background(*edit), NormalColour());

    // A clamped value keeps its mark although its text was rewritten.
    edit->setText(QStringLiteral("50"));
    // Writing 10 over the 50 is a text change too, and would clear the mark if the mark did not
    // outlast the rewrite.
    EXPECT_EQ(GetEditInt(edit, 0, 10, &errors), 10u);
    ASSERT_EQ(Background(*edit), BgrColor(ClampMarkColor));

    // Sent straight to the field, so the handler has run by the time the colour is checked.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), edit->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(Background(*edit), NormalColour());
    // Just the unreadable "x" was counted. Clamping 50 to 10 added nothing.
    EXPECT_EQ(errors, 1);
}


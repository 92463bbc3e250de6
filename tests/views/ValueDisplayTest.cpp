/*
 * Checks how readings become text, markers and colours, from the formatting functions up to map
 * labels, boxes, indicators, table and tree. The fixture's tests go through Show, which stores a
 * reading, has it evaluated and drawn and runs pending events, and then compare controls found by
 * name. Alarm state is shared and carries over from one reading to the next, so the order of the
 * Show calls within a test matters. Thresholds and delays are written straight into Project before
 * the reading they act on. The last tests cover repeated readings, where a redraw must still pick
 * up whatever changed in between.
 */
#include "ViewsFixture.h"

#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/MinMax.h"
#include "views/ProjectTree.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTableView>

#include <functional>

#include <utility>
#include <vector>

namespace zorva::test {
namespace {

TEST(ValueTexts, PlaceholderHasOneDashPerDecimal)
{
    // With no decimals the comma goes too, so the text is three dashes and not "---,".
    EXPECT_EQ(MakeValuePlaceholder(3, 0), QStringLiteral("---"));
    EXPECT_EQ(MakeValuePlaceholder(3, 2), QStringLiteral("---,--"));
    EXPECT_EQ(MakeValuePlaceholder(3, 5), QStringLiteral("---,-----"));
}

TEST(ValueTexts, ReadingsInFixedPointWithTheDecimalComma)
{
    // A tie rounds away from zero: -12.25 with one decimal gives "-12,3". The sign survives
    // rounding to zero, as in "-0,00". At 1e20 the text changes to an exponent and the number of
    // decimals no longer counts; its digits are those of the nearest float, hence 1,00000002004088
    // and not a plain 1.
    const std::pair<std::pair<float, uint32_t>, const char *> cases[] = {
        {{21.5f, 2}, "21,50"},  {{7.0f, 0}, "7"},          {{2.345f, 2}, "2,35"},
        {{-0.004f, 2}, "-0,00"}, {{-12.25f, 1}, "-12,3"},  {{1e20f, 2}, "1,00000002004088E+20"},
        {{123456.0f, 5}, "123456,00000"}};
    for (const auto &[input, text] : cases)
        EXPECT_EQ(FormatValueText(input.first, input.second), QString::fromUtf8(text)) << text;
}

TEST(ValueTexts, MarkerPerState)
{
    EXPECT_EQ(GetAlarmMarker(StateNormal), QString());
    EXPECT_EQ(GetAlarmMarker(StateAlarm1), QStringLiteral(" [!1]"));
    EXPECT_EQ(GetAlarmMarker(StateAlarm2), QStringLiteral(" [!2]"));
    EXPECT_EQ(GetAlarmMarker(StateAlarmCom), QStringLiteral(" [!c]"));
    // A number without a marker of its own yields the empty text, the same as the normal state.
    EXPECT_EQ(GetAlarmMarker(4), QString());
}

class ValueDisplayTest : public ViewsTest {
protected:
    void SetUp() override
    {
        // The base set-up starts a new project, so it has to run before the devices are put into
        // it.
        ViewsTest::SetUp();
        // Two devices of the same make-up let a test see that drawing one leaves the other alone.
        // In the expected texts value 0 has no decimals, value 1 has one and value 2 has two.
        UseDevices({MakeDevice({3, 1, 0, 0}, 1), MakeDevice({3, 1, 0, 0}, 2)});
    }

    static ComponentRecord &Device(uint32_t d) { return Project.Components[d]; }

    // Redraws with the reading, then lets the indicators follow.
    void Show(uint32_t device, uint32_t value, float reading)
    {
        // The reading must be stored first, because ShowValue takes no reading and works on the
        // stored one. The events run last, so that indicator colours can be compared right after
        // the call.
        SetReading(device, value, reading);
        ShowValue(device, value);
        QCoreApplication::processEvents();
    }

    static QString Text(uint32_t device, uint32_t value)
    {
        // Values count from 0 in the arrays but from 1 in control names: Text(0, 2) reads the
        // label "ValValue3000".
        return Label(ValueControlName(u"ValValue", value + 1, device))->text();
    }

    // The colour of an unlit indicator. It is the window's Base role, whereas Background reads the
    // Window role of the indicator itself.
    static QColor Window() { return Views().Window->palette().color(QPalette::Base); }
};

TEST_F(ValueDisplayTest, ValueIsDrawnOnTheMapAndInItsBox)
{
    Show(0, 2, 21.5f);
    EXPECT_EQ(Text(0, 2), QStringLiteral("21,50 [bar]"));
    EXPECT_EQ(Label(QStringLiteral("ShowVal3000"))->text(), QStringLiteral("21,50 [bar]"));
    Show(0, 0, 3.0f);
    EXPECT_EQ(Text(0, 0), QStringLiteral("3 [bar]"));
    EXPECT_EQ(Text(1, 0), QStringLiteral("--- [bar]")); // another device's label is untouched

    // A value switched off in the boxes leaves its box as it was.
    Device(1).ShowEnable[1] = 0;
    // The label on the map still follows the reading, while the box keeps the placeholder from
    // when it was built.
    Show(1, 1, 4.0f);
    EXPECT_EQ(Text(1, 1), QStringLiteral("4,0 [bar]"));
    EXPECT_EQ(Label(QStringLiteral("ShowVal2001"))->text(), QStringLiteral("---,- [bar]"));
}

// One reading and the text expected after it. Steps build on each other: the same reading can show
// a marker or not, depending on the steps before it.
struct AlarmStep {
    float reading;
    const char *text;
};

struct AlarmCase {
    const char *name;
    // Pointers to the array members let one loop set whichever threshold and hysteresis a case
    // names, at the index of the value under test.
    float(ComponentRecord::*threshold)[MaxValues];
    float(ComponentRecord::*hysteresis)[MaxValues];
    float level;
    // Applies to both sides of the level, so the distance between raising and ending an alarm is
    // twice this number.
    float band;
    std::vector<AlarmStep> steps;
};

TEST_F(ValueDisplayTest, ThresholdsWithHysteresisRaiseAndEndTheirAlarms)
{
    // A high alarm is raised at level plus band and ends at level minus band, both limits
    // included. With level 50 and band 2, 51 raises nothing, 52 raises, 49 keeps the alarm and 48
    // ends it. A low alarm mirrors this: with level 10 and band 1 it is raised at 9, kept at 10.5
    // and ended at 11. With band 0 both limits fall on the level, and a reading of exactly 80
    // counts as raised.
    const std::vector<AlarmCase> cases = {
        {"alarm I high", &ComponentRecord::Alarm1HI, &ComponentRecord::Alarm1Hysteresis, 50, 2,
         {{51, "51,00 [bar]"}, {52, "52,00 [bar] [!1]"}, {49, "49,00 [bar] [!1]"}, {48, "48,00 [bar]"}}},
        {"alarm I low", &ComponentRecord::Alarm1LO, &ComponentRecord::Alarm1Hysteresis, 10, 1,
         {{9.5f, "9,50 [bar]"}, {9, "9,00 [bar] [!1]"}, {10.5f, "10,50 [bar] [!1]"}, {11, "11,00 [bar]"}}},
        {"alarm II high", &ComponentRecord::Alarm2HI, &ComponentRecord::Alarm2Hysteresis, 80, 0,
         {{79.9f, "79,90 [bar]"}, {80, "80,00 [bar] [!2]"}, {79.9f, "79,90 [bar]"}}},
        {"alarm II low", &ComponentRecord::Alarm2LO, &ComponentRecord::Alarm2Hysteresis, -5, 0.5f,
         {{-5.5f, "-5,50 [bar] [!2]"}, {-4.6f, "-4,60 [bar] [!2]"}, {-4.5f, "-4,50 [bar]"}}},
    };
    for (const AlarmCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An alarm still raised from the previous case would otherwise hold inside the band and
        // change the first steps.
        ClearAlarmStates();
        // A new record drops the threshold set by the previous case. The panel and box stay as
        // built and are simply drawn again.
        const ComponentRecord fresh = MakeDevice({3, 1, 0, 0}, 1);
        Device(0) = fresh;
        (Device(0).*c.threshold)[2] = c.level;
        (Device(0).*c.hysteresis)[2] = c.band;
        for (const AlarmStep &step : c.steps) {
            Show(0, 2, step.reading);
            EXPECT_EQ(Text(0, 2), QString::fromUtf8(step.text));
            EXPECT_EQ(Label(QStringLiteral("ShowVal3000"))->text(), QString::fromUtf8(step.text));
        }
    }
}

TEST_F(ValueDisplayTest, TheMoreSevereMarkerWins)
{
    Device(0).Alarm1LO[2] = 10;
    Device(0).Alarm2LO[2] = 5;
    Show(0, 2, 3);
    EXPECT_EQ(Text(0, 2), QStringLiteral("3,00 [bar] [!2]"));
    // A missing reading keeps the threshold alarms and adds the communication alarm, which shows.
    Show(0, 2, NoValue);
    EXPECT_EQ(Text(0, 2), QStringLiteral("---,-- [bar] [!c]"));
    // GetAlarmState gives the one state that is shown, while Raised keeps the alarms apart.
    // Checking both proves that the communication alarm covers alarm II without ending it.
    EXPECT_EQ(GetAlarmState(0, 2), StateAlarmCom);
    EXPECT_EQ(AlarmStates[0][2].Raised[Alarm2Low], 1);
}

TEST_F(ValueDisplayTest, DelayedAlarmShowsOnceItsSecondsHaveRunOut)
{
    // The delay counts calls of CountDownAlarmDelays. With 3, the marker is absent after the first
    // and second call and appears with the third.
    Project.Alarm1Time = 3;
    Device(0).Alarm1HI[1] = 50;
    Show(0, 1, 60);
    for (int second = 1; second <= 2; ++second) {
        EXPECT_EQ(Text(0, 1), QStringLiteral("60,0 [bar]")) << second;
        // Text and colour must change together, so a waiting alarm may not tint the label early.
        EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue2000"))), BgrColor(Device(0).ValueSmall[0]));
        CountDownAlarmDelays();
    }
    EXPECT_EQ(Text(0, 1), QStringLiteral("60,0 [bar]"));
    CountDownAlarmDelays();
    // No Show comes before this check: the countdown that ends the delay has to bring the marker
    // to the screen itself.
    EXPECT_EQ(Text(0, 1), QStringLiteral("60,0 [bar] [!1]"));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue2000"))), BgrColor(Device(0).ValueSmall[1]));
}

TEST_F(ValueDisplayTest, MissingReadingRaisesTheCommunicationAlarm)
{
    // The set-up leaves the communication delay at 0, so this alarm shows with the first missing
    // reading.
    Show(1, 1, NoValue);
    EXPECT_EQ(Text(1, 1), QStringLiteral("---,- [bar] [!c]"));
    QWidget *panel = Control(QStringLiteral("ComponentPanel001"));
    // Panel, description and box take their colours from separate arrays of the device, all
    // indexed by the state.
    EXPECT_EQ(Background(panel), BgrColor(Device(1).Panel[StateAlarmCom]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ComponentLabel001"))), BgrColor(Device(1).Description[StateAlarmCom]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ShowVal2001"))), BgrColor(Device(1).ValueBig[StateAlarmCom]));
    EXPECT_EQ(Background(Views().AlarmCom), QColor(Qt::red));
    EXPECT_EQ(TextColour(Views().AlarmCom), QColor(Qt::white));
    // A communication alarm lights its own indicator and must leave the one for threshold alarms
    // unlit.
    EXPECT_EQ(Background(Views().AlarmVal), Window());

    // With a delay the alarm waits its seconds; a reading in time ends it unseen.
    ClearAlarmStates();
    Project.AlarmComTime = 2;
    Show(0, 0, NoValue);
    EXPECT_EQ(Text(0, 0), QStringLiteral("--- [bar]"));
    CountDownAlarmDelays();
    CountDownAlarmDelays();
    EXPECT_EQ(Text(0, 0), QStringLiteral("--- [bar] [!c]"));
    // A reading ends the alarm at once; the delay applies to raising it, not to ending it.
    Show(0, 0, 1);
    EXPECT_EQ(Text(0, 0), QStringLiteral("1 [bar]"));
    EXPECT_EQ(Background(Views().AlarmCom), Window());
    EXPECT_EQ(TextColour(Views().AlarmCom), QColor(Qt::black));
}

TEST_F(ValueDisplayTest, PanelTakesTheWorstStateAndLabelsTheirOwn)
{
    Device(0).Alarm1HI[0] = 10;
    Device(0).Alarm1HI[1] = 10;
    Device(0).Alarm2HI[1] = 15;
    Show(0, 0, 20); // alarm I
    Show(0, 1, 20); // alarm II
    const ComponentRecord &d = Device(0);
    EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel000"))), BgrColor(d.Panel[StateAlarm2]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ComponentLabel000"))), BgrColor(d.Description[StateAlarm2]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue1000"))), BgrColor(d.ValueSmall[StateAlarm1]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValName1000"))), BgrColor(d.ValueSmall[StateAlarm1]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ShowVal1000"))), BgrColor(d.ValueBig[StateAlarm1]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue2000"))), BgrColor(d.ValueSmall[StateAlarm2]));
    EXPECT_EQ(Background(Views().AlarmVal), QColor(Qt::red));
    EXPECT_EQ(TextColour(Views().AlarmVal), QColor(Qt::white));
    EXPECT_EQ(Background(Views().AlarmCom), Window());

    // Ending the worse alarm must make the panel fall back to the state of value 0, not straight
    // to normal.
    Show(0, 1, 0); // only alarm I is left
    EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel000"))), BgrColor(d.Panel[StateAlarm1]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue2000"))), BgrColor(d.ValueSmall[StateNormal]));
    EXPECT_EQ(Background(Views().AlarmVal), QColor(Qt::yellow));
    EXPECT_EQ(TextColour(Views().AlarmVal), QColor(Qt::black));

    Show(0, 0, 0);
    EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel000"))), BgrColor(d.Panel[StateNormal]));
    EXPECT_EQ(Background(Views().AlarmVal), Window());
}

TEST_F(ValueDisplayTest, ProgramErrorsLightTheirIndicatorUntilCleared)
{
    SetProgramError(ErrDbOpen);
    // No reading is drawn in this test, so the indicators have to be updated by a direct call.
    UpdateAlarmIndicators();
    EXPECT_EQ(Background(Views().AlarmXXX), QColor(Qt::red));
    EXPECT_EQ(TextColour(Views().AlarmXXX), QColor(Qt::white));
    ClearAlarmStates();
    EXPECT_EQ(Background(Views().AlarmXXX), Window());
    EXPECT_EQ(TextColour(Views().AlarmXXX), QColor(Qt::black));
}

TEST_F(ValueDisplayTest, ClearDrawsThePlaceholderInNormalColoursWithoutEvaluating)
{
    Device(0).Alarm2HI[2] = 1;
    Show(0, 2, 5);
    // Makes sure an alarm is on screen first; otherwise the cleared text would prove nothing.
    ASSERT_EQ(Text(0, 2), QStringLiteral("5,00 [bar] [!2]"));
    RefreshValueDisplay(0, 2, true);
    EXPECT_EQ(Text(0, 2), QStringLiteral("---,-- [bar]"));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue3000"))), BgrColor(Device(0).ValueSmall[StateNormal]));
    // The stored alarm outlives the placeholder, since drawing with the clear flag changes the
    // screen and not the state.
    EXPECT_EQ(GetAlarmState(0, 2), StateAlarm2);
}

// A redraw of a reading in the states it was drawn in draws nothing; whatever else changed what
// the value looks like is painted by the next redraw, also of the same reading.
TEST_F(ValueDisplayTest, ARepeatedReadingLeavesNothingChangedUnpainted)
{
    struct Case {
        const char *name;
        // After the reading of 20 was drawn twice; the next redraw is of `reading`.
        std::function<void()> between;
        float reading;
        const char *text;
        DisplayState colour;
    };
    // The cases come in two kinds: the reading or its alarm state changes, or the controls lose
    // what was drawn while both stay the same. In the second kind, comparing with the last reading
    // drawn is not enough to decide that a redraw can be skipped.
    const Case cases[] = {
        {"a new reading", [] {}, 21, "21 [bar]", StateNormal},
        {"the same reading in alarm once its delay ran out",
         [] {
             Project.Alarm1Time = 1;
             Device(0).Alarm1HI[0] = 10;
             // Evaluating 20 against the threshold of 10 starts the delay of 1, which the next
             // call runs out. The Show that follows then meets the same reading in a new state.
             ShowValue(0, 0);
             CountDownAlarmDelays();
         },
         20, "20 [bar] [!1]", StateAlarm1},
        {"a missing reading", [] {}, NoValue, "--- [bar] [!c]", StateAlarmCom},
        {"the same reading after the placeholder was drawn", [] { RefreshValueDisplay(0, 0, true); }, 20, "20 [bar]",
         StateNormal},
        {"the same reading into a restyled panel", [] { CreateComponentPanel(Device(0), 0, false); }, 20, "20 [bar]",
         StateNormal},
        {"the same reading into a panel made anew", [] { CreateComponentPanel(Device(0), 0, true); }, 20, "20 [bar]",
         StateNormal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Delay and threshold set by one case would otherwise reach the next, so state and device
        // are both made anew.
        ResetViewState();
        UseDevices({MakeDevice({3, 1, 0, 0}, 1)});
        Show(0, 0, 20);
        // The second call makes 20 a repeated reading before the case changes anything.
        Show(0, 0, 20);
        ASSERT_EQ(Text(0, 0), QStringLiteral("20 [bar]"));
        c.between();
        Show(0, 0, c.reading);

        // What the labels and the panel paint with.
        EXPECT_EQ(TextColour(Label(ValueControlName(u"ValValue", 1, 0))), BgrColor(Device(0).ValueSmall[c.colour]));
        EXPECT_EQ(TextColour(Label(QStringLiteral("ShowVal1000"))), BgrColor(Device(0).ValueBig[c.colour]));
        EXPECT_EQ(Text(0, 0), QString::fromUtf8(c.text));
        EXPECT_EQ(Label(QStringLiteral("ShowVal1000"))->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel000"))), BgrColor(Device(0).Panel[c.colour]));
    }
}

// The table's MAX and MIN follow every reading taken, also those never drawn: a drawn reading
// that repeats the last one still writes the extremes reached between them.
TEST_F(ValueDisplayTest, ARepeatedReadingShowsTheExtremesTakenBetween)
{
    // Has to be set before the tables are set up, so that they get the rows for the extremes.
    Project.TableViewMinMax = 1;
    SetupProjectTables();
    const QAbstractItemModel *table = Views().ProjectTableView->model();
    // Column 2 holds the value's text; rows 0, 1 and 2 are the current reading, MAX and MIN.
    const auto cell = [table](int row) { return table->index(row, 2).data().toString(); };
    UpdateMinMax(20, 0, 0, 0);
    Show(0, 0, 20);
    ASSERT_EQ(cell(1), QStringLiteral("20 [bar]"));
    UpdateMinMax(35, 0, 0, 0); // taken, and overwritten before the display came round
    UpdateMinMax(20, 0, 0, 0);
    Show(0, 0, 20);
    EXPECT_EQ(cell(0), QStringLiteral("20 [bar]"));
    // The display never saw 35, and the reading drawn is 20 both times, yet MAX has to move from
    // 20 to 35.
    EXPECT_EQ(cell(1), QStringLiteral("35 [bar]"));
    EXPECT_EQ(cell(2), QStringLiteral("20 [bar]"));
}

// A table or tree built anew shows the placeholders: the same reading is written into them again.
TEST_F(ValueDisplayTest, ARepeatedReadingFillsATableAndTreeBuiltAnew)
{
    SetupProjectTables();
    Show(0, 0, 20);
    SetupProjectTables();
    Show(0, 0, 20);
    // The model is fetched after the second set-up, so the check reads the table that was built
    // last.
    EXPECT_EQ(Views().ProjectTableView->model()->index(0, 2).data().toString(), QStringLiteral("20 [bar]"));

    // The setting comes before the tree is built, so that its nodes are made with values.
    Project.ValuesInProjectTree = 1;
    ShowPage(Views().ProjectTree);
    BuildProjectTree();
    Show(0, 0, 20);
    // The tree's outline is printed on failure, because a missing text alone would not tell what
    // was built.
    EXPECT_TRUE(TreeOutline().join(u'\n').contains(QStringLiteral(":   20 [bar]"))) << TreeOutline().join(u'\n').toStdString();
}

} // namespace
} // namespace zorva::test

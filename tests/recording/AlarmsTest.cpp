/*
 * Checks the alarm states kept for each value of each device: four threshold alarms with
 * hysteresis and delay, and a communication alarm for a missing reading. A reading is stored in
 * CurrentValues and judged by EvaluateAlarms, which starts, keeps or ends alarms;
 * CountDownAlarmDelays then takes a second off the running delays and raises an alarm whose delay
 * reaches zero. States, readings and Project are globals, so the fixture resets them around each
 * test. Further tests cover moving whole device rows, reads that combine many states, and use from
 * several threads.
 */
#include "recording/Alarms.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

namespace zorva {
namespace {

using ValueFloats = float (ComponentRecord::*)[MaxValues];

// Where each alarm keeps its threshold and its level's hysteresis, in alarm order.
const ValueFloats ThresholdFields[AlarmsPerValue] = {&ComponentRecord::Alarm1LO, &ComponentRecord::Alarm1HI,
                                                     &ComponentRecord::Alarm2LO, &ComponentRecord::Alarm2HI};
// Low and high of a level share one hysteresis field, so entries 0 and 1 are the same and so are 2
// and 3. Setting it for one side of a level changes the other side too.
const ValueFloats HysteresisFields[AlarmsPerValue] = {&ComponentRecord::Alarm1Hysteresis,
                                                      &ComponentRecord::Alarm1Hysteresis,
                                                      &ComponentRecord::Alarm2Hysteresis,
                                                      &ComponentRecord::Alarm2Hysteresis};

// One threshold alarm's state, compared as a whole.
struct Flags {
    // Active follows the reading and its band; raised comes once the delay has run out. {1, 0, 5}
    // is an alarm that has started and will be raised in 5 seconds.
    int active;
    int raised;
    uint32_t delay;
    bool operator==(const Flags &) const = default;
};

// GoogleTest calls this for failure messages, so a mismatch names the three fields.
void PrintTo(const Flags &f, std::ostream *os)
{
    *os << "active " << f.active << ", raised " << f.raised << ", delay " << f.delay;
}

// Two devices of one value each, no threshold set, no delays.
class AlarmsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        Project.DeviceCount = 2;
        Project.Alarm1Time = 0;
        Project.Alarm2Time = 0;
        Project.AlarmComTime = 0;
        // All components are prepared and not only the two in use, since some tests raise
        // DeviceCount or evaluate a device beyond it.
        for (ComponentRecord &c : Project.Components) {
            c.Count = 1;
            for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm) {
                std::fill(std::begin(c.*ThresholdFields[alarm]), std::end(c.*ThresholdFields[alarm]), NoValue);
                std::fill(std::begin(c.*HysteresisFields[alarm]), std::end(c.*HysteresisFields[alarm]), NoValue);
            }
        }
        // Zero is a reading like any other, so no value starts out as missing; that takes NoValue.
        for (auto &row : CurrentValues)
            for (auto &value : row)
                value.store(0.0f);
        ClearAlarmStates();
    }

    void TearDown() override
    {
        ClearAlarmStates();
        NewProject();
    }

    // Sets value 0 of the device; a test that needs a threshold on another value writes the
    // component's arrays itself.
    static void SetThreshold(AlarmIndex alarm, float threshold, float hysteresis, uint32_t device = 0)
    {
        (Project.Components[device].*ThresholdFields[alarm])[0] = threshold;
        (Project.Components[device].*HysteresisFields[alarm])[0] = hysteresis;
    }

    // Stores before it evaluates, because EvaluateAlarms takes the reading from CurrentValues. No
    // time passes here: delays run only through the countdown.
    static void Read(float x, uint32_t device = 0)
    {
        CurrentValues[device][0].store(x);
        EvaluateAlarms(device, 0);
    }

    static void CountDown(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            CountDownAlarmDelays();
    }

    // Gathers what AlarmStates keeps in three arrays, so that one comparison covers the whole
    // state of an alarm.
    static Flags Of(uint32_t alarm, uint32_t device = 0)
    {
        const AlarmStateEntry &e = AlarmStates[device][0];
        return {e.Active[alarm], e.Raised[alarm], e.Delay[alarm]};
    }
};

struct HysteresisCase {
    const char *name;
    AlarmIndex alarm;
    float threshold;
    float hysteresis;
    std::vector<float> readings;
    std::vector<int> active; // expected after each reading
};

void PrintTo(const HysteresisCase &c, std::ostream *os)
{
    *os << c.name;
}

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in a second Test base.
class Hysteresis : public AlarmsFixture, public ::testing::WithParamInterface<HysteresisCase> {};

// The readings run in order on one state, because the result depends on what came before: with
// threshold 80 and hysteresis 2, a reading of 79 keeps an active alarm but does not start an idle
// one.
TEST_P(Hysteresis, ActiveFollowsTheBandAndAZeroDelayRaisesWithIt)
{
    const HysteresisCase &c = GetParam();
    // The loop takes active[i] for each reading, so a shorter list would be read past its end.
    ASSERT_EQ(c.readings.size(), c.active.size());
    SetThreshold(c.alarm, c.threshold, c.hysteresis);
    for (size_t i = 0; i < c.readings.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "reading " << i << ": " << c.readings[i]);
        Read(c.readings[i]);
        for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm) {
            // The other three alarms have no threshold and must stay idle. Without a delay raised
            // equals active, so one expected number serves for both.
            const int expected = alarm == c.alarm ? c.active[i] : 0;
            EXPECT_EQ(Of(alarm), (Flags{expected, expected, 0})) << "alarm " << alarm;
        }
        EXPECT_EQ(ValueMissing[0][0], 0);
    }
}

// Comparisons with NaN are false, so such a reading reaches neither the limit that starts an alarm
// nor the one that ends it.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// A low alarm mirrors a high one. With threshold 10 and hysteresis 1 it starts at 9 and ends at
// 11: 9.5 leaves it idle, 9.0 starts it, 10.5 keeps it, 11.0 ends it and 10.9 does not start it
// again. With a hysteresis of 0 both limits fall together, and the threshold itself counts as
// active.
INSTANTIATE_TEST_SUITE_P(
    Alarms, Hysteresis,
    ::testing::Values(
        HysteresisCase{"HighEntersAtThresholdPlusBandAndEndsAtMinus", Alarm1High, 80.0f, 2.0f,
                       {81.9f, 82.0f, 79.0f, 78.0f, 82.0f}, {0, 1, 1, 0, 1}},
        HysteresisCase{"HighStaysIdleInsideTheBand", Alarm1High, 80.0f, 2.0f,
                       {79.0f, 81.0f, 80.0f, 82.5f, 78.5f, 77.0f}, {0, 0, 0, 1, 1, 0}},
        HysteresisCase{"LowWithoutHysteresisIsActiveAtTheThreshold", Alarm1Low, 10.0f, 0.0f,
                       {10.0f, 10.1f, 9.9f}, {1, 0, 1}},
        HysteresisCase{"HighWithoutHysteresisIsActiveAtTheThreshold", Alarm2High, 50.0f, 0.0f,
                       {49.9f, 50.0f, 49.99f}, {0, 1, 0}},
        HysteresisCase{"LevelTwoLowEntersStaysAndLeaves", Alarm2Low, 10.0f, 1.0f,
                       {9.5f, 9.0f, 10.5f, 11.0f, 10.9f}, {0, 1, 1, 0, 0}},
        HysteresisCase{"LevelOneLowBelowZero", Alarm1Low, -20.0f, 0.5f,
                       {-20.4f, -20.5f, -19.6f, -19.5f}, {0, 1, 1, 0}},
        HysteresisCase{"LevelTwoHighBand", Alarm2High, 100.0f, 5.0f,
                       {104.0f, 105.0f, 96.0f, 95.0f}, {0, 1, 1, 0}},
        // In float 16777216 + 1 rounds back to 16777216 and the threshold alone would alarm.
        HysteresisCase{"BandIsFormedBeyondFloatPrecision", Alarm1High, 16777216.0f, 1.0f,
                       {16777216.0f, 16777218.0f, 16777216.0f, 16777214.0f}, {0, 1, 1, 0}},
        HysteresisCase{"NotANumberKeepsTheState", Alarm1High, 80.0f, 2.0f,
                       {NaN, 85.0f, NaN, 70.0f, NaN}, {0, 1, 1, 0, 0}}),
    [](const ::testing::TestParamInfo<HysteresisCase> &info) { return info.param.name; });

using Alarms = AlarmsFixture;

TEST_F(Alarms, ThresholdNotSetNeverActivatesAndEndsAnActiveAlarm)
{
    // NoValue as a threshold switches the alarm off and may not be compared as a number, so even
    // extreme readings leave all four alarms idle.
    for (float x : {-1e30f, 0.0f, 1e30f}) {
        Read(x);
        for (uint32_t alarm = 0; alarm < AlarmsPerValue; ++alarm)
            EXPECT_EQ(Of(alarm), (Flags{0, 0, 0})) << x;
    }

    SetThreshold(Alarm2High, 80.0f, 0.0f);
    Read(90.0f);
    ASSERT_EQ(Of(Alarm2High), (Flags{1, 1, 0}));
    // The threshold is taken away while its alarm is raised. The next evaluation has to end the
    // alarm although the reading is still 90.
    Project.Components[0].Alarm2HI[0] = NoValue;
    Read(90.0f);
    EXPECT_EQ(Of(Alarm2High), (Flags{0, 0, 0}));
}

TEST_F(Alarms, RaisedAlarmStaysRaisedWithoutCountingAndRaisesAgainAfterItEnded)
{
    SetThreshold(Alarm1High, 80.0f, 2.0f);
    Read(82.0f);
    ASSERT_EQ(Of(Alarm1High), (Flags{1, 1, 0}));
    // A raised alarm has no delay left to count, so neither more seconds nor another high reading
    // may change its state.
    CountDown(3);
    Read(85.0f);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 1, 0}));

    // The new delay applies from the next start on. The reading 78 is 80 - 2 and ends the alarm;
    // 82 then starts it again with 4 seconds to wait.
    Project.Alarm1Time = 4;
    Read(78.0f);
    EXPECT_EQ(Of(Alarm1High), (Flags{0, 0, 0}));
    Read(82.0f);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 0, 4}));
}

TEST_F(Alarms, DelayCountsOncePerCountdownAndRaisesExactlyAtZero)
{
    Project.Alarm2Time = 5;
    SetThreshold(Alarm2Low, 10.0f, 0.0f);
    Read(5.0f);
    EXPECT_EQ(Of(Alarm2Low), (Flags{1, 0, 5}));

    // Four countdowns leave 4, 3, 2 and 1 seconds. The fifth, after the loop, reaches zero and
    // raises the alarm without a new reading.
    for (uint32_t second = 1; second < 5; ++second) {
        CountDownAlarmDelays();
        EXPECT_EQ(Of(Alarm2Low), (Flags{1, 0, 5 - second}));
        Read(4.0f); // a redraw while delayed neither restarts nor raises it
        EXPECT_EQ(Of(Alarm2Low), (Flags{1, 0, 5 - second}));
    }
    CountDownAlarmDelays();
    EXPECT_EQ(Of(Alarm2Low), (Flags{1, 1, 0}));

    // Further seconds must leave the delay at zero, as an unsigned number counted below it would
    // wrap to a huge one.
    CountDown(3);
    Read(4.0f);
    EXPECT_EQ(Of(Alarm2Low), (Flags{1, 1, 0}));
}

TEST_F(Alarms, AlarmThatEndsDuringItsDelayIsNeverRaised)
{
    Project.Alarm2Time = 5;
    SetThreshold(Alarm2Low, 10.0f, 1.0f);
    // This alarm starts at 9 and ends at 11. Three of its five seconds pass, 10.5 leaves the
    // remaining 2 as they are, and 11 drops them together with the alarm, so ten more seconds
    // raise nothing.
    Read(8.0f);
    CountDown(3);
    Read(10.5f); // inside the band: still active, still counting
    EXPECT_EQ(Of(Alarm2Low), (Flags{1, 0, 2}));
    Read(11.0f);
    EXPECT_EQ(Of(Alarm2Low), (Flags{0, 0, 0}));
    CountDown(10);
    EXPECT_EQ(Of(Alarm2Low), (Flags{0, 0, 0}));
}

TEST_F(Alarms, EachLevelUsesItsOwnDelay)
{
    Project.Alarm1Time = 2;
    Project.Alarm2Time = 4;
    SetThreshold(Alarm1High, 50.0f, 0.0f);
    SetThreshold(Alarm2High, 80.0f, 0.0f);
    // One reading starts both alarms. After 2 seconds level one is raised, while level two still
    // has 4 - 2 = 2 seconds to go.
    Read(90.0f);
    CountDown(2);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 1, 0}));
    EXPECT_EQ(Of(Alarm2High), (Flags{1, 0, 2}));
    CountDown(2);
    EXPECT_EQ(Of(Alarm2High), (Flags{1, 1, 0}));
}

TEST_F(Alarms, CountdownVisitsOnlyTheProjectsValuesAndStaysInsideTheTables)
{
    Project.AlarmComTime = 2;
    Read(NoValue, 1);
    ASSERT_EQ(CommAlarmDelay[1][0], 2u);
    // Device 1 is now outside the project, so its delay stands still at 2 while device 0 is
    // counted.
    Project.DeviceCount = 1;
    CountDown(2);
    EXPECT_EQ(CommAlarmDelay[1][0], 2u);
    EXPECT_EQ(CommAlarmRaised[1][0], 0);

    // Counts beyond the tables, as a damaged record could carry them.
    Project.DeviceCount = 5000;
    Project.Components[1].Count = 50;
    // The loops have to stop at the table sizes whatever the counts say. Device 1 is inside again,
    // and its remaining 2 seconds run out.
    CountDown(2);
    EXPECT_EQ(CommAlarmRaised[1][0], 1);
}

TEST_F(Alarms, MissingValueRaisesTheCommunicationAlarmAtOnceWithoutDelay)
{
    Read(NoValue);
    EXPECT_EQ(ValueMissing[0][0], 1);
    EXPECT_EQ(CommAlarmRaised[0][0], 1);
    EXPECT_EQ(CommAlarmDelay[0][0], 0u);
    // Another missing reading leaves the alarm raised and starts no delay.
    Read(NoValue);
    EXPECT_EQ(CommAlarmRaised[0][0], 1);
    EXPECT_EQ(CommAlarmDelay[0][0], 0u);

    Read(1.0f);
    EXPECT_EQ(ValueMissing[0][0], 0);
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
}

TEST_F(Alarms, MissingValueRaisesTheCommunicationAlarmAfterItsDelay)
{
    Project.AlarmComTime = 3;
    Read(NoValue);
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
    EXPECT_EQ(CommAlarmDelay[0][0], 3u);
    CountDown(2);
    // A reading that is still missing must not set the delay back to 3; with repeated failures the
    // alarm would otherwise keep being put off.
    Read(NoValue);
    EXPECT_EQ(CommAlarmDelay[0][0], 1u);
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
    CountDown(1);
    EXPECT_EQ(CommAlarmRaised[0][0], 1);

    Read(1.0f);
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
    EXPECT_EQ(CommAlarmDelay[0][0], 0u);

    // The good reading set the delay to 0, so this failure starts again from the full 3 seconds.
    Read(NoValue);
    CountDown(1);
    Read(2.0f); // a reading during the delay cancels it
    CountDown(5);
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
}

TEST_F(Alarms, MissingValueKeepsThresholdStatesAndTheirDelaysCounting)
{
    Project.Alarm1Time = 3;
    Project.AlarmComTime = 5;
    SetThreshold(Alarm1High, 80.0f, 0.0f);
    Read(90.0f);
    CountDown(1);
    // A missing reading says nothing about the threshold, so the high alarm stays active with 2
    // seconds left, beside the new communication delay of 5. After 2 seconds the first is raised,
    // and after 3 more the second.
    Read(NoValue);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 0, 2}));
    CountDown(2);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 1, 0}));
    EXPECT_EQ(CommAlarmRaised[0][0], 0);
    CountDown(3);
    EXPECT_EQ(CommAlarmRaised[0][0], 1);
    Read(NoValue);
    EXPECT_EQ(Of(Alarm1High), (Flags{1, 1, 0}));
}

TEST_F(Alarms, ClearForgetsEveryStateAndProgramError)
{
    SetThreshold(Alarm1High, 80.0f, 0.0f);
    SetThreshold(Alarm2High, 85.0f, 0.0f);
    Read(90.0f);
    Project.AlarmComTime = 4;
    Read(NoValue, 1);
    // An entry far outside the project's two devices, written directly: clearing has to cover the
    // whole table and not stop at DeviceCount.
    AlarmStates[199][8].Delay[Alarm2Low] = 7;
    // Sets several error bits together; ClearAlarmStates has to reset the whole word, not only
    // alarm states.
    SetProgramError(ErrComSlot(4) | ErrEthSlot | ErrDbWrite);

    ClearAlarmStates();

    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    for (uint32_t d = 0; d < MaxDevices; ++d)
        for (uint32_t v = 0; v < MaxValues; ++v) {
            const AlarmStateEntry &e = AlarmStates[d][v];
            for (uint32_t a = 0; a < AlarmsPerValue; ++a)
                ASSERT_TRUE(e.Active[a] == 0 && e.Raised[a] == 0 && e.Delay[a] == 0) << d << "/" << v << "/" << a;
            ASSERT_TRUE(ValueMissing[d][v] == 0 && CommAlarmRaised[d][v] == 0 && CommAlarmDelay[d][v] == 0)
                << d << "/" << v;
        }

    // No countdown of the stopped connection is left to raise anything in the next one.
    CountDown(10);
    EXPECT_EQ(CommAlarmRaised[1][0], 0);
    // What is still beyond its threshold is judged afresh.
    Project.Alarm1Time = 0;
    Read(90.0f);
    EXPECT_EQ(Of(Alarm1High).raised, 1);
}

TEST_F(Alarms, ProgramErrorBitsChangeOneAtATimeFromSeveralThreads)
{
    SetProgramError(ErrEthSlot);
    // Each thread switches a bit of its own, but all bits share one word. If a change were a
    // separate read and write, one thread could undo another's. The bit set before the threads
    // start must be the one left at the end.
    auto toggle = [](uint32_t bit) {
        for (int i = 0; i < 20000; ++i) {
            SetProgramError(bit);
            ClearProgramError(bit);
        }
    };
    std::thread timer(toggle, ErrComSlot(0));
    std::thread writer(toggle, ErrDbWrite);
    toggle(ErrOnlineFile);
    timer.join();
    writer.join();
    EXPECT_EQ(ProgramErrorFlags.load(), static_cast<uint32_t>(ErrEthSlot));
}

// Marks device d's rows with d + 1 in every field so that each row can be told apart.
void MarkRow(uint32_t d)
{
    // The marks start at 1 because 0 is what a cleared row holds. They have to fit in 8 bits: d =
    // 255 would wrap to 0 and look cleared.
    const auto mark = static_cast<uint8_t>(d + 1);
    for (uint32_t v = 0; v < MaxValues; ++v) {
        AlarmStateEntry &e = AlarmStates[d][v];
        for (uint32_t a = 0; a < AlarmsPerValue; ++a) {
            e.Active[a] = mark;
            e.Raised[a] = mark;
            e.Delay[a] = mark;
        }
        ValueMissing[d][v] = mark;
        CommAlarmRaised[d][v] = mark;
        CommAlarmDelay[d][v] = mark;
    }
}

// The mark a row carries, or -1 when its fields disagree.
int RowMark(uint32_t d)
{
    // The first value gives the mark and all other fields are compared with it, so a row that was
    // moved only in part returns -1.
    const int mark = ValueMissing[d][0];
    for (uint32_t v = 0; v < MaxValues; ++v) {
        const AlarmStateEntry &e = AlarmStates[d][v];
        for (uint32_t a = 0; a < AlarmsPerValue; ++a)
            if (e.Active[a] != mark || e.Raised[a] != mark || e.Delay[a] != static_cast<uint32_t>(mark))
                return -1;
        if (ValueMissing[d][v] != mark || CommAlarmRaised[d][v] != mark ||
            CommAlarmDelay[d][v] != static_cast<uint32_t>(mark))
            return -1;
    }
    return mark;
}

TEST_F(Alarms, RemovingADeviceMovesTheRowsAboveDownAndClearsTheLast)
{
    for (uint32_t d = 0; d < MaxDevices; ++d)
        MarkRow(d);
    // The rows from 2 up move down by one, so row d now carries the mark of the former row d + 1,
    // which is d + 2: row 1 holds 3. The last row has nothing above it to take and is cleared.
    RemoveDeviceAlarmRow(1);
    EXPECT_EQ(RowMark(0), 1);
    for (uint32_t d = 1; d + 1 < MaxDevices; ++d)
        ASSERT_EQ(RowMark(d), static_cast<int>(d) + 2) << d;
    EXPECT_EQ(RowMark(MaxDevices - 1), 0);

    // Removing the last device moves no row, so the one before it keeps the mark MaxDevices it
    // received above. An index just beyond the table changes nothing.
    RemoveDeviceAlarmRow(MaxDevices - 1);
    EXPECT_EQ(RowMark(MaxDevices - 2), MaxDevices);
    RemoveDeviceAlarmRow(MaxDevices);
    EXPECT_EQ(RowMark(MaxDevices - 2), MaxDevices);
}

TEST_F(Alarms, SwappingTwoDevicesExchangesTheirRows)
{
    for (uint32_t d = 0; d < 4; ++d)
        MarkRow(d);
    SwapDeviceAlarmRows(0, 2);
    EXPECT_EQ(RowMark(0), 3);
    EXPECT_EQ(RowMark(1), 2);
    EXPECT_EQ(RowMark(2), 1);
    EXPECT_EQ(RowMark(3), 4);
    // The second index is just beyond the table, so the whole swap has to be left out and row 3
    // keeps its mark.
    SwapDeviceAlarmRows(3, MaxDevices);
    EXPECT_EQ(RowMark(3), 4);
}

// The reads of many values at once agree with the value's own state: the worst of a device's
// values, and the set of states over the project's devices (a device beyond them is not read).
TEST_F(Alarms, TheStatesOfADeviceAndOfTheProjectAreThoseOfTheirValues)
{
    Project.Components[0].Count = 3;
    SetThreshold(Alarm1High, 10.0f, 0.0f);
    Project.Components[0].Alarm2HI[2] = 20.0f;
    Project.Components[0].Alarm2Hysteresis[2] = 0.0f;
    struct Case {
        const char *name;
        float readings[3]; // device 0's values
        float second;      // device 1's value
        // States are numbered by severity: 0 normal, 1 alarm I, 2 alarm II, 3 missing, and worst
        // is the highest among device 0's values. In present, bit n is set when a value of the
        // project has state n. The readings 1, missing and 21 give worst 3 and bits 0, 2 and 3.
        uint32_t worst;
        uint32_t present;
    };
    const Case cases[] = {
        {"all normal", {1, 1, 1}, 1, 0, 1u << 0},
        {"alarm I on the first value", {11, 1, 1}, 1, 1, 1u << 0 | 1u << 1},
        {"alarm II on the last value", {1, 1, 21}, 1, 2, 1u << 0 | 1u << 2},
        {"a missing value outranks alarm II", {1, NoValue, 21}, 1, 3, 1u << 0 | 1u << 2 | 1u << 3},
        {"the other device's missing value", {11, 1, 1}, NoValue, 1, 1u << 0 | 1u << 1 | 1u << 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start, because a missing reading keeps the threshold alarms of
        // the case before.
        ClearAlarmStates();
        for (uint32_t v = 0; v < 3; ++v) {
            CurrentValues[0][v].store(c.readings[v]);
            EvaluateAlarms(0, v);
        }
        Read(c.second, 1);
        // A third device, outside the project, in a communication alarm.
        CurrentValues[2][0].store(NoValue);
        // Its state 3 must not add bit 3 to the project's set, as DeviceCount is 2.
        EvaluateAlarms(2, 0);
        EXPECT_EQ(WorstRaisedAlarmState(0), c.worst);
        EXPECT_EQ(RaisedAlarmStatesPresent(), c.present);
    }
    // The read of a single device does not look at DeviceCount, so device 2 reports its own state.
    // An index beyond the table reads as normal.
    EXPECT_EQ(WorstRaisedAlarmState(2), 3u);
    EXPECT_EQ(WorstRaisedAlarmState(MaxDevices), 0u);
}

// The timer's thread judges and counts down while the main thread reads the raised flags to draw:
// every read sees a whole state, and the last one is the one the timer left.
TEST_F(Alarms, JudgedOnTheTimerThreadWhileTheMainThreadReadsTheFlags)
{
    SetThreshold(Alarm1High, 80.0f, 0.0f);
    Project.AlarmComTime = 1;
    constexpr int Rounds = 300;
    std::atomic<bool> done{false};
    std::thread timer([&done] {
        for (int i = 0; i < Rounds; ++i) {
            // Device 0 changes between alarm and normal on each round. Device 1 misses every third
            // reading; its delay of 1 runs out in the same round's countdown, and the good reading
            // of the next round ends the alarm.
            Read(i % 2 == 0 ? 90.0f : 70.0f);
            Read(i % 3 == 0 ? NoValue : 1.0f, 1);
            CountDownAlarmDelays();
        }
        // Set after the last round, so the loop below goes on reading for as long as the timer
        // thread works.
        done = true;
    });
    int wrong = 0;
    // Counts states that no round can produce. Device 0 may be normal or in alarm I, and device 1
    // normal or missing, so any other flag or number means that a read saw something the timer did
    // not leave.
    while (!done) {
        const RaisedAlarms first = RaisedAlarmsOf(0, 0);
        wrong += first.comm || first.threshold[Alarm1Low] || first.threshold[Alarm2Low] || first.threshold[Alarm2High];
        const RaisedAlarms second = RaisedAlarmsOf(1, 0);
        wrong += second.threshold[Alarm1High];
        wrong += RaisedAlarmState(0, 0) > 1;
        const uint32_t state = RaisedAlarmState(1, 0);
        wrong += state != 0 && state != 3;
    }
    // After the join no other thread changes the states, so the checks below can read the entries
    // directly.
    timer.join();
    EXPECT_EQ(wrong, 0);
    // The last round read 70 (ended) and a reading for the second device ((Rounds - 1) % 3 != 0).
    EXPECT_EQ(Of(Alarm1High), (Flags{0, 0, 0}));
    EXPECT_EQ(RaisedAlarmState(1, 0), 0u);
    EXPECT_EQ(CommAlarmDelay[1][0], 0u);

    Read(90.0f);
    Read(NoValue, 1);
    EXPECT_EQ(RaisedAlarmState(0, 0), 1u);
    EXPECT_EQ(RaisedAlarmState(1, 0), 0u); // in its delay
    // One second uses up the delay of 1, and only then does the missing value show as state 3.
    CountDown(1);
    EXPECT_EQ(RaisedAlarmState(1, 0), 3u);
}

} // namespace
} // namespace zorva

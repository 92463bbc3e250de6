// The event rows the alarms make: one row per activation, with the alarm's type, side, device and
// value, over both levels and the communication alarm; an alarm that ends, or whose delay is
// cancelled, makes none.

#include "DeviceBuilder.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zorva::test {
namespace {

// A reading followed by its evaluation, or seconds of the delay countdown.
struct Step {
    // Selects the kind of step: when true, x is used and seconds ignored; when false, the reverse.
    bool read;
    float x;
    int seconds;
};
Step R(float x)
{
    return {true, x, 0};
}
Step C(int seconds)
{
    return {false, 0.0f, seconds};
}

// The part of an event the cases differ in. The side is 0 for a low and 1 for a high threshold; a
// communication alarm has side 0.
struct Row {
    uint32_t type, sub;
    bool operator==(const Row &) const = default;
};
// GoogleTest finds this through the argument's namespace and uses it in failure messages, which
// would otherwise show bare bytes.
void PrintTo(const Row &r, std::ostream *os)
{
    *os << "type " << r.type << " side " << r.sub;
}

// One scenario: thresholds and hysteresis of both levels, the three delays in seconds, the steps
// to play and the rows expected, in order.
struct AlarmRowCase {
    const char *name;
    float a1lo, a1hi, a1h, a2lo, a2hi, a2h;
    uint32_t delay1, delay2, delayCom;
    std::vector<Step> steps;
    std::vector<Row> rows;
};
void PrintTo(const AlarmRowCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr float Off = NoValue;
// Indices count from 0 but the names from 1, hence "Urządzenie 2" and "Wartość 3" below. Neither
// index is 0 and the two differ, so a lost or swapped index shows.
constexpr uint32_t Device = 1, Value = 2;

class AlarmRows : public ::testing::TestWithParam<AlarmRowCase> {
protected:
    void SetUp() override
    {
        NewProject();
        Project.DeviceCount = 2;
        for (uint32_t d = 0; d < 2; ++d) {
            Project.Components[d] = MakeDevice({3}, static_cast<int>(d) + 1);
            ComponentRecord &c = Project.Components[d];
            // With all thresholds off, only those a case sets can make threshold rows.
            for (uint32_t v = 0; v < MaxValues; ++v)
                c.Alarm1LO[v] = c.Alarm1HI[v] = c.Alarm2LO[v] = c.Alarm2HI[v] = Off;
        }
        for (auto &row : CurrentValues)
            for (auto &value : row)
                value.store(0.0f);
        ClearAlarmStates();
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetEventSink([this](const EventRecord &event) { events.push_back(event); });
    }
    void TearDown() override
    {
        SetEventSink({});
        ClearAlarmStates();
        NewProject();
    }
    std::vector<EventRecord> events;
};

// Plays a case's steps on one value and compares the rows the sink collected. With a high
// threshold of 80 and a hysteresis of 2, the alarm starts at 82 and ends at 78. The readings 81.9,
// 82, 79, 78, 82 therefore make two rows, since 79 lies inside the band and keeps the first alarm
// active.
TEST_P(AlarmRows, OneRowPerActivation)
{
    const AlarmRowCase &c = GetParam();
    ComponentRecord &device = Project.Components[Device];
    device.Alarm1LO[Value] = c.a1lo;
    device.Alarm1HI[Value] = c.a1hi;
    device.Alarm1Hysteresis[Value] = c.a1h;
    device.Alarm2LO[Value] = c.a2lo;
    device.Alarm2HI[Value] = c.a2hi;
    device.Alarm2Hysteresis[Value] = c.a2h;
    Project.Alarm1Time = c.delay1;
    Project.Alarm2Time = c.delay2;
    Project.AlarmComTime = c.delayCom;
    for (const Step &step : c.steps) {
        if (step.read) {
            // EvaluateAlarms takes the reading from CurrentValues, so it has to be stored first.
            CurrentValues[Device][Value].store(step.x);
            EvaluateAlarms(Device, Value);
        } else {
            // One call is one second. A delay can run out here without a new reading: with a delay
            // of 3, the steps C(2), R(61), C(1) raise the alarm in the last countdown.
            for (int s = 0; s < step.seconds; ++s)
                CountDownAlarmDelays();
        }
    }
    std::vector<Row> rows;
    for (const EventRecord &e : events) {
        rows.push_back({e.Type, e.Sub});
        EXPECT_EQ(e.Device, int32_t{Device});
        EXPECT_EQ(e.Value, Value);
        EXPECT_EQ(e.DeviceName, QStringLiteral("Urządzenie 2"));
        // A communication event carries "-" for the value's name, although its value index is set.
        EXPECT_EQ(e.ValueName, e.Type == EventCommError ? QStringLiteral("-") : QStringLiteral("Wartość 3"));
    }
    // Number and order count too, so a second row for an alarm that is still active fails the
    // case.
    EXPECT_EQ(rows, c.rows);
}

// In the case with both levels, the reading 90 passes 50 and 80 and raises both high alarms, level
// one first. The reading 1 then ends them without a row and raises both low alarms, as it is below
// 5 and 2.
INSTANTIATE_TEST_SUITE_P(
    Alarms, AlarmRows,
    ::testing::Values(
        AlarmRowCase{"LevelOneHighRaisesAtTheBandAndAgainAfterItEnded", Off, 80, 2, Off, Off, 0, 0, 0, 0,
                     {R(81.9f), R(82), R(79), R(78), R(82)}, {{EventAlarm1, 1}, {EventAlarm1, 1}}},
        AlarmRowCase{"LevelOneLowAtItsThreshold", 10, Off, 0, Off, Off, 0, 0, 0, 0,
                     {R(10), R(10.1f), R(9)}, {{EventAlarm1, 0}, {EventAlarm1, 0}}},
        AlarmRowCase{"LevelTwoHighAfterItsDelay", Off, Off, 0, Off, 50, 0, 0, 3, 0,
                     {R(60), C(2), R(61), C(1), C(5), R(62)}, {{EventAlarm2, 1}}},
        AlarmRowCase{"LevelTwoLowDelayCancelledBeforeItRanOut", Off, Off, 0, 10, Off, 1, 0, 5, 0,
                     {R(8), C(3), R(11), C(10)}, {}},
        AlarmRowCase{"SilentEndMakesNoRow", Off, 80, 0, Off, Off, 0, 0, 0, 0, {R(85), R(70), R(75)},
                     {{EventAlarm1, 1}}},
        AlarmRowCase{"BothLevelsAtOnceInAlarmOrder", 5, 50, 0, 2, 80, 0, 0, 0, 0, {R(90), R(1)},
                     {{EventAlarm1, 1}, {EventAlarm2, 1}, {EventAlarm1, 0}, {EventAlarm2, 0}}},
        AlarmRowCase{"CommunicationAtOnceAndAgainAfterAGoodReading", Off, Off, 0, Off, Off, 0, 0, 0, 0,
                     {R(NoValue), R(NoValue), R(1), R(NoValue)}, {{EventCommError, 0}, {EventCommError, 0}}},
        AlarmRowCase{"CommunicationAfterItsDelay", Off, Off, 0, Off, Off, 0, 0, 0, 2,
                     {R(NoValue), C(1), R(NoValue), C(1), C(3)}, {{EventCommError, 0}}},
        AlarmRowCase{"CommunicationDelayCancelledByAReading", Off, Off, 0, Off, Off, 0, 0, 0, 3,
                     {R(NoValue), C(2), R(5), C(5)}, {}},
        // A missing reading keeps a threshold alarm's delay counting beside the communication one.
        AlarmRowCase{"MissingValueKeepsTheThresholdDelay", Off, 50, 0, Off, Off, 0, 2, 0, 2,
                     {R(60), R(NoValue), C(2)}, {{EventAlarm1, 1}, {EventCommError, 0}}}),
    [](const ::testing::TestParamInfo<AlarmRowCase> &info) { return info.param.name; });

} // namespace
} // namespace zorva::test

/*
 * Checks that the runtime data of a device follows its index when devices are swapped, removed or
 * added. Mark fills a row with a value, a dirty flag and counters, a row operation runs, and
 * ExpectRow compares the outcome. The arrays are shared state outside the test class, so the last
 * test clears what it raised.
 */
#include "CommFixture.h"

#include "recording/Alarms.h"
#include "views/DeviceRows.h"
#include "views/MinMax.h"

namespace zorva::test {
namespace {

class DeviceRowsTest : public CommTest {
protected:
    // Ties the counters to the value: 5.0 counts five sends and five timeouts, so a row can be
    // recognised by either. The value must be a whole number and the counters must start at zero,
    // since they are added to and not set.
    void Mark(uint32_t d, float value)
    {
        CurrentValues[d][8].store(value);
        ValueDirty[d][8].store(1);
        for (uint32_t i = 0; i < static_cast<uint32_t>(value); ++i) {
            CountStatistic(Statistics.Sent, d);
            CountStatistic(Statistics.Timeouts, d);
        }
    }
    void ExpectRow(uint32_t d, float value, uint8_t dirty, uint32_t count)
    {
        EXPECT_EQ(CurrentValues[d][8].load(), value) << d;
        EXPECT_EQ(ValueDirty[d][8].load(), dirty) << d;
        EXPECT_EQ(Statistics.Sent[d].load(), count) << d;
        EXPECT_EQ(Statistics.Timeouts[d].load(), count) << d;
    }
};

TEST_F(DeviceRowsTest, SwapExchangesValuesFlagsAndCounters)
{
    Mark(3, 5.0f);
    Mark(10, 2.0f);
    SwapDeviceRows(3, 10);
    ExpectRow(3, 2.0f, 1, 2);
    ExpectRow(10, 5.0f, 1, 5);
    SwapDeviceRows(3, MaxDevices); // out of range: nothing
    ExpectRow(3, 2.0f, 1, 2);
}

// Row 2 moves to row 1 and the last row to the one before it. The last row must then be emptied,
// or its data would appear twice.
TEST_F(DeviceRowsTest, RemoveMovesTheRowsAboveDown)
{
    Mark(0, 1.0f);
    Mark(1, 2.0f);
    Mark(2, 3.0f);
    Mark(MaxDevices - 1, 4.0f);
    RemoveDeviceRow(1);
    ExpectRow(0, 1.0f, 1, 1);
    ExpectRow(1, 3.0f, 1, 3);
    ExpectRow(MaxDevices - 2, 4.0f, 1, 4);
    ExpectRow(MaxDevices - 1, NoValue, 0, 0);
}

TEST_F(DeviceRowsTest, AnIndexThatReceivesANewRecordStartsWithEmptyRows)
{
    // Devices 4 and 5 had readings, counters, MIN/MAX and alarms; a copy or add now writes 4..5.
    for (uint32_t d : {3u, 4u, 5u}) {
        Mark(d, 6.0f);
        UpdateMinMax(6.0f, d, 8, 45000.0);
        AlarmStates[d][8].Raised[Alarm1High] = 1;
        CommAlarmRaised[d][8] = 1;
        CommAlarmDelay[d][8] = 7;
    }
    // The end is exclusive: 4 and 6 clear rows 4 and 5. Row 3 was filled the same way to show that
    // the clearing does not reach below the start.
    ClearDeviceRuntimeRows(4, 6);
    for (uint32_t d : {4u, 5u}) {
        ExpectRow(d, NoValue, 0, 0);
        EXPECT_EQ(GetMinMax(d, 8).Initialised, 0) << d;
        EXPECT_EQ(AlarmStates[d][8].Raised[Alarm1High], 0) << d;
        EXPECT_EQ(CommAlarmRaised[d][8], 0) << d;
        EXPECT_EQ(CommAlarmDelay[d][8], 0u) << d;
    }
    // The device below keeps its own.
    ExpectRow(3, 6.0f, 1, 6);
    EXPECT_EQ(GetMinMax(3, 8).Initialised, 1);
    EXPECT_EQ(AlarmStates[3][8].Raised[Alarm1High], 1);
    ClearAlarmStates();
    ClearDeviceRuntimeRows(0, MaxDevices);
}

} // namespace
} // namespace zorva::test

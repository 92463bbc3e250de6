#include "CommFixture.h"

namespace zorva::test {
namespace {

class DeviceRowsTest : public CommTest {
protected:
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

} // namespace
} // namespace zorva::test

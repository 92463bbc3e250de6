/*
 * Builds small projects with AddDevice and checks how BuildRequestQueues turns them into one
 * request queue per slot. Neighbouring values of a device share a request while each starts at the
 * register right after the previous value's last one and uses the same function; otherwise a new
 * request begins. Requests keep device order, then value order, and the returned number is the
 * total over all slots. The project and the queues are shared state, so devices must be added
 * before the build, and queues read after it.
 */
#include "CommFixture.h"

#include "comm/RequestQueue.h"

#include <vector>

namespace zorva::test {
namespace {

// Value types, the first field of a ValueSpec. Word and Int take one register, DWord and Real two,
// as does the type written as a plain 3 below.
constexpr uint32_t Word = 0, Int = 1, DWord = 2, Real = 4;

// One expected request: its value indices and their register counts.
struct Expected {
    std::vector<uint32_t> values;
    std::vector<uint32_t> registers;
};

// The values all belong to one device; each lists type, function and first register.
struct QueueCase {
    const char *name;
    std::vector<ValueSpec> values;
    std::vector<Expected> requests;
};

class RequestQueueTest : public CommTest {};

TEST_F(RequestQueueTest, SplitsValuesIntoRunsOfNeighbouringRegisters)
{
    // In the first case the word takes register 10, the real 11 and 12, and the int starts at 13,
    // so all three join with counts 1, 2, 1. In the second the real covers 10 and 11, so a word at
    // 11 overlaps it instead of following it and gets its own request.
    const QueueCase cases[] = {
        {"word, real, int in a row", {{Word, 0, 10}, {Real, 0, 11}, {Int, 0, 13}}, {{{0, 1, 2}, {1, 2, 1}}}},
        {"real then a word inside it", {{Real, 0, 10}, {Word, 0, 11}}, {{{0}, {2}}, {{1}, {1}}}},
        {"neighbours with two functions", {{Word, 0, 10}, {Word, 1, 11}}, {{{0}, {1}}, {{1}, {1}}}},
        {"run, then a lower register", {{Word, 0, 100}, {Word, 0, 101}, {Word, 0, 5}}, {{{0, 1}, {1, 1}}, {{2}, {1}}}},
        {"single, then a run", {{Word, 0, 5}, {Word, 0, 100}, {Word, 0, 101}}, {{{0}, {1}}, {{1, 2}, {1, 1}}}},
        {"same register twice", {{Word, 0, 7}, {Word, 0, 7}}, {{{0}, {1}}, {{1}, {1}}}},
        {"falling registers are not sorted", {{Word, 0, 11}, {Word, 0, 10}}, {{{0}, {1}}, {{1}, {1}}}},
        {"nine 32-bit values in one run",
         {{Real, 1, 300}, {Real, 1, 302}, {Real, 1, 304}, {Real, 1, 306}, {Real, 1, 308},
          {Real, 1, 310}, {Real, 1, 312}, {DWord, 1, 314}, {3, 1, 316}},
         {{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 2, 2, 2, 2, 2, 2, 2}}}},
        {"nine unrelated registers",
         {{Word, 0, 90}, {Word, 0, 80}, {Word, 0, 70}, {Word, 0, 60}, {Word, 0, 50},
          {Word, 0, 40}, {Word, 0, 30}, {Word, 0, 20}, {Word, 0, 10}},
         {{{0}, {1}}, {{1}, {1}}, {{2}, {1}}, {{3}, {1}}, {{4}, {1}}, {{5}, {1}}, {{6}, {1}}, {{7}, {1}}, {{8}, {1}}}},
    };
    for (const QueueCase &c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest runs SetUp once per test, not per case; each case needs a fresh project so
        // that its device has index 0 again.
        SetUp();
        AddDevice(0, 1, 1, c.values);
        EXPECT_EQ(BuildRequestQueues(), c.requests.size());
        const RequestQueue &queue = RequestQueues[1];
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // requests by the queue's count.
        ASSERT_EQ(queue.Count, c.requests.size());
        for (uint32_t r = 0; r < queue.Count; ++r) {
            const RequestEntry &entry = queue.Entries[r];
            const Expected &expected = c.requests[r];
            EXPECT_EQ(entry.Device, 0u);
            ASSERT_EQ(entry.ValueCount, expected.values.size());
            // Runs past ValueCount up to MaxValues, so the unused tail of both arrays must be
            // zero.
            for (uint32_t k = 0; k < MaxValues; ++k) {
                EXPECT_EQ(entry.ValueIndex[k], k < entry.ValueCount ? expected.values[k] : 0u);
                EXPECT_EQ(entry.RegisterCount[k], k < entry.ValueCount ? expected.registers[k] : 0u);
            }
        }
    }
}

TEST_F(RequestQueueTest, RegisterCountIsTheSumOverCarriedValues)
{
    AddDevice(0, 0, 1, {{Word, 0, 10}, {Real, 0, 11}, {Int, 0, 13}});
    AddDevice(0, 0, 2, {{Real, 0, 0}});
    AddDevice(0, 0, 3, {{Word, 0, 0}});
    BuildRequestQueues();
    // One word, one real and one int: 1 + 2 + 1 registers.
    EXPECT_EQ(RequestRegisterCount(RequestQueues[0].Entries[0]), 4u);
    EXPECT_EQ(RequestRegisterCount(RequestQueues[0].Entries[1]), 2u);
    EXPECT_EQ(RequestRegisterCount(RequestQueues[0].Entries[2]), 1u);
}

TEST_F(RequestQueueTest, DevicesThatCannotBePolledGetNoRequest)
{
    AddDevice(3, 0, 1, {{Word, 0, 0}});                    // no such protocol
    // Read as signed this would be -1 and slip under an upper limit check.
    AddDevice(0xFFFFFFFF, 0, 1, {{Word, 0, 0}});           // compared unsigned
    AddDevice(0, 0, 1, {});                                // no values
    AddDevice(0, 6, 1, {{Word, 0, 0}});                    // damaged slot
    AddDevice(1, 0, 1, {{Word, 0, 0}});
    EXPECT_EQ(BuildRequestQueues(), 1u);
    EXPECT_EQ(RequestQueues[0].Count, 1u);
    // Entries hold the index in the project's device list, so the fifth device stays 4 although
    // the four before it were skipped.
    EXPECT_EQ(RequestQueues[0].Entries[0].Device, 4u);
}

TEST_F(RequestQueueTest, FullProjectFillsOneQueueExactly)
{
    // Falling registers never join, so every device yields nine requests, and MaxDevices times
    // nine has to match the queue's size exactly.
    for (uint32_t d = 0; d < MaxDevices; ++d)
        AddDevice(0, 0, 1, {{Word, 0, 90}, {Word, 0, 80}, {Word, 0, 70}, {Word, 0, 60}, {Word, 0, 50},
                            {Word, 0, 40}, {Word, 0, 30}, {Word, 0, 20}, {Word, 0, 10}});
    EXPECT_EQ(BuildRequestQueues(), MaxRequestsPerSlot);
    EXPECT_EQ(RequestQueues[0].Count, MaxRequestsPerSlot);
    const RequestEntry &last = RequestQueues[0].Entries[MaxRequestsPerSlot - 1];
    EXPECT_EQ(last.Device, MaxDevices - 1u);
    EXPECT_EQ(last.ValueIndex[0], 8u);
}

TEST_F(RequestQueueTest, ProgressMaximumCountsEverySlotInDeviceOrder)
{
    AddDevice(0, 1, 1, {{Word, 0, 0}, {Word, 0, 5}});
    AddDevice(2, EthSlot, 1, {{Word, 0, 0}});
    AddDevice(0, 1, 2, {{Word, 0, 0}});
    AddDevice(1, 4, 3, {{Word, 0, 0}, {Word, 0, 1}});
    // Registers 0 and 5 need two requests while 0 and 1 share one: 2 + 1 + 1 + 1.
    EXPECT_EQ(BuildRequestQueues(), 5u);
    EXPECT_EQ(RequestQueues[0].Count, 0u);
    ASSERT_EQ(RequestQueues[1].Count, 3u);
    EXPECT_EQ(RequestQueues[1].Entries[0].Device, 0u);
    EXPECT_EQ(RequestQueues[1].Entries[1].Device, 0u);
    EXPECT_EQ(RequestQueues[1].Entries[1].ValueIndex[0], 1u);
    // The device between them went to the Ethernet slot, yet this entry still carries its project
    // index 2.
    EXPECT_EQ(RequestQueues[1].Entries[2].Device, 2u);
    EXPECT_EQ(RequestQueues[4].Count, 1u);
    EXPECT_EQ(RequestQueues[EthSlot].Count, 1u);
}

TEST_F(RequestQueueTest, RebuildLeavesNothingOfTheOldList)
{
    AddDevice(0, 0, 1, {{Word, 0, 0}, {Word, 0, 5}, {Word, 0, 9}});
    AddDevice(0, 2, 1, {{Word, 0, 0}});
    BuildRequestQueues();
    // Only the counts shrink; the old device and value records are left in place, so the rebuild
    // has to go by the counts.
    Project.DeviceCount = 1;
    Project.Components[0].Count = 1;
    EXPECT_EQ(BuildRequestQueues(), 1u);
    EXPECT_EQ(RequestQueues[2].Count, 0u);
    for (uint32_t r = 1; r < 3; ++r) {
        // Looks beyond the new Count on purpose: the first build filled these entries, and the
        // rebuild must have zeroed them.
        const RequestEntry &stale = RequestQueues[0].Entries[r];
        EXPECT_EQ(stale.ValueCount, 0u);
        EXPECT_EQ(stale.ValueIndex[0], 0u);
        EXPECT_EQ(stale.RegisterCount[0], 0u);
    }
    EXPECT_EQ(RequestQueues[2].Entries[0].ValueCount, 0u);
}

} // namespace
} // namespace zorva::test

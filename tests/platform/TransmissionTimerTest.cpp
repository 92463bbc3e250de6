#include "platform/TransmissionTimer.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace zorva {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::WaitUntil;

struct TickRecord {
    TransmissionTimer::Tick tick;
    Clock::time_point began;
    Clock::time_point ended;
};

// Keeps what every tick saw, for the test thread to look at after Stop().
class TickLog {
public:
    void Add(const TickRecord &record)
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
    }
    std::vector<TickRecord> Records()
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    size_t Size()
    {
        std::lock_guard lock(m_mutex);
        return m_records.size();
    }

private:
    std::mutex m_mutex;
    std::vector<TickRecord> m_records;
};

std::chrono::nanoseconds ThreadCpuTime()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The timer thread's processor time from its first call to its last. A call that sleeps costs
// tens of microseconds, under a sanitizer too, and the machine's load does not add to it; a
// thread that spun between the calls would spend whole periods.
class ThreadCpuUse {
public:
    // On the timer thread, at each call.
    void Sample()
    {
        const auto now = ThreadCpuTime();
        if (m_calls++ == 0)
            m_first = now;
        m_last = now;
    }
    std::chrono::nanoseconds PerCall() const
    {
        const int calls = m_calls.load();
        return calls > 1 ? (m_last.load() - m_first.load()) / (calls - 1) : std::chrono::nanoseconds{};
    }

private:
    std::atomic<int> m_calls{0};
    std::atomic<std::chrono::nanoseconds> m_first{};
    std::atomic<std::chrono::nanoseconds> m_last{};
};
constexpr auto kCallCpuBound = 2ms;

// No tick starts before its deadline, two deadlines lie at least a period apart, the periods
// reported add up to the time passed (less than one period is carried), and no deadline is one
// the call before had already passed. However late a loaded machine wakes the thread, that holds:
// the lateness shows as more periods.
void ExpectSteadyDeadlines(const std::vector<TickRecord> &records)
{
    Clock::time_point counted = records.empty() ? Clock::time_point{} : records.front().tick.deadline;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(records[i].began, records[i].tick.deadline);
        EXPECT_GE(records[i].tick.periods, 1);
        if (i > 0) {
            EXPECT_GE(records[i].tick.deadline - records[i - 1].tick.deadline, TransmissionTimer::kPeriod);
            counted += records[i].tick.periods * TransmissionTimer::kPeriod;
            EXPECT_LE(counted, records[i].tick.deadline);
            EXPECT_GT(counted + TransmissionTimer::kPeriod, records[i].tick.deadline);
            EXPECT_GT(records[i].tick.deadline, records[i - 1].ended);
        }
    }
}

void ExpectCall(const TransmissionTimer::Tick &call, bool due, std::int64_t ticks, std::int64_t periods)
{
    EXPECT_EQ(call.due, due);
    EXPECT_EQ(call.ticks, ticks);
    EXPECT_EQ(call.periods, periods);
}

TEST(TransmissionTimerThreaded, TicksEvery10msForASecondAndSleepsBetween)
{
    TickLog log;
    ThreadCpuUse cpu;
    std::atomic<int> policy{-1};
    TransmissionTimer timer;
    const auto started = Clock::now();
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        const auto began = Clock::now();
        sched_param param{};
        int current = -1;
        pthread_getschedparam(pthread_self(), &current, &param);
        policy = current;
        cpu.Sample();
        log.Add({tick, began, Clock::now()});
        return TransmissionTimer::EveryTick;
    });
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return log.Size() >= 100; }));
    timer.Stop();
    const auto stopped = Clock::now();
    EXPECT_FALSE(timer.IsRunning());

    const std::vector<TickRecord> records = log.Records();
    ASSERT_GE(records.size(), 100u);
    ExpectSteadyDeadlines(records);
    EXPECT_GE(records.front().tick.deadline - started, TransmissionTimer::kPeriod);
    std::int64_t periods = 0;
    for (const TickRecord &record : records)
        periods += record.tick.periods;
    // None counted ahead of the clock.
    EXPECT_LE(periods * TransmissionTimer::kPeriod, stopped - started);
    EXPECT_LT(cpu.PerCall(), kCallCpuBound) << "the timer thread should sleep, not spin";
    EXPECT_EQ(policy.load(), timer.IsRealTime() ? SCHED_FIFO : SCHED_OTHER);
    RecordProperty("RealTime", timer.IsRealTime() ? "granted" : "not granted");
}

TEST(TransmissionTimerThreaded, AnOverrunSkipsTheDeadlinesItMissedAndCountsThem)
{
    TickLog log;
    std::atomic<int> count{0};
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        const auto began = Clock::now();
        if (++count == 3)
            std::this_thread::sleep_for(35ms);
        log.Add({tick, began, Clock::now()});
        return TransmissionTimer::EveryTick;
    });
    EXPECT_TRUE(WaitUntil([&] { return log.Size() >= 5; }));
    timer.Stop();

    const std::vector<TickRecord> records = log.Records();
    ASSERT_GE(records.size(), 5u);
    ExpectSteadyDeadlines(records);
    const TickRecord &slow = records[2];
    const TickRecord &after = records[3];
    EXPECT_GE(after.tick.deadline - slow.ended, TransmissionTimer::kPeriod) << "a full period follows the long call";
    EXPECT_GE(after.tick.periods, 4) << "35 ms of overrun pass three deadlines";
}

TEST(TransmissionTimerThreaded, StopWaitsForTheTickUnderWayAndNoTickFollows)
{
    std::atomic<int> ticks{0};
    std::atomic<bool> inTick{false};
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &) {
        inTick = true;
        std::this_thread::sleep_for(8ms);
        ++ticks;
        inTick = false;
        return TransmissionTimer::EveryTick;
    });
    EXPECT_TRUE(WaitUntil([&] { return inTick.load(); }));
    timer.Stop();
    EXPECT_FALSE(inTick.load());
    const int atStop = ticks.load();
    EXPECT_GT(atStop, 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), atStop);
    timer.Stop(); // a second stop is harmless
}

TEST(TransmissionTimerThreaded, StopFromInsideATickEndsTheTimerWithoutDeadlock)
{
    std::atomic<int> ticks{0};
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &) {
        if (++ticks == 3)
            timer.Stop();
        return TransmissionTimer::EveryTick;
    });
    EXPECT_TRUE(WaitUntil([&] { return !timer.IsRunning(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), 3);

    // The next start takes over the thread that stopped itself.
    std::atomic<int> again{0};
    timer.Start([&](const TransmissionTimer::Tick &) {
        ++again;
        return TransmissionTimer::EveryTick;
    });
    EXPECT_TRUE(WaitUntil([&] { return again.load() > 0; }));
    timer.Stop();
    EXPECT_EQ(ticks.load(), 3);
}

// The grid's plan, on a clock of the test's own.
struct GridCase {
    const char *name;
    Clock::duration callLasted;   // how long the call before ran
    TransmissionTimer::Next next; // what it planned
    Clock::duration due;          // the next call, after the call before's deadline
    std::int64_t ticks;           // the ticks it stands for
    std::int64_t periods;
};

void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

class TransmissionTimerGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(TransmissionTimerGrid, TheNextCallIsTheTickWithWork)
{
    const GridCase &c = GetParam();
    const Clock::time_point start{};
    TransmissionTimer::Grid grid(start);
    ASSERT_EQ(grid.DueAt(), start + 10ms);
    const TransmissionTimer::Tick first = grid.CallAt(start + 10ms);
    EXPECT_EQ(first.ticks, 1);
    EXPECT_TRUE(first.due);

    grid.Planned(first, c.next, first.deadline + c.callLasted);
    EXPECT_EQ(grid.DueAt(), first.deadline + c.due);
    const TransmissionTimer::Tick call = grid.CallAt(grid.DueAt() + 1ms);
    EXPECT_EQ(call.deadline, grid.DueAt());
    ExpectCall(call, true, c.ticks, c.periods);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, TransmissionTimerGrid,
    ::testing::Values(GridCase{"every tick", 1ms, TransmissionTimer::EveryTick, 10ms, 1, 1},
                      GridCase{"a countdown of five", 1ms, {5, 100}, 50ms, 5, 5},
                      GridCase{"the second step first", 1ms, {50, 7}, 70ms, 7, 7},
                      // A call of 25 ms passes two deadlines: the next call comes a full period
                      // after its end, and the grid goes on from there; the periods count the
                      // whole periods from the call's own deadline.
                      GridCase{"a countdown after an overrun", 25ms, {4, 100}, 65ms, 4, 6},
                      GridCase{"a second step after an overrun", 25ms, {50, 5}, 55ms, 3, 5},
                      GridCase{"a second step passed in the overrun", 25ms, {50, 2}, 35ms, 1, 3},
                      GridCase{"a call ending 3 ms past a grid point", 13ms, TransmissionTimer::EveryTick, 23ms, 1, 2},
                      GridCase{"a call ending on a grid point", 10ms, TransmissionTimer::EveryTick, 20ms, 1, 2},
                      GridCase{"a call just short of a grid point", 9ms, TransmissionTimer::EveryTick, 10ms, 1, 1}),
    [](const ::testing::TestParamInfo<GridCase> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(TransmissionTimerGridOverruns, ThePeriodsOfLongCallsAddUpToTheTimePassed)
{
    // Every call runs 13 ms: each next one comes 23 ms after the one before.
    const Clock::time_point start{};
    TransmissionTimer::Grid grid(start);
    std::int64_t periods = 0;
    Clock::time_point last = start;
    for (int i = 0; i < 10; ++i) {
        const TransmissionTimer::Tick call = grid.CallAt(grid.DueAt());
        SCOPED_TRACE(i);
        EXPECT_EQ(call.ticks, 1);
        if (i > 0) {
            EXPECT_EQ(call.deadline - last, 23ms);
        }
        periods += call.periods;
        last = call.deadline;
        grid.Planned(call, TransmissionTimer::EveryTick, call.deadline + 13ms);
    }
    EXPECT_EQ(last, start + 10ms + 9 * 23ms);
    EXPECT_EQ(periods, (last - start) / TransmissionTimer::kPeriod);
}

TEST(TransmissionTimerGridWake, AnEarlyCallCountsOnlyTheIdleTicksPassedAndPlansAgain)
{
    const Clock::time_point start{};
    TransmissionTimer::Grid grid(start);
    TransmissionTimer::Tick call = grid.CallAt(start + 10ms);
    grid.Planned(call, {8, 100}, start + 11ms);
    ASSERT_EQ(grid.DueAt(), start + 90ms);

    // Woken before the next tick: nothing to count.
    call = grid.CallAt(start + 15ms);
    ExpectCall(call, false, 0, 0);
    grid.Planned(call, {8, 100}, start + 15ms);
    EXPECT_EQ(grid.DueAt(), start + 90ms);

    // Woken at 43 ms: the ticks of 20, 30 and 40 ms have passed idle; what arrived needs two more.
    call = grid.CallAt(start + 43ms);
    ExpectCall(call, false, 3, 3);
    EXPECT_EQ(call.deadline, start + 40ms);
    grid.Planned(call, {2, 100}, start + 43ms);
    EXPECT_EQ(grid.DueAt(), start + 60ms);
    ExpectCall(grid.CallAt(start + 60ms), true, 2, 2);
}

TEST(TransmissionTimerThreaded, SleepsThroughIdleTicksAndCountsThem)
{
    TickLog log;
    ThreadCpuUse cpu;
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        log.Add({tick, Clock::now(), Clock::now()});
        cpu.Sample();
        return TransmissionTimer::Next{10, 100};
    });
    EXPECT_TRUE(WaitUntil([&] { return log.Size() >= 8; }));
    timer.Stop();

    const std::vector<TickRecord> records = log.Records();
    ASSERT_GE(records.size(), 8u);
    ExpectSteadyDeadlines(records);
    // The first call is the first tick; each after it stands for ten, and for a period more
    // for each one that the call before it ran late.
    for (size_t i = 1; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(records[i].tick.due);
        EXPECT_EQ(records[i].tick.ticks, 10);
        EXPECT_GE(records[i].tick.periods, 10);
    }
    EXPECT_LT(cpu.PerCall(), kCallCpuBound) << "the timer thread should sleep, not spin";
}

TEST(TransmissionTimerThreaded, AWakeBringsAnEarlyCallAndTheNewPlan)
{
    TickLog log;
    std::atomic<bool> arrived{false};
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        log.Add({tick, Clock::now(), Clock::now()});
        // Idle for far longer than the test lasts until something arrives; then work three ticks on.
        return arrived.exchange(false) ? TransmissionTimer::Next{3, 100} : TransmissionTimer::Next{100000, 100000};
    });
    ASSERT_TRUE(WaitUntil([&] { return log.Size() == 1; }));
    arrived = true;
    timer.Wake();
    EXPECT_TRUE(WaitUntil([&] { return log.Size() >= 3; })) << "the wake is not left for the planned tick";
    timer.Stop();

    const std::vector<TickRecord> records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    const TickRecord &first = records[0];
    const TickRecord &early = records[1];
    EXPECT_FALSE(early.tick.due);
    // It counts idle ticks that have passed (how many depends on how soon the thread ran), and
    // none still ahead.
    EXPECT_EQ(early.tick.deadline - first.tick.deadline, early.tick.periods * TransmissionTimer::kPeriod);
    EXPECT_GE(early.tick.periods, early.tick.ticks);
    EXPECT_LE(early.tick.deadline, early.began);
    const TickRecord &work = records[2];
    EXPECT_TRUE(work.tick.due);
    EXPECT_EQ(work.tick.ticks, 3);
    EXPECT_GE(work.tick.periods, 3);
    EXPECT_EQ(work.tick.deadline - early.tick.deadline, work.tick.periods * TransmissionTimer::kPeriod);
    EXPECT_GE(work.began, work.tick.deadline);
}

} // namespace
} // namespace zorva

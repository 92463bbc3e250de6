#include "platform/TransmissionTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace zorva {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

// Deadlines lie exactly the reported periods apart and no tick starts before its deadline.
void ExpectSteadyDeadlines(const std::vector<TickRecord> &records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(records[i].began, records[i].tick.deadline);
        EXPECT_GE(records[i].tick.periods, 1);
        if (i > 0) {
            EXPECT_EQ(records[i].tick.deadline - records[i - 1].tick.deadline,
                      records[i].tick.periods * TransmissionTimer::kPeriod);
        }
    }
}

TEST(TransmissionTimerThreaded, TicksEvery10msForASecondAndSleepsBetween)
{
    TickLog log;
    std::atomic<std::chrono::nanoseconds> cpu{};
    std::atomic<int> policy{-1};
    TransmissionTimer timer;
    const auto started = Clock::now();
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        const auto began = Clock::now();
        sched_param param{};
        int current = -1;
        pthread_getschedparam(pthread_self(), &current, &param);
        policy = current;
        cpu = ThreadCpuTime();
        log.Add({tick, began, Clock::now()});
    });
    EXPECT_TRUE(timer.IsRunning());
    std::this_thread::sleep_for(1s);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());

    const std::vector<TickRecord> records = log.Records();
    ASSERT_FALSE(records.empty());
    ExpectSteadyDeadlines(records);
    EXPECT_GE(records.front().tick.deadline - started, TransmissionTimer::kPeriod);
    std::int64_t periods = 0;
    for (const TickRecord &record : records)
        periods += record.tick.periods;
    EXPECT_GE(periods, 90);
    EXPECT_LE(periods, 101);
    EXPECT_LT(cpu.load(), 100ms) << "the timer thread should sleep, not spin";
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
    });
    std::this_thread::sleep_for(200ms);
    timer.Stop();

    const std::vector<TickRecord> records = log.Records();
    ASSERT_GE(records.size(), 5u);
    ExpectSteadyDeadlines(records);
    const TickRecord &slow = records[2];
    const TickRecord &after = records[3];
    EXPECT_GT(after.tick.deadline, slow.ended) << "no late tick is run to catch up";
    EXPECT_GE(after.tick.periods, 4) << "35 ms of overrun pass three deadlines";
    EXPECT_EQ(records[1].tick.periods, 1);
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
    });
    std::this_thread::sleep_for(100ms);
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
    });
    const auto deadline = Clock::now() + 2s;
    while (timer.IsRunning() && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(timer.IsRunning());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), 3);

    // The next start takes over the thread that stopped itself.
    std::atomic<int> again{0};
    timer.Start([&](const TransmissionTimer::Tick &) { ++again; });
    std::this_thread::sleep_for(60ms);
    timer.Stop();
    EXPECT_GT(again.load(), 0);
    EXPECT_EQ(ticks.load(), 3);
}

} // namespace
} // namespace zorva

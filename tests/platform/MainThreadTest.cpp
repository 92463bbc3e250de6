// Handing calls to the main thread.

#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zorva {
namespace {

bool PumpUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(MainThreadMailbox, CallsFromAnotherThreadRunInTheirOrderOnTheMainThread)
{
    std::vector<int> order;
    bool offMain = false;
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            RunOnMainThread([&, i] {
                offMain |= !IsMainThread();
                order.push_back(i);
            });
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(offMain);
}

TEST(MainThreadMailbox, ACallThatThrowsIsLoggedAndTheQueueGoesOn)
{
    std::atomic<int> ran{0};
    std::thread([&] {
        RunOnMainThread([] { throw std::runtime_error("posted call fails"); });
        RunOnMainThread([&] { ++ran; });
    }).join();
    EXPECT_TRUE(PumpUntil([&] { return ran.load() == 1; }));
    // Later posts still wake the main thread.
    std::thread([&] { RunOnMainThread([&] { ++ran; }); }).join();
    EXPECT_TRUE(PumpUntil([&] { return ran.load() == 2; }));
}

TEST(PacedCallThreaded, ABurstRunsAFewTimesAndTheLastRunShowsTheLastState)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<int> state{0};
    std::vector<int> seen;
    std::vector<Clock::time_point> runs;
    PacedCall call([&] {
        seen.push_back(state.load());
        runs.push_back(Clock::now());
    });

    // Alone after a quiet time: at the next turn of the event loop, without waiting an interval.
    std::thread([&] {
        state = -1;
        call.Request();
    }).join();
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), -1);

    // 5,000 requests over some 300 ms, as many replies and sends would make.
    std::atomic<bool> done{false};
    Clock::time_point last;
    std::thread burst([&] {
        for (int i = 1; i <= 5000; ++i) {
            state = i;
            call.Request();
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        last = Clock::now();
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 60000);
    burst.join();
    ASSERT_TRUE(PumpUntil([&] { return seen.back() == 5000; }, 60000));
    // A few runs (one per interval of the burst, however long the machine made it, and one after
    // it), the last with the last state and none after it: the requests in the interval wait for
    // its end, not for one more request.
    EXPECT_LE(seen.size(), static_cast<size_t>((last - runs.front()) / PacedCall::DisplayInterval + 2));
    EXPECT_LE(std::count_if(runs.begin(), runs.end(), [last](Clock::time_point run) { return run > last; }), 1);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i] - runs[i - 1], PacedCall::DisplayInterval - std::chrono::milliseconds(1));
    // Nothing more comes without a request.
    const size_t count = seen.size();
    PumpUntil([] { return false; }, 250);
    EXPECT_EQ(seen.size(), count);
}

TEST(PacedCallThreaded, NeverRunsAfterItIsDestroyed)
{
    int ran = 0;
    {
        PacedCall call([&ran] { ++ran; });
        call.Request();
        QCoreApplication::processEvents();
        ASSERT_EQ(ran, 1);
        call.Request(); // waits for the interval
        QCoreApplication::processEvents();
        std::thread([&call] { call.Request(); }).join();
    }
    PumpUntil([] { return false; }, 250);
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace zorva

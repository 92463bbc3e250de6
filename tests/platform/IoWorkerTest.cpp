#include "platform/IoWorker.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace zorva {
namespace {

TEST(IoWorker, RunsTasksInOrderOffTheCallersThreadAndSurvivesOneThatThrows)
{
    IoWorker worker(64);
    // Written by the worker only.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(worker.Post([&, i] {
            threads.push_back(std::this_thread::get_id());
            if (i == 7)
                throw std::runtime_error("disk gone");
            order.push_back(i);
        }));
    }
    ASSERT_TRUE(worker.WaitIdle(5s));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        if (i != 7)
            expected.push_back(i);
    EXPECT_EQ(order, expected);
    // Every task, the one that threw and those after it too, ran on the one lane thread.
    ASSERT_EQ(threads.size(), 20u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads[0]), 20);
}

TEST(IoWorker, AFullQueueRefusesAndCountsInsteadOfGrowing)
{
    IoWorker worker(3);
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    ASSERT_TRUE(worker.Post([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return started.load(); }));
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        worker.Post([&] { ++ran; });
    EXPECT_EQ(worker.Queued(), 3u);
    EXPECT_EQ(worker.Dropped(), 2u);
    release = true;
    ASSERT_TRUE(worker.WaitIdle(5s));
    EXPECT_EQ(ran, 3);
}

TEST(IoWorker, StopDrainsWithinItsLimitDropsTheRestAndStartTakesTasksAgain)
{
    IoWorker worker(100);
    std::atomic<int> ran{0};
    std::atomic<bool> started{false};
    for (int i = 0; i < 50; ++i)
        worker.Post([&] {
            started = true;
            std::this_thread::sleep_for(10ms);
            ++ran;
        });
    // Half a second of work against a limit of a tenth: the limit ends the stop, and the task under
    // way finishes.
    ASSERT_TRUE(test::WaitUntil([&] { return started.load(); }));
    const auto begin = std::chrono::steady_clock::now();
    const std::size_t dropped = worker.Stop(100ms);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 1s);
    EXPECT_GT(ran.load(), 0);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(static_cast<std::size_t>(ran.load()) + dropped, 50u);
    EXPECT_FALSE(worker.Post([] {}));

    worker.Start();
    bool again = false;
    ASSERT_TRUE(worker.Post([&] { again = true; }));
    ASSERT_TRUE(worker.WaitIdle(5s));
    EXPECT_TRUE(again);
    EXPECT_EQ(worker.Stop(1s), 0u);
}

// A blocking exchange that only its abort ends, as a stalled server's.
void StalledExchange(std::atomic<int> &aborts, std::atomic<bool> &onStopper, std::thread::id stopper)
{
    std::atomic<bool> abort{false};
    const IoWorker::AbortScope scope([&] {
        ++aborts;
        if (std::this_thread::get_id() != stopper)
            onStopper = false;
        abort = true;
    });
    while (!abort)
        std::this_thread::sleep_for(1ms);
}

TEST(IoWorker, AStopWhoseLimitPassesAbortsTheRunningExchangeOnceAndDropsTheRest)
{
    IoWorker worker(100);
    std::atomic<int> aborts{0};
    std::atomic<bool> onStopper{true};
    std::atomic<int> later{0};
    std::atomic<bool> started{false};
    const auto stopper = std::this_thread::get_id();
    ASSERT_TRUE(worker.Post([&] {
        started = true;
        StalledExchange(aborts, onStopper, stopper);
        // Once aborted, every exchange the task still starts is aborted at once, on its own thread.
        std::atomic<bool> again{false};
        const IoWorker::AbortScope scope([&] {
            ++aborts;
            again = true;
        });
        while (!again)
            std::this_thread::sleep_for(1ms);
    }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(worker.Post([&] { ++later; }));
    ASSERT_TRUE(test::WaitUntil([&] { return started.load(); }));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(worker.Stop(200ms), 4u); // the aborted one and the three behind it
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(aborts.load(), 2);
    EXPECT_TRUE(onStopper);
    EXPECT_EQ(later.load(), 0);

    // A scope off every lane's thread does nothing, and a lane started again is not aborting.
    const IoWorker::AbortScope idle([&] { ++aborts; });
    worker.Start();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(worker.Post([&] {
        const IoWorker::AbortScope scope([&] { ++aborts; });
        ran = true;
    }));
    EXPECT_EQ(worker.Stop(5s), 0u);
    EXPECT_TRUE(ran);
    EXPECT_EQ(aborts.load(), 2);
}

TEST(IoWorker, LanesStoppingTogetherShareTheirLimitAndANoLimitStopRunsEverything)
{
    IoWorker files(100), database(100), mail(100);
    std::atomic<int> aborts{0};
    std::atomic<bool> onStopper{true};
    std::atomic<int> written{0};
    const auto stopper = std::this_thread::get_id();
    ASSERT_TRUE(database.Post([&] { StalledExchange(aborts, onStopper, stopper); }));
    ASSERT_TRUE(mail.Post([&] { StalledExchange(aborts, onStopper, stopper); }));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(files.Post([&] {
            std::this_thread::sleep_for(60ms);
            ++written;
        }));
    constexpr auto limit = 1s;
    const auto begin = std::chrono::steady_clock::now();
    database.BeginStop(limit);
    mail.BeginStop(limit);
    EXPECT_EQ(files.Stop(IoWorker::NoLimit), 0u);
    const auto filesDone = std::chrono::steady_clock::now();
    EXPECT_EQ(written.load(), 20);
    EXPECT_GE(filesDone - begin, limit); // 1.2 s of work, past the others' limit
    EXPECT_EQ(database.Stop(limit), 1u);
    EXPECT_EQ(mail.Stop(limit), 1u);
    // Their limit has passed: neither waits for it again.
    EXPECT_LT(std::chrono::steady_clock::now() - filesDone, limit);
    EXPECT_EQ(aborts.load(), 2);
    EXPECT_TRUE(onStopper);
}

} // namespace
} // namespace zorva

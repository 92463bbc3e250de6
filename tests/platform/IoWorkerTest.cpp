#include "platform/IoWorker.h"

#include <gtest/gtest.h>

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
    std::vector<int> order; // written by the worker only
    std::atomic<bool> onWorker{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(worker.Post([&, i] {
            if (std::this_thread::get_id() == caller || !worker.IsWorkerThread())
                onWorker = false;
            if (i == 7)
                throw std::runtime_error("disk gone");
            order.push_back(i);
        }));
    }
    ASSERT_TRUE(worker.WaitIdle(5s));
    EXPECT_TRUE(onWorker);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        if (i != 7)
            expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(worker.IsWorkerThread());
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
    while (!started)
        std::this_thread::sleep_for(1ms);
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
    for (int i = 0; i < 50; ++i)
        worker.Post([&] {
            std::this_thread::sleep_for(10ms);
            ++ran;
        });
    const auto begin = std::chrono::steady_clock::now();
    const std::size_t dropped = worker.Stop(100ms);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, 1s);
    EXPECT_GT(ran.load(), 0);
    EXPECT_EQ(static_cast<std::size_t>(ran.load()) + dropped, 50u);
    EXPECT_FALSE(worker.Post([] {}));

    worker.Start();
    bool again = false;
    ASSERT_TRUE(worker.Post([&] { again = true; }));
    ASSERT_TRUE(worker.WaitIdle(5s));
    EXPECT_TRUE(again);
    EXPECT_EQ(worker.Stop(1s), 0u);
}

} // namespace
} // namespace zorva

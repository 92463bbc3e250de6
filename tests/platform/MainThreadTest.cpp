// Handing calls to the main thread.

#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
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

} // namespace
} // namespace zorva

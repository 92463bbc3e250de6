#pragma once

// Waiting for something another thread does, on a thread without an event loop.

#include <chrono>
#include <thread>

namespace zorva::test {

// Polls the condition until it holds or the limit passes; whether it holds. The limit only ends a
// wait that would never end: it measures nothing.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace zorva::test

#pragma once

// The 10 ms timer that drives communication: a thread of its own calls the tick function on a
// steady deadline of the monotonic clock, at real-time priority when the system grants it.
// A tick that overruns does not cause a burst of late ticks: the next tick comes at the next
// deadline still ahead and is told how many periods have passed since the previous one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace zorva {

class TransmissionTimer {
public:
    static constexpr std::chrono::milliseconds kPeriod{10};

    struct Tick {
        // Periods from the previous tick's deadline to this one's: 1, or more after an overrun.
        std::int64_t periods = 1;
        // When this tick was due, on the monotonic clock.
        std::chrono::steady_clock::time_point deadline;
    };
    using TickFunction = std::function<void(const Tick &)>;

    TransmissionTimer() = default;
    ~TransmissionTimer();
    TransmissionTimer(const TransmissionTimer &) = delete;
    TransmissionTimer &operator=(const TransmissionTimer &) = delete;

    // Starts the thread; the first tick is due one period from now. A running timer is stopped
    // first. Neither this nor the destructor may be called from a tick.
    void Start(TickFunction tick);
    // No tick runs once this returns. From another thread it waits for the timer's thread to end
    // (a tick under way finishes first). From inside a tick it returns at once: the tick goes on
    // to its end, no further one follows, and the next Start() or the destructor joins the thread.
    void Stop();
    bool IsRunning() const { return m_running.load(); }
    // Whether the system gave the thread of the last Start() real-time priority.
    bool IsRealTime() const { return m_realTime.load(); }

private:
    void Run(TickFunction tick);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_realTime{false};
};

} // namespace zorva

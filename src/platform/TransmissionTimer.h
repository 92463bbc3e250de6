#pragma once

// The 10 ms timer that drives communication: a thread of its own calls the tick function on a
// steady grid of the monotonic clock, at real-time priority when the system grants it.
//
// The thread sleeps through the ticks that have nothing to do. Each call says when the next tick
// with work is due (in ticks for countdowns that are counted per call, and in periods for those
// that count time), and the thread sleeps to that tick of the grid; the following call is told how
// many ticks it stands for, so the caller counts the skipped ones at once and every tick that does
// work runs at the grid time it would have run at had every tick been called. Wake() (a byte
// received) cuts the sleep short: the call it brings only counts the ticks already passed and
// plans again.
//
// A call that runs past the next grid point (or starts that late) does not cause a burst of late
// ticks: the next tick comes one full period after that call ended, and the grid goes on from
// there. The time it passed over is counted in the periods of the calls, not in their ticks; what
// is left of a period is carried, so that the periods add up to the time passed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zorva {

class TransmissionTimer {
public:
    static constexpr std::chrono::milliseconds kPeriod{10};
    using Clock = std::chrono::steady_clock;

    struct Tick {
        // Grid ticks this call stands for: the idle ticks skipped since the previous call, then,
        // when `due`, the tick with work itself.
        std::int64_t ticks = 1;
        // Whole periods from the previous call's deadline to this one's, with what was left of a
        // period before carried: `ticks`, or more after an overrun.
        std::int64_t periods = 1;
        // The grid time this call stands at, on the monotonic clock.
        Clock::time_point deadline;
        // False for a call brought early by Wake(): it counts the idle ticks passed (maybe none),
        // and no tick with work is due.
        bool due = true;
    };

    // When the next tick with work comes: after `ticks` more calls of a tick each (countdowns
    // counted per call), or once `periods` more periods have passed (the time-counted ones),
    // whichever comes first. Both are at least 1.
    struct Next {
        std::int64_t ticks = 1;
        std::int64_t periods = 1;
    };
    static constexpr Next EveryTick{1, 1};

    using TickFunction = std::function<Next(const Tick &)>;

    // The grid's bookkeeping, without a thread or a clock of its own, so that it can be driven by
    // a test's clock.
    class Grid {
    public:
        explicit Grid(Clock::time_point start);
        // When the next call is due by the plan.
        Clock::time_point DueAt() const { return m_due; }
        // The call to make at `now`: the planned one when its time has come, else an early one.
        Tick CallAt(Clock::time_point now) const;
        // After a call: the plan it returned, and the time the call ended.
        void Planned(const Tick &call, const Next &next, Clock::time_point now);

    private:
        void Plan();

        Clock::time_point m_at;      // the last tick counted
        Clock::time_point m_counted; // the periods are counted to here (m_at less a part of one)
        Clock::time_point m_first;   // the first tick after m_at that can still be called
        Clock::time_point m_due;     // the tick with work
        std::int64_t m_ticks = 1;    // calls from m_at to m_due
        Next m_next;
    };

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
    // Any thread: something arrived that may bring the next work closer; the sleeping thread
    // makes an early call at once, a tick under way is followed by one.
    void Wake();
    bool IsRunning() const { return m_running.load(); }
    // Whether the system gave the thread of the last Start() real-time priority.
    bool IsRealTime() const { return m_realTime.load(); }

private:
    void Run(TickFunction tick);
    // Sleeps to `until`, or less when woken.
    void SleepUntil(Clock::time_point until);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_realTime{false};
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_woken = false; // under m_mutex
};

} // namespace zorva

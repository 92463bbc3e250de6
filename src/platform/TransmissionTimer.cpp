#include "TransmissionTimer.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>

namespace zorva {

namespace {

using Clock = TransmissionTimer::Clock;
constexpr auto Period = TransmissionTimer::kPeriod;

// Above every normally scheduled thread, below the kernel's interrupt threads (50).
constexpr int kRealTimePriority = 10;

// The timer whose tick the calling thread is running, if any.
thread_local const TransmissionTimer *t_ticking = nullptr;

} // namespace

TransmissionTimer::Grid::Grid(Clock::time_point start)
    : m_at(start)
    , m_counted(start)
    , m_first(start + Period)
    , m_next(EveryTick)
{
    Plan();
}

TransmissionTimer::Tick TransmissionTimer::Grid::CallAt(Clock::time_point now) const
{
    const std::int64_t overrun = (m_first - m_counted) / Period;
    if (now >= m_due)
        return {m_ticks, overrun + m_ticks - 1, m_due, true};
    // Woken early: the idle ticks already passed are counted, the rest still lie ahead.
    const std::int64_t passed = now < m_first ? 0 : (now - m_first) / Period + 1;
    if (passed == 0)
        return {0, 0, m_at, false};
    return {passed, overrun + passed - 1, m_first + (passed - 1) * Period, false};
}

void TransmissionTimer::Grid::Planned(const Tick &call, const Next &next, Clock::time_point now)
{
    if (call.due || call.ticks > 0) {
        m_at = call.deadline;
        m_counted += call.periods * Period;
        m_first = m_at + Period;
    }
    // A call that ran past the next grid point (an Ethernet connect) is followed a full period
    // after its end, not at once: what it sent gets its whole tick before the next call reads.
    if (now >= m_first)
        m_first = now + Period;
    m_next = {std::max<std::int64_t>(next.ticks, 1), std::max<std::int64_t>(next.periods, 1)};
    Plan();
}

void TransmissionTimer::Grid::Plan()
{
    // Call j after m_at stands overrun + j - 1 periods after m_counted.
    const std::int64_t overrun = (m_first - m_counted) / Period;
    m_ticks = std::clamp<std::int64_t>(m_next.periods - overrun + 1, 1, m_next.ticks);
    m_due = m_first + (m_ticks - 1) * Period;
}

TransmissionTimer::~TransmissionTimer()
{
    Stop();
}

void TransmissionTimer::Start(TickFunction tick)
{
    Stop();
    if (m_thread.joinable())
        m_thread.join(); // stopped from inside its own tick before
    {
        const std::lock_guard lock(m_mutex);
        m_running = true;
        m_woken = false;
    }
    m_thread = std::thread(&TransmissionTimer::Run, this, std::move(tick));
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    m_realTime = pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &param) == 0;
}

void TransmissionTimer::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_wakeUp.notify_all();
    if (t_ticking == this)
        return;
    if (m_thread.joinable())
        m_thread.join();
}

void TransmissionTimer::Wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_one();
}

void TransmissionTimer::SleepUntil(Clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    // steady_clock is CLOCK_MONOTONIC, on which the wait's deadline is taken.
    m_wakeUp.wait_until(lock, until, [this] { return m_woken || !m_running; });
    m_woken = false;
}

void TransmissionTimer::Run(TickFunction tick)
{
    t_ticking = this;
    // Named for the system's thread lists (top -H, /proc): the thread that polls.
    pthread_setname_np(pthread_self(), "transmission");
    Grid grid(Clock::now());
    for (;;) {
        SleepUntil(grid.DueAt());
        if (!m_running)
            break;
        const Tick call = grid.CallAt(Clock::now());
        const Next next = tick(call);
        if (!m_running)
            break;
        grid.Planned(call, next, Clock::now());
    }
}

} // namespace zorva

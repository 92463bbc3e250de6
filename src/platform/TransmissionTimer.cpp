#include "TransmissionTimer.h"

#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace zorva {

namespace {

using Clock = std::chrono::steady_clock;

// Above every normally scheduled thread, below the kernel's interrupt threads (50).
constexpr int kRealTimePriority = 10;

// The timer whose tick the calling thread is running, if any.
thread_local const TransmissionTimer *t_ticking = nullptr;

// steady_clock is CLOCK_MONOTONIC, so its time points are the absolute times clock_nanosleep takes.
void SleepUntil(Clock::time_point when)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec until{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace

TransmissionTimer::~TransmissionTimer()
{
    Stop();
}

void TransmissionTimer::Start(TickFunction tick)
{
    Stop();
    if (m_thread.joinable())
        m_thread.join(); // stopped from inside its own tick before
    m_running = true;
    m_thread = std::thread(&TransmissionTimer::Run, this, std::move(tick));
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    m_realTime = pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &param) == 0;
}

void TransmissionTimer::Stop()
{
    m_running = false;
    if (t_ticking == this)
        return;
    if (m_thread.joinable())
        m_thread.join();
}

void TransmissionTimer::Run(TickFunction tick)
{
    t_ticking = this;
    Tick next{1, Clock::now() + kPeriod};
    for (;;) {
        SleepUntil(next.deadline);
        if (!m_running)
            break;
        tick(next);
        if (!m_running)
            break;
        // Skip the deadlines already gone rather than running them back to back.
        const Clock::duration behind = Clock::now() - next.deadline;
        next.periods = behind < kPeriod ? 1 : behind / kPeriod + 1;
        next.deadline += next.periods * kPeriod;
    }
}

} // namespace zorva

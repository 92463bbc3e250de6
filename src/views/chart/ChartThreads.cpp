/*
 * Runs one callable on the caller and on threads kept between calls. Run publishes a pointer to it
 * under the mutex with a new generation, waiting threads in Serve take it until m_wanted is zero,
 * and the last to finish wakes Run.
 */
#include "views/chart/ChartThreads.h"

#include <algorithm>
#include <atomic>

namespace zorva {

ChartThreads::~ChartThreads()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

size_t ChartThreads::Most()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

void ChartThreads::Run(size_t count, const std::function<void()> &work)
{
    count = std::clamp<size_t>(count, 1, Most());
    if (count == 1) {
        work();
        return;
    }
    while (m_threads.size() < count - 1)
        m_threads.emplace_back([this] { Serve(); });
    {
        const std::lock_guard lock(m_mutex);
        m_work = &work;
        m_wanted = count - 1;
        m_running = count - 1;
        ++m_generation;
    }
    m_wake.notify_all();
    work();
    std::unique_lock lock(m_mutex);
    // The threads hold only a pointer to the caller's function, so returning earlier could leave
    // them calling a dead object.
    m_done.wait(lock, [this] { return m_running == 0; });
    m_work = nullptr;
}

void ChartThreads::ForEach(size_t count, const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next = 0;
    // 40 items ask for 40 / 16 = 2 threads, 15 for the caller alone.
    Run(std::max<size_t>(count / 16, 1), [&] {
        for (size_t i; (i = next++) < count;)
            work(i);
    });
}

void ChartThreads::Serve()
{
    uint64_t seen = 0;
    for (;;) {
        const std::function<void()> *work = nullptr;
        {
            std::unique_lock lock(m_mutex);
            // The generation stops a thread from taking one job twice; m_wanted keeps out surplus
            // threads and new ones, whose `seen` is still 0.
            m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_wanted > 0); });
            if (m_stop)
                return;
            seen = m_generation;
            --m_wanted;
            work = m_work;
        }
        (*work)();
        const std::lock_guard lock(m_mutex);
        if (--m_running == 0)
            m_done.notify_one();
    }
}

} // namespace zorva

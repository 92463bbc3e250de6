#pragma once

// The threads that draw the chart's picture with the main thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorva {

// Started at the first drawing and kept: a refresh is several short drawings, and starting threads
// for each would cost more than some of them. One caller at a time.
class ChartThreads {
public:
    ChartThreads() = default;
    ChartThreads(const ChartThreads &) = delete;
    ChartThreads &operator=(const ChartThreads &) = delete;
    ~ChartThreads();

    // The most that Run puts to work, the caller among them.
    static size_t Most();

    // Runs `work` on `count` threads at once (at most Most()), the caller among them, and waits for them.
    void Run(size_t count, const std::function<void()> &work);
    // Runs `work(i)` for every i below `count`, sixteen or more to a thread.
    void ForEach(size_t count, const std::function<void(size_t)> &work);

private:
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void()> *m_work = nullptr;
    size_t m_wanted = 0;  // threads still to take the present work
    size_t m_running = 0; // threads still on it
    uint64_t m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace zorva

#pragma once

// The one thread for slow outside work: files, database rows, mail, exports, program starts.
// Tasks run one at a time in the order they were posted; the queue has a bound, so a dead server
// or a stuck disk costs queued work, never the memory of a program that runs for months. A task
// hands its results to the main thread itself (RunOnMainThread).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zorva {

class IoWorker {
public:
    explicit IoWorker(std::size_t capacity = 4096);
    // Stops with the default close limit.
    ~IoWorker();
    IoWorker(const IoWorker &) = delete;
    IoWorker &operator=(const IoWorker &) = delete;

    // Queues a task behind the others; starts the thread at the first post. False (and the task is
    // counted as dropped) when the queue is full or the worker has been stopped. A task that throws
    // is logged; the tasks behind it still run.
    bool Post(std::function<void()> task);

    // Waits until every task posted before this call has run; false when the limit passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

    // Takes no more tasks, runs what is queued until the limit, then drops the rest and ends the
    // thread (a task that is running is waited for). Returns how many tasks were dropped, this
    // call's and those refused by Post since the last Start.
    std::size_t Stop(std::chrono::milliseconds limit);

    // Takes tasks again after a Stop; resets the count of dropped tasks.
    void Start();

    std::size_t Dropped() const;
    std::size_t Queued() const;
    bool IsWorkerThread() const;

    static constexpr std::chrono::milliseconds CloseLimit{5000};

private:
    void Run();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // a task was queued, or stop
    std::condition_variable m_idle;   // the queue ran empty with nothing running
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_running = false;           // a task is being run
    bool m_stopping = false;
    bool m_stopped = false;
    std::size_t m_dropped = 0;
    std::chrono::steady_clock::time_point m_deadline{};
};

// The program's worker; the frame stops it at close (Stop with CloseLimit) and logs the drops.
IoWorker &ProgramIoWorker();

} // namespace zorva

#pragma once

// One lane of slow outside work: a thread that runs tasks one at a time in the order they were
// posted. The queue has a bound, so a dead server or a stuck disk costs queued work, never the
// memory of a program that runs for months. A task hands its results to the main thread itself
// (RunOnMainThread).
//
// The program has three lanes, one per kind of destination, so that a slow peer of one kind never
// holds back another: files (local disk only), the database, and mail with the external program
// starts.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorva {

class IoWorker {
public:
    explicit IoWorker(std::size_t capacity = 4096);
    // Stops with the default close limit.
    ~IoWorker();
    IoWorker(const IoWorker &) = delete;
    IoWorker &operator=(const IoWorker &) = delete;

    // Queues a task behind the others; starts the thread at the first post. False (and the task is
    // counted as dropped) when the queue is full or the worker is stopping or stopped. A task that
    // throws is logged; the tasks behind it still run.
    bool Post(std::function<void()> task);

    // Waits until every task posted before this call has run; false when the limit passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

    // Takes no more tasks from now on and runs what is queued until the limit has passed; then the
    // rest is dropped and a task still running is aborted (see AbortScope). Returns at once, so
    // that several lanes can count down their limits together; Stop waits for the end.
    void BeginStop(std::chrono::milliseconds limit);
    // BeginStop (unless begun already) and waits until the thread has ended. Returns how many tasks
    // were dropped: queued ones never run, a running one whose exchange was aborted, and those refused by Post since
    // the last Start. With NoLimit every queued task runs and nothing is aborted.
    std::size_t Stop(std::chrono::milliseconds limit);

    // Takes tasks again after a Stop; resets the count of dropped tasks.
    void Start();

    std::size_t Dropped() const;
    std::size_t Queued() const;

    // The time a lane that talks to a server gets at close before its running exchange is aborted.
    static constexpr std::chrono::milliseconds CloseLimit{2000};
    static constexpr std::chrono::milliseconds NoLimit = std::chrono::milliseconds::max();

    // Makes a blocking exchange of a task abortable. While a scope lives on a lane's thread, a stop
    // whose limit passes calls its abort once, on the stopping thread, and at once when the lane
    // is aborting already. The abort must be quick and make the exchange end with an error (shut
    // a socket down, raise a flag that a callback polls). Off a lane's thread a scope does nothing.
    class AbortScope {
    public:
        explicit AbortScope(std::function<void()> abort);
        ~AbortScope();
        AbortScope(const AbortScope &) = delete;
        AbortScope &operator=(const AbortScope &) = delete;

    private:
        friend class IoWorker;
        void Abort(); // the lane's mutex held
        IoWorker *m_lane;
        std::function<void()> m_abort;
    };

private:
    void Run();
    void AbortRunningTask(); // m_mutex held

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // a task was queued, or stop
    std::condition_variable m_idle;   // the queue ran empty with nothing running, or the thread ended
    std::deque<std::function<void()>> m_tasks;
    std::vector<AbortScope *> m_abortScopes;
    std::thread m_thread;
    bool m_running = false;           // a task is being run
    bool m_stopping = false;
    bool m_unlimited = false;         // the stop runs every queued task
    bool m_aborting = false;          // the stop's limit passed with a task running
    bool m_taskAborted = false;       // an exchange of the running task was aborted: it is dropped
    bool m_finished = false;          // the thread has left its loop
    bool m_stopped = false;
    std::size_t m_dropped = 0;
    std::chrono::steady_clock::time_point m_deadline{};
};

// The program's lanes; the frame stops them at close (the files lane with NoLimit, the others
// with CloseLimit) and logs the drops.
IoWorker &FilesLane();    // record files, the HTML page, packets, reports, exports
IoWorker &DatabaseLane(); // rows, events, the check, the settings table
IoWorker &MailLane();     // mail and the external program starts

} // namespace zorva

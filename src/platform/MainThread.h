#pragma once

// Handing work from the transmission timer's thread to the main thread, where the widgets live.
// Calls wait in one queue of our own, under a mutex, and the main thread is woken through an
// eventfd it watches: every hand-over stays visible to ThreadSanitizer, which cannot see inside
// the (uninstrumented) Qt libraries' own cross-thread queue.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace zorva {

bool IsMainThread();

// Runs the call on the main thread: at once when called there, otherwise queued, in the order of
// the requests, to the main thread's event loop.
void RunOnMainThread(std::function<void()> call);

// A call that any thread may ask for many times: it is queued once and runs once on the main
// thread for every burst of requests, from the event loop (never inside Request); a request made
// while it runs queues it again. It never runs after the object has been destroyed.
class CoalescedCall {
public:
    explicit CoalescedCall(std::function<void()> call);
    ~CoalescedCall();
    CoalescedCall(const CoalescedCall &) = delete;
    CoalescedCall &operator=(const CoalescedCall &) = delete;

    void Request();

private:
    void Run();

    std::function<void()> m_call;
    std::atomic<bool> m_pending{false};
};

// A call for the screen, at display rate: any thread may ask for it many times; it runs on the
// main thread at most once per interval and always after the last request, so what it shows is
// the latest state and at most one interval late. The first request after a quiet interval runs at
// the next turn of the event loop; the requests that come in the interval after a run post
// nothing and are run at its end, so a steady stream of requests wakes the main thread once per
// interval. It never runs after the object has been destroyed, which happens on the main thread.
class PacedCall {
public:
    static constexpr std::chrono::milliseconds DisplayInterval{100};

    explicit PacedCall(std::function<void()> call, std::chrono::milliseconds interval = DisplayInterval);
    ~PacedCall();
    PacedCall(const PacedCall &) = delete;
    PacedCall &operator=(const PacedCall &) = delete;

    void Request();

private:
    void Arrived();
    void Rested();
    void Run();

    std::function<void()> m_call;
    const std::chrono::milliseconds m_interval;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_resting{false}; // the interval after a run lasts
    // Main thread only.
    std::unique_ptr<QTimer> m_wait;
    CoalescedCall m_post;
};

} // namespace zorva

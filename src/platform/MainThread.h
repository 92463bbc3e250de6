#pragma once

// Handing work from the transmission timer's thread to the main thread, where the widgets live.
// Calls wait in one queue of our own, under a mutex, and the main thread is woken through an
// eventfd it watches: every hand-over stays visible to ThreadSanitizer, which cannot see inside
// the (uninstrumented) Qt libraries' own cross-thread queue.

#include <atomic>
#include <functional>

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

} // namespace zorva

/*
 * Runs posted closures one after another on a thread that the first accepted post starts, and ends
 * that thread in an orderly way. One mutex guards the queue, the flags and the list of abort
 * scopes, and is released while a task runs. BeginStop sets the flags and the deadline; Stop then
 * waits, aborts the running task if the deadline passes, joins the thread and resets the flags,
 * after which Start opens the lane again. A thread-local pointer lets an AbortScope made inside a
 * task find its lane.
 */
#include "platform/IoWorker.h"

#include <QtGlobal>

#include <exception>

namespace zorva {

namespace {
// The lane whose thread this is; null on every other thread.
thread_local IoWorker *CurrentLane = nullptr;
} // namespace

IoWorker::IoWorker(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

IoWorker::~IoWorker()
{
    Stop(CloseLimit);
}

bool IoWorker::Post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        // A running task has already left the queue and does not count: with a capacity of 4, one
        // can run while four wait.
        if (m_stopped || m_stopping || m_tasks.size() >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
    return true;
}

void IoWorker::Run()
{
    CurrentLane = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        // The deadline is checked before each task, so those still queued when it passes are
        // counted as dropped below the loop.
        if (m_tasks.empty() || m_aborting ||
            (m_stopping && !m_unlimited && std::chrono::steady_clock::now() >= m_deadline))
            break;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        m_taskAborted = false;
        lock.unlock();
        try {
            task();
        } catch (const std::exception &error) {
            qCritical("A background task failed: %s", error.what());
        } catch (...) {
            qCritical("A background task failed");
        }
        task = nullptr; // whatever it captured goes here, outside the lock
        lock.lock();
        m_running = false;
        if (m_taskAborted)
            ++m_dropped;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
    m_dropped += m_tasks.size();
    m_tasks.clear();
    m_finished = true;
    m_idle.notify_all();
}

bool IoWorker::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_tasks.empty() && !m_running; });
}

void IoWorker::BeginStop(std::chrono::milliseconds limit)
{
    {
        const std::lock_guard lock(m_mutex);
        // The first stop fixes the limit; one given later has no effect.
        if (m_stopped || m_stopping)
            return;
        m_stopping = true;
        m_unlimited = limit == NoLimit;
        // NoLimit is the largest duration, so adding it to the current time would overflow.
        if (!m_unlimited)
            m_deadline = std::chrono::steady_clock::now() + limit;
    }
    m_wake.notify_all();
}

void IoWorker::AbortRunningTask()
{
    // Also makes a scope created from now on abort at once, and Run leave its loop before the next
    // task.
    m_aborting = true;
    for (AbortScope *scope : m_abortScopes)
        scope->Abort();
}

std::size_t IoWorker::Stop(std::chrono::milliseconds limit)
{
    BeginStop(limit);
    std::thread thread;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped)
            return m_dropped;
        if (m_thread.joinable()) {
            const auto ended = [this] { return m_finished; };
            if (m_unlimited)
                m_idle.wait(lock, ended);
            else if (!m_idle.wait_until(lock, m_deadline, ended))
                AbortRunningTask();
        }
        // Moved out so that the join happens without the mutex, which Run needs to finish.
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
    const std::lock_guard lock(m_mutex);
    m_dropped += m_tasks.size(); // never started: nothing ran
    m_tasks.clear();
    m_stopping = false;
    m_unlimited = false;
    m_aborting = false;
    m_finished = false;
    m_stopped = true;
    return m_dropped;
}

void IoWorker::Start()
{
    const std::lock_guard lock(m_mutex);
    m_stopped = false;
    m_dropped = 0;
}

std::size_t IoWorker::Dropped() const
{
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::size_t IoWorker::Queued() const
{
    const std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

IoWorker::AbortScope::AbortScope(std::function<void()> abort) : m_lane(CurrentLane), m_abort(std::move(abort))
{
    if (!m_lane)
        return;
    const std::lock_guard lock(m_lane->m_mutex);
    // AbortRunningTask has already gone through the list, so the scope added below is not called
    // by that pass.
    if (m_lane->m_aborting)
        Abort();
    m_lane->m_abortScopes.push_back(this);
}

void IoWorker::AbortScope::Abort()
{
    m_abort();
    m_lane->m_taskAborted = true;
}

IoWorker::AbortScope::~AbortScope()
{
    if (!m_lane)
        return;
    // Waits for an abort in progress, so whatever the abort uses must outlive the scope.
    const std::lock_guard lock(m_lane->m_mutex);
    std::erase(m_lane->m_abortScopes, this);
}

IoWorker &FilesLane()
{
    static IoWorker lane;
    return lane;
}

IoWorker &DatabaseLane()
{
    static IoWorker lane;
    return lane;
}

IoWorker &MailLane()
{
    static IoWorker lane;
    return lane;
}

} // namespace zorva

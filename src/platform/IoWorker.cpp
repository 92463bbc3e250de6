#include "platform/IoWorker.h"

#include <QtGlobal>

#include <exception>

namespace zorva {

IoWorker::IoWorker(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

IoWorker::~IoWorker()
{
    Stop(CloseLimit);
}

bool IoWorker::Post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped || m_stopping || m_tasks.size() >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
            m_threadId = m_thread.get_id();
        }
    }
    m_wake.notify_one();
    return true;
}

void IoWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty() ||
            (m_stopping && std::chrono::steady_clock::now() >= m_deadline))
            break;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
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
        if (m_tasks.empty())
            m_idle.notify_all();
    }
    m_dropped += m_tasks.size();
    m_tasks.clear();
    m_running = false;
    m_idle.notify_all();
}

bool IoWorker::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_tasks.empty() && !m_running; });
}

std::size_t IoWorker::Stop(std::chrono::milliseconds limit)
{
    std::thread thread;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return m_dropped;
        m_stopping = true;
        m_deadline = std::chrono::steady_clock::now() + limit;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
    const std::lock_guard lock(m_mutex);
    m_dropped += m_tasks.size(); // never started: nothing ran
    m_tasks.clear();
    m_stopping = false;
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

bool IoWorker::IsWorkerThread() const
{
    const std::lock_guard lock(m_mutex);
    return m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

IoWorker &ProgramIoWorker()
{
    static IoWorker worker;
    return worker;
}

} // namespace zorva

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <deque>
#include <exception>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace zorva {

namespace {

// The calls waiting for the main thread, in their order. An entry made by a CoalescedCall names
// it, so that the call is dropped when its object goes first.
class Mailbox {
public:
    Mailbox()
        : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    // On the main thread, once the application exists: from then on posted calls wake it.
    void Attach()
    {
        if (m_wakeFd < 0 || m_notifier)
            return;
        m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { Drain(); });
        qAddPostRoutine([] { Instance().Detach(); });
        Wake(); // anything posted before the application existed
    }

    void Post(const CoalescedCall *owner, std::function<void()> call)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_entries.push_back({owner, std::move(call)});
        }
        Wake();
    }

    void Forget(const CoalescedCall *owner)
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [owner](const Entry &entry) { return entry.owner == owner; });
    }

    static Mailbox &Instance()
    {
        static Mailbox mailbox;
        return mailbox;
    }

private:
    struct Entry {
        const CoalescedCall *owner;
        std::function<void()> call;
    };

    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof(one));
    }

    void Drain()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(m_wakeFd, &count, sizeof(count));
        // One entry at a time: a call may destroy another CoalescedCall whose entry waits here.
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard lock(m_mutex);
                if (m_entries.empty())
                    return;
                call = std::move(m_entries.front().call);
                m_entries.pop_front();
            }
            // A call that throws is logged; the calls behind it still run, and later posts still wake.
            try {
                call();
            } catch (const std::exception &error) {
                qCritical("A call posted to the main thread failed: %s", error.what());
            } catch (...) {
                qCritical("A call posted to the main thread failed");
            }
        }
    }

    void Detach()
    {
        delete m_notifier;
        m_notifier = nullptr;
    }

    const int m_wakeFd;
    QSocketNotifier *m_notifier = nullptr;
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

void AttachMailbox()
{
    Mailbox::Instance().Attach();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AttachMailbox)

bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnMainThread(std::function<void()> call)
{
    if (IsMainThread())
        call();
    else
        Mailbox::Instance().Post(nullptr, std::move(call));
}

CoalescedCall::CoalescedCall(std::function<void()> call)
    : m_call(std::move(call))
{
}

CoalescedCall::~CoalescedCall()
{
    Mailbox::Instance().Forget(this);
}

void CoalescedCall::Request()
{
    if (!m_pending.exchange(true, std::memory_order_acq_rel))
        Mailbox::Instance().Post(this, [this] { Run(); });
}

void CoalescedCall::Run()
{
    // Cleared before the call: whatever is asked for while it runs is seen by the next run.
    m_pending.exchange(false, std::memory_order_acq_rel);
    m_call();
}

PacedCall::PacedCall(std::function<void()> call, std::chrono::milliseconds interval)
    : m_call(std::move(call))
    , m_interval(interval)
    , m_post([this] { Arrived(); })
{
}

PacedCall::~PacedCall() = default;

void PacedCall::Request()
{
    // While the interval after a run lasts, its end runs what was asked for: nothing is posted.
    // Paired with Rested(): one of the two sees the other's store.
    if (!m_pending.exchange(true) && !m_resting.load())
        m_post.Request();
}

void PacedCall::Arrived()
{
    if (!m_resting.load() && m_pending.load())
        Run();
}

void PacedCall::Rested()
{
    m_resting.store(false);
    if (m_pending.load())
        Run();
}

void PacedCall::Run()
{
    // Cleared before the call: whatever is asked for while it runs is seen by the next run.
    m_pending.store(false);
    m_call();
    m_resting.store(true);
    if (!m_wait) {
        m_wait = std::make_unique<QTimer>();
        m_wait->setSingleShot(true);
        m_wait->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_wait.get(), &QTimer::timeout, [this] { Rested(); });
    }
    m_wait->start(m_interval);
}

} // namespace zorva

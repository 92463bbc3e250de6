#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <iterator>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorva {

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP};

// Read by the handler, which may run on any thread: set before the handlers go in, cleared after
// they are taken out.
std::atomic<int> WriteFd{-1};
std::atomic<bool> Received{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

struct sigaction Previous[std::size(Handled)];

void OnTerminationSignal(int signal)
{
    if (Received.exchange(true))
        return;
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: a full pipe means a byte is waiting already, which is all the loop needs.
    [[maybe_unused]] const ssize_t written = write(WriteFd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onFirstSignal)
    : m_onFirstSignal(std::move(onFirstSignal))
{
    Q_ASSERT(WriteFd.load() < 0);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        qWarning("No socket pair for the termination signals: they end the program at once");
        return;
    }
    m_readFd = fds[0];
    WriteFd = fds[1];
    Received = false;
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Arrived(); });

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // The other threads' system calls go on as if nothing had come.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Handled); ++i)
        sigaction(Handled[i], &action, &Previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readFd < 0)
        return;
    // The handler, which ignores what comes after the first, stays for the rest of the process's
    // end. Not SIG_IGN: that would be handed down to the programs it starts.
    if (!Received.load()) {
        for (std::size_t i = 0; i < std::size(Handled); ++i)
            sigaction(Handled[i], &Previous[i], nullptr);
    }
    m_notifier.reset();
    close(WriteFd.exchange(-1));
    close(m_readFd);
}

void TerminationSignals::Arrived()
{
    char bytes[16];
    while (read(m_readFd, bytes, sizeof(bytes)) > 0) {
    }
    // Once: the handler ignores whatever comes next.
    m_notifier->setEnabled(false);
    m_onFirstSignal();
}

} // namespace zorva

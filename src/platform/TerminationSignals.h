#pragma once

// The end of the program asked from outside: SIGTERM (logout, shutdown, kill) and SIGHUP (the
// session or terminal gone). The first one becomes one call on the thread that made the object,
// from its event loop, so that the program can close as it closes for its user; the handler itself
// only writes a byte into a socket pair that the event loop watches. Every later one is ignored
// until the process ends, the object gone or not: a logout may send both at once, and the close
// they asked for keeps its own limits.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zorva {

class TerminationSignals {
public:
    // Installs the handlers; one object at a time, on a thread with an event loop.
    explicit TerminationSignals(std::function<void()> onFirstSignal);
    // Puts the handlers back as they were before, unless a signal came: the process is ending on it.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    void Arrived();

    std::function<void()> m_onFirstSignal;
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace zorva

#pragma once

// The end of the program asked from outside: SIGTERM (logout, shutdown, kill) and SIGHUP (the
// session or terminal gone). The first one becomes one call on the thread that made the object,
// from its event loop, so that the program can close as it closes for its user; the handler itself
// only writes a byte into a socket pair that the event loop watches. A second signal ends the
// process at once (exit status 128 + the signal's number), for when the close hangs or is not
// wanted.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zorva {

class TerminationSignals {
public:
    // Installs the handlers; one object at a time, on a thread with an event loop.
    explicit TerminationSignals(std::function<void()> onFirstSignal);
    // Puts the handlers back as they were before.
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

#pragma once

// Loopback TCP ports for tests; nothing here ever leaves the machine.

#include <QList>

namespace zorva::test {

// A port on 127.0.0.1 that was free a moment ago (bound and released), 0 when none could be bound.
// Another program may take it meanwhile: a peer that can bind port 0 itself is the safer choice.
quint16 FreeLoopbackPort();

// The bytes that have arrived unread on this machine's connection to the port on 127.0.0.1, from
// the system's table of TCP sockets; -1 while there is no such connection. Shows that a connect
// has been made, or a reply has come, without taking anything from the socket.
long UnreadOnConnectionTo(quint16 port);

// A port on 127.0.0.1 that accepts no connection and refuses none either: its listen queue is
// full and nobody accepts, so a connect's SYN goes unanswered and the client runs into its
// connect timeout, as with a device that is switched off.
class StalledListener {
public:
    StalledListener() = default;
    ~StalledListener();
    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;

    bool Start();
    quint16 port() const { return m_port; }

private:
    void Stop();

    int m_listener = -1;
    QList<int> m_fillers; // the connections that fill the queue
    quint16 m_port = 0;
};

// A port on 127.0.0.1 where connections are made (the system completes them into the listen
// queue) but nobody ever reads or writes: a server that has hung after accepting.
class SilentListener {
public:
    SilentListener() = default;
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool Start();
    quint16 port() const { return m_port; }

private:
    void Stop();

    int m_listener = -1;
    quint16 m_port = 0;
};

} // namespace zorva::test

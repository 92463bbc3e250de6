/*
 * Opens a non-blocking TCP socket and moves bytes over it, with poll() supplying the waits.
 * Write() and Read() first try the system call and wait only when it would block. Both forms of
 * Connect() end in the one that takes a QHostAddress, which leaves m_socket either connected or at
 * -1. Read() is where the peer's end is noticed: it sets m_peerClosed, after which Write() refuses
 * until a new Connect(). Failures store their text through Fail(); a later success does not clear
 * it, so the text means something only after a call returned false.
 */
#include "TcpClient.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorva {

namespace {

// Waits for the events on the socket at most timeoutMs (0: only looks); the events that came, 0 on
// timeout, -1 on failure (errno set).
int WaitFor(int socket, short events, int timeoutMs)
{
    pollfd entry{socket, events, 0};
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        // The rest of the time is worked out anew each round, so signals do not lengthen the wait:
        // of 1000 ms, an interruption after 300 leaves 700.
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        // POLLERR and POLLHUP arrive here too, though nobody asks for them; the caller's next
        // socket call then tells the cause.
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

TcpClient::~TcpClient()
{
    Disconnect();
}

bool TcpClient::Fail(const QString &error)
{
    m_error = error;
    return false;
}

bool TcpClient::FailWithErrno(int error)
{
    return Fail(QString::fromLocal8Bit(std::strerror(error)));
}

bool TcpClient::Connect(const QString &host, quint16 port, int timeoutMs)
{
    QHostAddress address;
    // A padded address would not read as one.
    if (!address.setAddress(host.trimmed())) {
        // A text that is no address still ends the earlier connection, as any other failed connect
        // does.
        Disconnect();
        return Fail(QStringLiteral("not a numeric address: %1").arg(host));
    }
    return Connect(address, port, timeoutMs);
}

bool TcpClient::Connect(const QHostAddress &address, quint16 port, int timeoutMs)
{
    Disconnect();
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    bool ipv4 = false;
    const quint32 v4 = address.toIPv4Address(&ipv4);
    if (ipv4) {
        auto *in = reinterpret_cast<sockaddr_in *>(&peer);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        peerLength = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&peer);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface by number or by name.
        bool numbered = false;
        const QString scope = address.scopeId();
        // "3" gives 3 and an empty scope gives 0, which means no interface; "eth0" is no number
        // and is looked up below.
        in6->sin6_scope_id = scope.toUInt(&numbered);
        if (!numbered && !scope.isEmpty())
            in6->sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
        peerLength = sizeof(sockaddr_in6);
    } else {
        return Fail(QStringLiteral("no address"));
    }

    // Non-blocking from the start, so that connect() returns at once and the wait can be bounded;
    // close-on-exec keeps the socket out of programs started later.
    m_socket = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return FailWithErrno(errno);
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&peer), peerLength) == 0)
        return true;
    if (errno != EINPROGRESS) {
        // Kept before Disconnect(), whose close() may overwrite errno.
        const int error = errno;
        Disconnect();
        return FailWithErrno(error);
    }
    const int events = WaitFor(m_socket, POLLOUT, timeoutMs);
    if (events <= 0) {
        const int error = events == 0 ? ETIMEDOUT : errno;
        Disconnect();
        return FailWithErrno(error);
    }
    // A writable socket only says that the attempt is over. SO_ERROR tells how it went: 0 for a
    // connection, ECONNREFUSED for a refusal.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0)
        return true;
    Disconnect();
    return FailWithErrno(error);
}

bool TcpClient::Write(const QByteArray &bytes, int timeoutMs)
{
    if (!IsConnected())
        return Fail(QStringLiteral("not connected"));
    // One deadline covers all rounds: if the first wait takes 400 of 1000 ms, the next has 600. On
    // a failure part of the bytes may already have been sent.
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t sent = ::send(m_socket, bytes.constData() + written, static_cast<size_t>(bytes.size() - written),
                                    MSG_NOSIGNAL);
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return FailWithErrno(errno);
        const int events = WaitFor(m_socket, POLLOUT, static_cast<int>(deadline.remainingTime()));
        if (events == 0)
            return FailWithErrno(ETIMEDOUT);
        if (events < 0)
            return FailWithErrno(errno);
    }
    return true;
}

bool TcpClient::Read(QByteArray *bytes, qsizetype maxBytes, int waitMs)
{
    bytes->clear();
    if (m_socket < 0)
        return Fail(QStringLiteral("not connected"));
    if (maxBytes <= 0)
        return true;
    bytes->resize(maxBytes);
    // Lets the wait happen once: a second recv() that finds nothing ends the call with an empty
    // result.
    bool waited = false;
    for (;;) {
        const ssize_t got = ::recv(m_socket, bytes->data(), static_cast<size_t>(maxBytes), MSG_DONTWAIT);
        if (got > 0) {
            // Cut to what came: 10 bytes received with maxBytes 4096 leave an array of 10.
            bytes->resize(got);
            return true;
        }
        if (got == 0) {
            // The peer has closed and everything it sent before has been taken.
            m_peerClosed = true;
            bytes->clear();
            return Fail(QStringLiteral("not connected"));
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            m_peerClosed = true;
            bytes->clear();
            return FailWithErrno(error);
        }
        if (waited) {
            bytes->clear();
            return true;
        }
        // A timeout is not told apart here; the recv() that follows decides. With waitMs 0 this
        // only looks.
        const int events = WaitFor(m_socket, POLLIN, waitMs);
        waited = true;
        if (events < 0) {
            bytes->clear();
            return FailWithErrno(errno);
        }
    }
}

void TcpClient::Disconnect()
{
    if (m_socket < 0)
        return;
    ::close(m_socket);
    m_socket = -1;
    // Cleared with the socket, so the next connection does not start out as ended.
    m_peerClosed = false;
}

} // namespace zorva

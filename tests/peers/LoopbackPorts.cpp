#include "LoopbackPorts.h"

#include <QString>

#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorva::test {

namespace {

sockaddr_in LoopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to 127.0.0.1 on a port the system picks, or -1.
int BoundSocket(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    // The bind asks for port 0, so the number is known only afterwards: getsockname() overwrites
    // address with the port the system chose.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Starts a connect and tells whether it stood within the wait.
bool ConnectsWithin(int fd, quint16 port, int waitMs)
{
    const sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd watch{fd, POLLOUT, 0};
    if (::poll(&watch, 1, waitMs) != 1)
        return false;
    // A non-blocking connect turns writable when it is decided, for success and failure alike, so
    // SO_ERROR has to tell which it was.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

long UnreadOnConnectionTo(quint16 port)
{
    const std::string remote = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toStdString();
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues;
        fields >> slot >> local >> peer >> state >> queues;
        // The field holds the send queue and the receive queue in hex, so "00000000:0000001F"
        // yields 31. Matching on the peer column picks the client's end; the server's end has the
        // port in its local column.
        const auto colon = queues.find(':');
        if (peer == remote && state == "01" && colon != std::string::npos) // 01: established
            return std::stol(queues.substr(colon + 1), nullptr, 16);
    }
    return -1;
}

quint16 FreeLoopbackPort()
{
    quint16 port = 0;
    const int fd = BoundSocket(&port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}

StalledListener::~StalledListener()
{
    Stop();
}

bool StalledListener::Start()
{
    Stop();
    m_listener = BoundSocket(&m_port);
    if (m_listener < 0 || ::listen(m_listener, 0) != 0) {
        Stop();
        return false;
    }
    // With a backlog of 0 the queue holds one connection; the connect that does not stand is the
    // proof that the queue is full.
    constexpr int kMaxFillers = 8;
    while (m_fillers.size() < kMaxFillers) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (filler < 0)
            break;
        if (!ConnectsWithin(filler, m_port, 200)) {
            ::close(filler);
            return true;
        }
        m_fillers.append(filler);
    }
    // Either no filler socket could be made or eight connects stood, so the queue was not shown to
    // be full.
    Stop();
    return false;
}

void StalledListener::Stop()
{
    for (int filler : std::as_const(m_fillers))
        ::close(filler);
    m_fillers.clear();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    m_port = 0;
}

SilentListener::~SilentListener()
{
    Stop();
}

bool SilentListener::Start()
{
    Stop();
    m_listener = BoundSocket(&m_port);
    // The long queue lets the system complete clients' connects with no accept(), where
    // StalledListener needs the shortest one.
    if (m_listener < 0 || ::listen(m_listener, SOMAXCONN) != 0) {
        Stop();
        return false;
    }
    return true;
}

void SilentListener::Stop()
{
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    m_port = 0;
}

} // namespace zorva::test

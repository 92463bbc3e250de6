// The least a Modbus TCP master can spend when it paces its requests as the program does: one
// connection per request, a 20 ms pause before the connect, the reply read one gap after the
// frame went out, the connection closed before the next request's pause. Plain non-blocking
// POSIX calls and nothing else, for program_bench to run beside the program and mbpoll.
//
// usage: paced_client PORT PERIOD_MS UNITS
// Polls units 1..UNITS in turn, nine holding registers from 0, one request every PERIOD_MS; the
// reply is read as the period ends, just before the next request's close and pause, as the
// program reads it at the gap of a new project. Prints a line per request and one per answer, so
// that both can be counted.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void SleepUntil(const timespec &when)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

timespec Plus(timespec time, long milliseconds)
{
    time.tv_nsec += milliseconds * 1000000L;
    time.tv_sec += time.tv_nsec / 1000000000L;
    time.tv_nsec %= 1000000000L;
    return time;
}

int Connect(uint16_t port, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0)
        return fd;
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (errno != EINPROGRESS || ::poll(&entry, 1, timeoutMs) != 1
        || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT PERIOD_MS UNITS\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const long period = std::atol(argv[2]);
    const int units = std::max(std::atoi(argv[3]), 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int fd = -1;
    for (uint16_t transaction = 1;; ++transaction) {
        if (fd >= 0)
            ::close(fd);
        SleepUntil(Plus(start, 20));
        fd = Connect(port, static_cast<int>(period));
        const auto unit = static_cast<uint8_t>(1 + transaction % units);
        // Read holding registers 0..8 of the unit.
        const uint8_t request[] = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction),
                                   0, 0, 0, 6, unit, 3, 0, 0, 0, 9};
        const bool sent =
            fd >= 0 && ::send(fd, request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request);
        std::printf("request to unit %d\n", unit);
        start = Plus(start, period);
        SleepUntil(start);
        uint8_t reply[260];
        if (sent && ::recv(fd, reply, sizeof reply, MSG_DONTWAIT) == 9 + 18)
            std::printf("answered unit %d\n", unit);
    }
}

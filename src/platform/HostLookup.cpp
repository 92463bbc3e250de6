/*
 * Resolves a device's host name in the background, and the computer's own name on the calling
 * thread. The HostLookup constructor either settles the address itself or hands the name to a
 * detached thread; both leave the answer in a State, which Result() reads under its mutex.
 * LookUpOwnHost() shares nothing with that path.
 */
#include "platform/HostLookup.h"

#include <QHostInfo>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorva {

// Held jointly by the HostLookup and its thread, so it lasts until both have let go. An unset
// address means the lookup is still running; a set but null one means it found nothing.
struct HostLookup::State {
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    std::optional<QHostAddress> address;
};

HostLookup::HostLookup(const QString &text, Resolver resolver)
    : m_state(std::make_shared<State>())
{
    const QString trimmed = text.trimmed();
    QHostAddress numeric;
    if (trimmed.isEmpty() || numeric.setAddress(trimmed)) {
        m_state->address = numeric;
        return;
    }
    if (!resolver)
        resolver = &HostLookup::SystemResolver;
    // Detached: a resolver that hangs holds only its own thread and the shared state.
    std::thread([state = m_state, resolver = std::move(resolver), trimmed] {
        // The resolver runs before the lock is taken, so a slow lookup does not hold up Result().
        const QHostAddress address = resolver(trimmed);
        const std::lock_guard lock(state->mutex);
        state->address = address;
        state->done.notify_all();
    }).detach();
}

std::optional<QHostAddress> HostLookup::Result() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->address;
}

QHostAddress HostLookup::SystemResolver(const QString &name)
{
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
            return address;
    }
    return {};
}

HostIdentity LookUpOwnHost()
{
    HostIdentity identity{QHostInfo::localHostName(), QString()};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *found = nullptr;
    const QByteArray own = identity.name.toLocal8Bit();
    if (own.isEmpty() || getaddrinfo(own.constData(), nullptr, &hints, &found) != 0 || !found)
        return identity;
    if (found->ai_canonname && *found->ai_canonname)
        identity.name = QString::fromLocal8Bit(found->ai_canonname);
    char dotted[INET_ADDRSTRLEN] = {};
    // The AF_INET hint limits the results to IPv4, so ai_addr can be read as a sockaddr_in.
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    if (address && inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted))
        identity.address = QString::fromLatin1(dotted);
    freeaddrinfo(found);
    return identity;
}

} // namespace zorva

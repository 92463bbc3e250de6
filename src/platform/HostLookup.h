#pragma once

// Turning a device's address text into an IP address without ever blocking the caller on a name
// lookup: a numeric address is taken at once; a name is looked up on a thread of its own, whose
// result the caller asks for when it needs it. A lookup that never answers costs its own thread
// only; nobody waits for it.

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorva {

class HostLookup {
public:
    // Looks a name up, blocking; an empty result when it does not resolve. The default asks the
    // system's resolver for an IPv4 or IPv6 address.
    using Resolver = std::function<QHostAddress(const QString &name)>;

    // The text is trimmed first; an empty text resolves to nothing at once.
    explicit HostLookup(const QString &text, Resolver resolver = {});

    // The address, once known; nothing while the lookup runs, and an empty address when the text
    // names nothing. Never blocks; any thread.
    std::optional<QHostAddress> Result() const;

    static QHostAddress SystemResolver(const QString &name);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The computer as its own name resolves: the official name the lookup returns and its first IPv4
// address in dotted form.
struct HostIdentity {
    QString name;
    QString address;
};

// Looks the computer's own name up, blocking (a slow resolver holds the caller: not for the main
// thread). When the name does not resolve: the computer's own name and an empty address.
HostIdentity LookUpOwnHost();

} // namespace zorva

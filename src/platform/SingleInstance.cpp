#include "SingleInstance.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorva {

namespace {

// The bytes after the leading zero that marks an abstract name.
constexpr qsizetype AddressRoom = sizeof(sockaddr_un::sun_path) - 1;

// "<name>.<uid>": each user has a name of its own. A name too long for the address is replaced
// by its digest, so two long names never become one by being cut short.
QByteArray AbstractAddress(const QString &name)
{
    const QByteArray uid = '.' + QByteArray::number(getuid());
    QByteArray base = name.toUtf8();
    if (base.size() + uid.size() > AddressRoom)
        base = QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex();
    return base + uid;
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_address(AbstractAddress(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool SingleInstance::Acquire()
{
    if (m_fd >= 0)
        return true;
    // Close-on-exec, or every program we start would hold the name after we end. The socket is
    // only bound, never listened on, so nobody can connect to it or send it anything.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, m_address.constData(), size_t(m_address.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(m_address.size()));
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        m_fd = fd;
        return true;
    }
    const bool heldElsewhere = errno == EADDRINUSE;
    close(fd);
    return !heldElsewhere;
}

} // namespace zorva

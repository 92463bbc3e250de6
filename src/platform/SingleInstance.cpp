#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorva {

namespace {

// The user's own runtime folder; /tmp is shared, so there the user's id is part of the name.
QString LockFilePath(const QString &name)
{
    QString fileName = name;
    fileName.replace(u'/', u'_');
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return QDir(xdg).filePath(fileName + QStringLiteral(".lock"));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(fileName + QStringLiteral(".lock"));
    return QStringLiteral("/tmp/%1-%2.lock").arg(fileName).arg(getuid());
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_path(LockFilePath(name))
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
    // Close-on-exec, or every program we start would hold the lock after we end. No symlink may
    // lead the file elsewhere.
    const int fd = open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    close(fd);
    return !heldElsewhere;
}

} // namespace zorva

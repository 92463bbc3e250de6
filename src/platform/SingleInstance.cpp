#include "SingleInstance.h"

#include <QCryptographicHash>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva {

namespace {

// "<name>.lock", one component: a "/" cannot lead elsewhere, and a name too long for a file name
// is replaced by its digest, so two long names never become one by being cut short.
QByteArray LockFileName(const QString &name)
{
    QByteArray base = name.toUtf8();
    base.replace('/', '_');
    base.replace('\0', '_');
    const QByteArray suffix = ".lock";
    if (base.size() + suffix.size() > NAME_MAX)
        base = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return base + suffix;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A folder of the user's own that nobody else may enter: every file in it is the user's.
bool IsPrivateFolder(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A folder in which no other user can remove, rename or replace what the user made: owned by the
// user or by root, and writable by others only with the sticky bit (as /tmp).
bool IsSafeParent(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0))
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

int OpenFolder(int at, const char *path, bool followLink)
{
    return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

// The runtime folder the environment names, when it is private.
int RuntimeFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return -1;
    Fd folder(OpenFolder(AT_FDCWD, runtime, false));
    return folder.get() >= 0 && IsPrivateFolder(folder.get()) ? folder.release() : -1;
}

// The folder `child` of `parent`, made private if it is not there; -1 when the parent is not safe
// or what is there is not a private folder of the user's.
int OwnFolder(const char *parent, const QByteArray &child)
{
    Fd outer(OpenFolder(AT_FDCWD, parent, true));
    if (outer.get() < 0 || !IsSafeParent(outer.get()))
        return -1;
    mkdirat(outer.get(), child.constData(), 0700);
    Fd folder(OpenFolder(outer.get(), child.constData(), false));
    return folder.get() >= 0 && IsPrivateFolder(folder.get()) ? folder.release() : -1;
}

QByteArray HomeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd *entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
}

// The candidate folder `step` (0, 1, 2 as the header lists them), opened; -1 when it is not safe.
int CandidateFolder(int step, const QByteArray &tempFolder)
{
    switch (step) {
    case 0:
        return RuntimeFolder();
    case 1: {
        const QByteArray home = HomeFolder();
        return home.startsWith('/') ? OwnFolder(home.constData(), ".zorva") : -1;
    }
    default:
        return OwnFolder(tempFolder.constData(), "zorva-" + QByteArray::number(geteuid()));
    }
}

// The lock file in the folder, when it is (or is made as) a regular file of the user's; a link,
// a folder or anything else at its name is passed over.
int OpenLockFile(int folder, const QByteArray &fileName)
{
    Fd file(openat(folder, fileName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0600));
    struct stat st {};
    if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return -1;
    return file.release();
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QByteArray &tempFolder)
    : m_fileName(LockFileName(name))
    , m_tempFolder(tempFolder)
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
    for (int step = 0; step < 3; ++step) {
        const Fd folder(CandidateFolder(step, m_tempFolder));
        if (folder.get() < 0)
            continue;
        // Close-on-exec, or every program we start would hold the lock after we end.
        Fd file(OpenLockFile(folder.get(), m_fileName));
        if (file.get() < 0)
            continue;
        int result;
        do {
            result = flock(file.get(), LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            m_fd = file.release();
            return true;
        }
        if (errno == EWOULDBLOCK)
            return false;
    }
    return true;
}

} // namespace zorva

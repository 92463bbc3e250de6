#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva {

namespace {

constexpr int MaxLinkDepth = 40;
constexpr int MaxTemporaryNames = 100;

bool Fail(QString *error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// Every byte, through short writes and interrupted ones; false with errno set otherwise.
bool WriteAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The file a link at the path leads to, also when that file does not exist yet.
QString FinalTarget(const QString &path)
{
    QFileInfo entry(path);
    for (int depth = 0; depth < MaxLinkDepth && entry.isSymLink(); ++depth)
        entry.setFile(entry.symLinkTarget());
    return entry.isSymLink() ? path : entry.filePath();
}

// A file system that has no sync for the file (some special ones) says so; that is no failure.
bool Synced(int fd)
{
    if (::fsync(fd) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

// Takes back what an append left: a file the append made goes whole, any other regular file gets
// its length from before the append again.
void Undo(const QByteArray &name, int fd, bool made, bool regular, off_t length)
{
    if (made) {
        ::unlink(name.constData());
        return;
    }
    if (!regular)
        return;
    const int cut = fd >= 0 ? ::ftruncate(fd, length) : ::truncate(name.constData(), length);
    if (cut != 0)
        qWarning("Cannot cut %s back to %lld bytes: %s", name.constData(), qlonglong(length), std::strerror(errno));
}

// The temporary files this process is writing now; a leftover of another save is any other
// file of the naming pattern.
std::mutex TemporariesMutex;
std::set<QByteArray> TemporariesInUse; // guarded by TemporariesMutex

QByteArray TemporaryName(const QByteArray &target)
{
    return target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Whether a folder entry is a temporary file of the target's name as TemporaryName makes them:
// the name, ".tmp" and the base-36 digits of a 32-bit number.
bool IsTemporaryOf(const QByteArray &entry, const QByteArray &targetName)
{
    const QByteArray lead = targetName + ".tmp";
    if (!entry.startsWith(lead))
        return false;
    const QByteArray digits = entry.mid(lead.size());
    constexpr qsizetype MaxDigits = 7; // 2^32 - 1 in base 36
    if (digits.isEmpty() || digits.size() > MaxDigits)
        return false;
    if (digits.size() > 1 && digits.front() == '0')
        return false;
    for (const char ch : digits) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')))
            return false;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 36);
    return ok && value <= 0xFFFFFFFFull;
}

// Removes what a save cut short by a crash or a kill left beside the target: regular files of the
// temporary naming pattern that no save of this process is writing. Before the new bytes are
// written, so that their space is free for them.
void RemoveLeftoverTemporaries(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const std::lock_guard lock(TemporariesMutex);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!IsTemporaryOf(entryName, name))
            continue;
        // Named as the temporary names are made (a bare name stays bare), so that one of this
        // process is known by it.
        const QByteArray path = target.left(slash + 1) + entryName;
        struct stat info {};
        if (TemporariesInUse.count(path) == 0 && ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

// Marks one temporary name at a time as in use by a save of this process.
class TemporaryInUse {
public:
    TemporaryInUse() = default;
    ~TemporaryInUse() { Mark({}); }
    TemporaryInUse(const TemporaryInUse &) = delete;
    TemporaryInUse &operator=(const TemporaryInUse &) = delete;

    // The name in use from now on, in place of the one before (none when empty).
    void Mark(QByteArray path)
    {
        const std::lock_guard lock(TemporariesMutex);
        if (!m_path.isEmpty())
            TemporariesInUse.erase(m_path);
        m_path = std::move(path);
        if (!m_path.isEmpty())
            TemporariesInUse.insert(m_path);
    }

private:
    QByteArray m_path;
};

} // namespace

bool ReplaceWholeFile(const QString &path, QByteArrayView bytes, QString *error)
{
    const QByteArray target = QFile::encodeName(FinalTarget(path));
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;

    QByteArray temporary;
    // Known as in use before it exists, so that no other save takes it for a leftover.
    TemporaryInUse inUse;
    int fd = -1;
    for (int attempt = 0; attempt < MaxTemporaryNames && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        inUse.Mark(temporary);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, errno);
    }
    if (fd < 0)
        return Fail(error, EEXIST);
    RemoveLeftoverTemporaries(target);

    bool ok = (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, bytes) && Synced(fd);
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return Fail(error, code);
    }
    return true;
}

bool IsOutOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool AppendWholeOrNothing(const QString &path, QByteArrayView bytes, QByteArrayView leadOfNewFile, int *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    // Never blocks on a FIFO without a reader; a device (a link to one) is written like a file.
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool made = false;
    int fd = ::open(name.constData(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
        made = fd >= 0;
        // Made by someone else in the meantime: appended to like any existing file.
        if (fd < 0 && errno == EEXIST)
            fd = ::open(name.constData(), flags);
    }
    if (fd < 0)
        return fail(errno);

    struct stat before {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const bool ok = made && !leadOfNewFile.isEmpty() ? WriteAll(fd, leadOfNewFile.toByteArray().append(bytes))
                                                     : WriteAll(fd, bytes);
    if (!ok) {
        const int code = errno;
        Undo(name, fd, made, regular, before.st_size);
        ::close(fd);
        return fail(code);
    }
    if (::close(fd) != 0) {
        // The bytes may not have reached the file whole.
        const int code = errno;
        Undo(name, -1, made, regular, before.st_size);
        return fail(code);
    }
    return true;
}

} // namespace zorva

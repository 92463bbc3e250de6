#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// A temporary file's name: the target's, then a mark no user picks for a file of theirs, the
// process id and a random number of eight hex digits: "main.proj.~zorva-save.4242.0f3a9c1e".
constexpr char TemporaryMark[] = ".~zorva-save.";
constexpr qsizetype RandomDigits = 8;

QByteArray TemporaryName(const QByteArray &target)
{
    return target + TemporaryMark + QByteArray::number(qlonglong(::getpid())) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(RandomDigits, '0');
}

bool AllOf(QByteArrayView text, bool (*test)(char))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), test);
}

// Whether a folder entry bears the mark of a temporary file of the target's name, exactly as
// TemporaryName makes them.
bool IsTemporaryOf(const QByteArray &entry, const QByteArray &targetName)
{
    const QByteArray lead = targetName + TemporaryMark;
    if (!entry.startsWith(lead))
        return false;
    const QByteArrayView rest = QByteArrayView(entry).sliced(lead.size());
    const qsizetype dot = rest.indexOf('.');
    if (dot < 0 || rest.size() - dot - 1 != RandomDigits)
        return false;
    constexpr qsizetype MaxPidDigits = 10;
    const QByteArrayView pid = rest.first(dot);
    return AllOf(pid, [](char ch) { return ch >= '0' && ch <= '9'; }) && pid.size() <= MaxPidDigits && pid.front() != '0'
        && AllOf(rest.sliced(dot + 1), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

bool SameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A save holds an exclusive lock on its temporary file from just after making it until after
// the rename: a file of the mark that can be locked is one whose save ended without the rename
// (a crash, a kill: the system lets go of a dead process's locks). The name is checked to lead to
// the locked file still, after the lock is taken: a save whose rename came first has taken the
// name away.
void RemoveIfLeftOver(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    // Only a file with no other name: a link to it elsewhere is another file's content.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 && SameFile(opened, named))
        ::unlink(path.constData());
    ::close(fd);
}

// Removes what saves cut short left beside the target: files of the temporary mark that no live
// save holds, in this process or another. Before the new bytes are written, so that their space is
// free for them.
void RemoveLeftoverTemporaries(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (IsTemporaryOf(entryName, name))
            RemoveIfLeftOver(target.left(slash + 1) + entryName);
    }
    ::closedir(dir);
}

// Makes a temporary file of the target's name, locked and still under its name: a sweep of
// another save may take a file in the moment between its making and its lock, and remove it.
// The descriptor, or -1 with errno set.
int MakeLockedTemporary(const QByteArray &target, QByteArray &temporary)
{
    for (int attempt = 0; attempt < MaxTemporaryNames; ++attempt) {
        temporary = TemporaryName(target);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // A file system without locks has no sweep that could take the file either.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat made {};
        struct stat named {};
        if (!taken && ::fstat(fd, &made) == 0 && ::lstat(temporary.constData(), &named) == 0 && SameFile(made, named))
            return fd;
        // Taken by a sweep, which removes it, or removed already.
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool ReplaceWholeFile(const QString &path, QByteArrayView bytes, QString *error)
{
    const QByteArray target = QFile::encodeName(FinalTarget(path));
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;

    QByteArray temporary;
    const int fd = MakeLockedTemporary(target, temporary);
    if (fd < 0)
        return Fail(error, errno);
    RemoveLeftoverTemporaries(target);

    // The lock stays with a copy of the descriptor until after the rename, so that no sweep takes
    // the file before; the writing one is closed before it, as its close may report a failed write.
    const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool ok = hold >= 0 && (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, bytes)
        && Synced(fd);
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        ::unlink(temporary.constData());
    if (hold >= 0)
        ::close(hold);
    return ok || Fail(error, code);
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

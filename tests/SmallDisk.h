#pragma once

// A disk of a few pages of its own, for tests of a disk that fills and frees again: a tmpfs
// mounted on a folder, filled up to the last page (or to a given room) by a filler file and freed
// by removing it. Mounting needs root (CI runs as root); where it cannot mount, Mounted() is false
// and Reason() says why, for the test to skip with. The disk is unmounted when the object goes, so
// it must go before the folder it was mounted on.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zorva::test {

class SmallDisk {
public:
    static constexpr qint64 PageSize = 4096;

    explicit SmallDisk(const QString &folder, qint64 bytes = 64 * 1024)
        : m_folder(QDir(folder).absolutePath())
        , m_filler(m_folder + QStringLiteral("/.filler"))
    {
        QDir().mkpath(m_folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.constData())
            == 0) {
            m_mounted = true;
        } else {
            m_reason = QStringLiteral("cannot mount a small tmpfs on %1: %2 (the full-disk tests need root)")
                           .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            Free();
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Reason() const { return m_reason.toStdString(); }

    // Takes every free page but those that `room` bytes need.
    void Fill(qint64 room = 0)
    {
        const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray page(PageSize, 'f');
        while (::write(fd, page.constData(), size_t(page.size())) > 0) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t give = (room + PageSize - 1) / PageSize * PageSize;
        if (::ftruncate(fd, size > give ? size - give : 0) != 0)
            m_reason = QStringLiteral("cannot make room on the small disk");
        ::close(fd);
    }
    // Gives the filled pages back.
    void Free() { QFile::remove(m_filler); }

    qint64 Available() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_folder).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

private:
    QString m_folder;
    QString m_filler;
    bool m_mounted = false;
    QString m_reason;
};

} // namespace zorva::test

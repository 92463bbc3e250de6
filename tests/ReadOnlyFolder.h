#pragma once

// A folder in which files cannot be made, also when the tests run as root. Root passes every
// permission check, so while a thread holds UnprivilegedFileAccess its file accesses are checked
// as an ordinary user's (the file-system user id is per thread on Linux); the folders above the
// read-only one are opened to that user.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/fsuid.h>
#include <unistd.h>

namespace zorva::test {

class ReadOnlyFolder {
public:
    // `folder` and every folder from `openFrom` down to it.
    ReadOnlyFolder(const QString &openFrom, const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QString top = QFileInfo(openFrom).absoluteFilePath();
        for (QString path = QFileInfo(folder).absoluteFilePath(); path.startsWith(top); path = QFileInfo(path).path()) {
            QFile::setPermissions(path, Open);
            if (path == top)
                break;
        }
        QFile::setPermissions(folder, ReadOnly);
    }
    ~ReadOnlyFolder() { QFile::setPermissions(m_folder, Open | QFile::WriteOwner); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

private:
    static constexpr QFile::Permissions ReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    static constexpr QFile::Permissions Open = ReadOnly | QFile::WriteOwner;
    QString m_folder;
};

// The calling thread's file accesses are checked as user "nobody" while the object lives, when the
// tests run as root; otherwise it changes nothing.
class UnprivilegedFileAccess {
public:
    UnprivilegedFileAccess()
        : m_root(::geteuid() == 0)
    {
        if (m_root)
            ::setfsuid(65534);
    }
    ~UnprivilegedFileAccess()
    {
        if (m_root)
            ::setfsuid(0);
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess &) = delete;
    UnprivilegedFileAccess &operator=(const UnprivilegedFileAccess &) = delete;

private:
    bool m_root;
};

} // namespace zorva::test

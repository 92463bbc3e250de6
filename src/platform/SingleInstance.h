#pragma once

// The single-instance rule: an exclusive lock (flock) on the file "<name>.lock" in a folder that
// only the user can create or write. The kernel drops the lock when the holder ends, by a kill
// too, so nothing stale is left; no other user can hold it for us, and none can get past it.
//
// The folder is the first of these that is safe: XDG_RUNTIME_DIR (a folder of the user's own,
// mode 0700 or stricter); else "<home>/.zorva"; else "/tmp/zorva-<uid>". Either of the last two is
// made with mode 0700 and used only when it is a folder of the user's own with no access for
// others. Each step is taken through open folder handles without following a symbolic link.
// Two runs whose XDG_RUNTIME_DIR differ lock in different folders, and so both start.

#include <QByteArray>
#include <QString>

namespace zorva {

class SingleInstance {
public:
    // `tempFolder` is the machine's shared temporary folder, in which the last candidate lies;
    // tests give one of their own.
    explicit SingleInstance(const QString &name, const QByteArray &tempFolder = QByteArrayLiteral("/tmp"));
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this object now holds the lock; false when another holds it, in this process or
    // another one of the same user with the same folder. When no safe folder or lock file can be
    // had at all, true (the program then runs as the first copy): another user can bring that
    // about only for a user with neither a private runtime folder nor a home of their own.
    bool Acquire();

private:
    QByteArray m_fileName;
    QByteArray m_tempFolder;
    int m_fd = -1;
};

} // namespace zorva

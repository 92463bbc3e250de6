#pragma once

// The single-instance rule: an flock() on a lock file named after the program in the user's
// runtime folder. The lock dies with the process, so a crash never leaves it behind.

#include <QString>

namespace zorva {

class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock; false when another process holds it. A lock
    // file that cannot be made at all counts as held (the program then runs as the first copy).
    bool Acquire();
    QString LockPath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace zorva

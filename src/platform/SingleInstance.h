#pragma once

// The single-instance rule: a Unix socket bound to a name in Linux's abstract namespace, made of
// the instance name and the user's id. The name is no file, so nothing in a shared folder can
// remove, replace or stand in for it, and it is freed by the kernel when the process ends, so a
// crash never leaves it behind.

#include <QString>

namespace zorva {

class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this object now holds the name; false when another holds it, in this process or
    // another one of the same user. A socket that cannot be made at all counts as held (the
    // program then runs as the first copy).
    bool Acquire();

private:
    QByteArray m_address;
    int m_fd = -1;
};

} // namespace zorva

#pragma once

// The database access object: the program's one gateway to the MySQL server. It keeps the four
// connection settings and whether the connection is open; the connection is opened for each
// batch of statements and closed after it.

#include <QString>

namespace zorva {

class CDataBase {
public:
    // Empty settings, not connected; opens nothing.
    CDataBase() = default;

    // Stores the settings and clears the connected flag.
    void SetConnectionParams(const QString &user, const QString &password, const QString &host,
                             const QString &database);

    const QString &User() const { return m_user; }
    const QString &Host() const { return m_host; }
    const QString &Database() const { return m_database; }
    bool Connected() const { return m_connected; }

private:
    QString m_user;
    QString m_password; // held in memory for the connection only; never logged or shown
    QString m_host;
    QString m_database;
    bool m_connected = false;
};

} // namespace zorva

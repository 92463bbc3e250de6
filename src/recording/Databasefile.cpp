#include "recording/Databasefile.h"

namespace zorva {

void CDataBase::SetConnectionParams(const QString &user, const QString &password, const QString &host,
                                    const QString &database)
{
    m_user = user;
    m_password = password;
    m_host = host;
    m_database = database;
    m_connected = false;
}

} // namespace zorva

#include "config/Login.h"

namespace zorva {

TFLogin::TFLogin(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Logowanie"), QSize(300, 124))
{
    setObjectName(QStringLiteral("FLogin"));
}

} // namespace zorva

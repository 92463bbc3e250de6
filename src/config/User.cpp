#include "config/User.h"

namespace zorva {

TFUser::TFUser(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Dodaj użytkownika"), QSize(335, 491))
{
    setObjectName(QStringLiteral("FUser"));
}

} // namespace zorva

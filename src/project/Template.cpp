#include "project/Template.h"

namespace zorva {

TFTemplate::TFTemplate(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Zapisz szablon urządzenia"), QSize(400, 330))
{
    setObjectName(QStringLiteral("FTemplate"));
}

} // namespace zorva

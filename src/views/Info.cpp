#include "views/Info.h"

namespace zorva {

TFInfo::TFInfo(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Info"), QSize(358, 431))
{
    setObjectName(QStringLiteral("FInfo"));
}

} // namespace zorva

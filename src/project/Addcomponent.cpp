#include "project/Addcomponent.h"

namespace zorva {

TFAdd::TFAdd(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Dodaj urządzenie"), QSize(520, 300))
{
    setObjectName(QStringLiteral("FAdd"));
}

} // namespace zorva

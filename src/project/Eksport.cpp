#include "project/Eksport.h"

namespace zorva {

TFEksport::TFEksport(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Eksportuj do pliku *.dev"), QSize(420, 300))
{
    setObjectName(QStringLiteral("FEksport"));
}

} // namespace zorva

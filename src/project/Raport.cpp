#include "project/Raport.h"

namespace zorva {

TFReport::TFReport(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Generuj raport"), QSize(331, 301))
{
    setObjectName(QStringLiteral("FReport"));
}

} // namespace zorva

#include "views/Info.h"

namespace zorva {

TFInfo::TFInfo(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Info"), QSize(358, 431))
{
    setObjectName(QStringLiteral("FInfo"));
}

// The window's text comes with the MIN/MAX and information work.
void ShowComponentInfo(uint32_t)
{
}

void BuildComponentInfoText(uint32_t)
{
}

} // namespace zorva

#include "project/Copycomponent.h"

namespace zorva {

TFCopyComponent::TFCopyComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Kopiuj urządzenie"), QSize(267, 266))
{
    setObjectName(QStringLiteral("FCopyComponent"));
}

} // namespace zorva

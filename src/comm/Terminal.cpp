/*
 * Builds the terminal window on ProgramForm, 427 by 537 in size.
 */
#include "comm/Terminal.h"

namespace zorva {

TFTerminal::TFTerminal(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Terminal"), QSize(427, 537))
{
    setObjectName(QStringLiteral("FTerminal"));
}

} // namespace zorva

#include "project/Coment.h"

namespace zorva {

TFComent::TFComent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj komentarz..."), QSize(383, 144))
{
    setObjectName(QStringLiteral("FComent"));
}

} // namespace zorva

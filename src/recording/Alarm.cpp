/*
 * Gives the alarm form its title, its size and its object name.
 */
#include "recording/Alarm.h"

namespace zorva {

TFAlarm::TFAlarm(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Ustaw alarmy"), QSize(551, 331))
{
    setObjectName(QStringLiteral("FAlarm"));
}

} // namespace zorva

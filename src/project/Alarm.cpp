#include "project/Alarm.h"

namespace zorva {

TFAlarm::TFAlarm(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Ustaw alarmy"), QSize(551, 331))
{
    setObjectName(QStringLiteral("FAlarm"));
}

// The threshold form comes with the alarm settings work.
void ShowAlarmSettings(uint32_t)
{
}

} // namespace zorva

#include "recording/EventLog.h"

#include "platform/FormatSettings.h"
#include "project/Main.h"
#include "project/Myproject.h"
#include "views/Tables.h"

#include <QDateTime>
#include <QTime>

namespace zorva {

namespace {

QString EventText(uint32_t type, uint32_t sub)
{
    switch (type) {
    case EventAlarm1:
        return sub == 0 ? QStringLiteral("Alarm 1: przekroczenie wartości: próg dolny")
                        : QStringLiteral("Alarm 1: przekroczenie wartości: próg górny");
    case EventAlarm2:
        return sub == 0 ? QStringLiteral("Alarm 2: przekroczenie wartości: próg dolny")
                        : QStringLiteral("Alarm 2: przekroczenie wartości: próg górny");
    case EventCommError:
        return QStringLiteral("Komunikacja: błąd połączenia");
    case EventOnlineFileError:
        return QStringLiteral("Zapis do pliku: błąd zapisu z bufora ONLINE");
    case EventAlarmFileError:
        return QStringLiteral("Zapis do pliku: błąd zapisu tablicy alarmów");
    case EventEventFileError:
        return QStringLiteral("Zapis do pliku: błąd zapisu dziennika zdarzeń");
    case EventComPortError:
        return QStringLiteral("Połączenie z urządzeniami: nie można otworzyć potru: COM Slot %1").arg(sub + 1);
    case EventProgramError:
        return QStringLiteral("Program zewnętrzny: błąd uruchomienia programu #ID :: %1").arg(sub);
    case EventTestAlarm: {
        const uint32_t seconds = sub >= 1 && sub <= 12 ? Project.AlarmTest[sub - 1] : 0;
        const QTime scheduled(static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds % 3600 / 60),
                              static_cast<int>(seconds % 60));
        return QStringLiteral("Alarm testowy %1 (%2)").arg(sub).arg(FormatLongTime(QDateTime(QDate(2000, 1, 1), scheduled)));
    }
    case EventDbOpenError:
        return QStringLiteral("Zapis do bazy danych: błąd otwarcia bazy danych");
    case EventDbWriteError:
        return QStringLiteral("Zapis do bazy danych: błąd zapisu do bazy danych");
    default:
        return QString();
    }
}

uint32_t EmailSetting(uint32_t type)
{
    switch (type) {
    case EventAlarm1:
        return Project.Alarm1email;
    case EventAlarm2:
        return Project.Alarm2email;
    case EventCommError:
        return Project.AlarmComemail;
    default:
        return Project.AlarmProgemail;
    }
}

} // namespace

// The row of the event table, the mail line and the pending test alarm. Sounds, the database and
// the alarm and event files come with the recording work.
void LogEvent(int32_t device, uint32_t value, uint32_t type, uint32_t sub)
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool ofDevice = device >= 0 && device < static_cast<int32_t>(MaxDevices);
    const ComponentRecord *record = ofDevice ? &Project.Components[device] : nullptr;
    const QString date = FormatShortDate(now);
    const QString time = FormatLongTime(now);
    const QString deviceName = record ? WideBufferToString(record->Name) : QStringLiteral("Program");
    const QString valueName = record && (type == EventAlarm1 || type == EventAlarm2) && value < static_cast<uint32_t>(MaxValues)
                                  ? WideBufferToString(record->ValueName[value])
                                  : QStringLiteral("-");
    const QString text = EventText(type, sub);
    InsertAlarmTableRow(date, time, deviceName, valueName, text);

    if (!FMain)
        return;
    const QString mailLine = date + QStringLiteral(" @ ") + time + u' ' + deviceName + u' ' + valueName + u' ' + text;
    if (type == EventTestAlarm)
        FMain->Dispatcher.PendingTestAlarm.Set(sub, mailLine);
    else if (EmailSetting(type) != 0)
        FMain->Dispatcher.MailQueue.Append(mailLine);
}

void LogProgramEvent(const QString &)
{
}

} // namespace zorva

/*
 * Turns a numbered event into a record with display texts and spreads it to its consumers.
 * LogEvent drives the path: it builds the record, hands the sink call and the sound to the main
 * thread, then queues mail and writes to the database and the alarm file. Sounds and mail depend
 * on settings read from the global Project. Mail lines and the pending test alarm wait in two
 * mutex-guarded globals until other code takes them.
 */
#include "recording/EventLog.h"

#include "platform/FormatSettings.h"
#include "platform/MainThread.h"
#include "platform/Sound.h"
#include "record/Myproject.h"
#include "recording/DatabaseRecording.h"
#include "recording/RecordFiles.h"

#include <QTime>

#include <utility>

namespace zorva {

MailQueueList MailQueue;
TestAlarmHandoff PendingTestAlarm;

void MailQueueList::Append(const QString &line)
{
    const std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

QStringList MailQueueList::TakeAll()
{
    // Reading and emptying happen under one lock, so a line appended meanwhile is either in the
    // returned list or left for the next call, neither lost nor delivered twice.
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_lines, QStringList());
}

void MailQueueList::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

uint32_t MailQueueList::Count() const
{
    // The count is a snapshot; another thread may change the queue as soon as the lock is
    // released.
    const std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(m_lines.size());
}

// Holds a single alarm: a second Set before Take replaces the first.
void TestAlarmHandoff::Set(uint32_t number, const QString &text)
{
    const std::lock_guard lock(m_mutex);
    m_alarm = Alarm{number, text};
}

std::optional<TestAlarmHandoff::Alarm> TestAlarmHandoff::Take()
{
    const std::lock_guard lock(m_mutex);
    // Number 0 marks the empty slot, so an alarm set with number 0 is never handed out.
    if (m_alarm.number == 0)
        return std::nullopt;
    return std::exchange(m_alarm, Alarm());
}

namespace {

EventSink Sink;
EventClock Clock;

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
        // The slot is shown counting from 1: sub 0 reads "COM Slot 1".
        return QStringLiteral("Połączenie z urządzeniami: nie można otworzyć potru: COM Slot %1").arg(sub + 1);
    case EventProgramError:
        return QStringLiteral("Program zewnętrzny: błąd uruchomienia programu #ID :: %1").arg(sub);
    case EventTestAlarm: {
        // Test alarms are numbered 1 to 12 and read entries 0 to 11; another number shows midnight
        // instead of reading past the array. The entry is in seconds of the day: 27000 gives 7 h,
        // 1800 / 60 = 30 min and 0 s. The hour wraps at 24, which keeps the QTime valid.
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

void SetEventSink(EventSink sink)
{
    Sink = std::move(sink);
}

void SetEventClock(EventClock clock)
{
    Clock = std::move(clock);
}

QDateTime EventClockNow()
{
    // Without a set clock the system time is used, so passing an empty function to SetEventClock
    // restores it.
    return Clock ? Clock() : QDateTime::currentDateTime();
}

uint32_t EventSoundSetting(uint32_t type)
{
    switch (type) {
    case EventAlarm1:
        return Project.Alarm1sound;
    case EventAlarm2:
        return Project.Alarm2sound;
    case EventCommError:
        return Project.AlarmComsound;
    case EventTestAlarm:
        return Project.Alarm_test_sound;
    default:
        return Project.AlarmProgsound;
    }
}

void PlaySoundById(int32_t n)
{
    if (n < 1 || n > 7)
        return;
    RunOnMainThread([n] { Sound::Current().Play(QStringLiteral("SOUND_") + QString::number(n)); });
}

EventRecord MakeEventRecord(int32_t device, uint32_t value, uint32_t type, uint32_t sub)
{
    EventRecord event;
    // The clock is read once; the date text, the time text and later the database time all derive
    // from this value and cannot disagree.
    event.Time = EventClockNow();
    event.Device = device;
    event.Value = value;
    event.Type = type;
    event.Sub = sub;
    // A device index outside the project's array, such as a negative one, stands for the program
    // itself and must not reach Components.
    const bool ofDevice = device >= 0 && device < static_cast<int32_t>(MaxDevices);
    const ComponentRecord *record = ofDevice ? &Project.Components[device] : nullptr;
    event.Date = FormatShortDate(event.Time);
    event.Clock = FormatLongTime(event.Time);
    event.DeviceName = record ? WideBufferToString(record->Name) : QStringLiteral("Program");
    // Just the two threshold alarms concern a single value; other types show "-" whatever value
    // was passed.
    event.ValueName = record && (type == EventAlarm1 || type == EventAlarm2) && value < static_cast<uint32_t>(MaxValues)
                          ? WideBufferToString(record->ValueName[value])
                          : QStringLiteral("-");
    event.Text = EventText(type, sub);
    return event;
}

void LogEvent(int32_t device, uint32_t value, uint32_t type, uint32_t sub)
{
    const EventRecord event = MakeEventRecord(device, value, type, sub);
    // The setting is passed as it stands: anything but 1..7 is silent.
    const auto sound = static_cast<int32_t>(EventSoundSetting(type));
    // Event and sound number are captured by value, so the lambda does not depend on this call's
    // locals. Sink is tested when the lambda runs, not here.
    RunOnMainThread([event, sound] {
        if (Sink)
            Sink(event);
        PlaySoundById(sound);
    });

    const QString mailLine = event.Date + QStringLiteral(" @ ") + event.Clock + u' ' + event.DeviceName + u' ' +
                             event.ValueName + u' ' + event.Text;
    // A test alarm goes to its own slot without consulting an e-mail setting; other types are
    // queued when their setting is nonzero.
    if (type == EventTestAlarm)
        PendingTestAlarm.Set(sub, mailLine);
    else if (EmailSetting(type) != 0)
        MailQueue.Append(mailLine);

    // The alarm file's own failure goes to the program-event file, never back into the alarm file.
    if (type == EventAlarmFileError)
        LogProgramEvent(event.Text);
    // The database's own failures do not go to the database.
    if (type != EventDbOpenError && type != EventDbWriteError)
        WriteEventToDatabase(ToDateTimeValue(event.Time), device, static_cast<int32_t>(value), EventLogKind, type);
    if (type != EventAlarmFileError)
        WriteAlarmFile(event);
}

void LogProgramEvent(const QString &text)
{
    // One reading serves both the row and the file writer, so they carry the same time.
    const QDateTime now = EventClockNow();
    WriteEventFile(now, BuildEventCsvRow(now, text));
}

} // namespace zorva

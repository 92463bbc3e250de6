#pragma once

// The event log: the one entry through which alarms and program errors are reported, and the
// program-event file for informational events.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace zorva {

enum EventType : uint32_t {
    EventAlarm1 = 0,
    EventAlarm2 = 1,
    EventCommError = 2,
    EventOnlineFileError = 3,
    EventAlarmFileError = 4,
    EventEventFileError = 5,
    EventComPortError = 6,
    EventProgramError = 7,
    EventTestAlarm = 8,
    EventDbOpenError = 9,
    EventDbWriteError = 10,
};

// One event as logged, made on the thread that logged it: what the event table row, the mail line
// and the files are written from.
struct EventRecord {
    QDateTime Time;
    int32_t Device = -1; // device index, or -1 for the program
    uint32_t Value = 0;
    uint32_t Type = 0;   // EventType
    uint32_t Sub = 0;
    QString Date;        // the short date of Time
    QString Clock;       // the long time of Time
    QString DeviceName;  // "Program" for the program
    QString ValueName;   // "-" unless an alarm of a value
    QString Text;
};

// The event lines waiting for the next e-mail; appended by the event log on either thread.
class MailQueueList {
public:
    void Append(const QString &line);
    // Takes every line out of the queue at once.
    QStringList TakeAll();
    void Clear();
    uint32_t Count() const; // MailQueueCount

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The test alarm that fired last, with the line of its event; a later one replaces an earlier one
// not yet handled.
class TestAlarmHandoff {
public:
    struct Alarm {
        uint32_t number = 0; // 1..12
        QString text;
    };
    // PendingTestAlarm := number, TestAlarmText := text.
    void Set(uint32_t number, const QString &text);
    // Takes the pending alarm and clears it; nothing when none is pending.
    std::optional<Alarm> Take();

private:
    std::mutex m_mutex;
    Alarm m_alarm;
};

extern MailQueueList MailQueue;
extern TestAlarmHandoff PendingTestAlarm;

// Where the event table row goes; called on the main thread. Installed by the frame at start.
using EventSink = std::function<void(const EventRecord &event)>;
void SetEventSink(EventSink sink);

// The clock the event log and the alarm and program-event files read; the system clock unless a
// test installs another (any thread may read it: install it before anything logs).
using EventClock = std::function<QDateTime()>;
void SetEventClock(EventClock clock);
QDateTime EventClockNow();

// The record of an event logged now.
EventRecord MakeEventRecord(int32_t device, uint32_t value, uint32_t type, uint32_t sub);
// The sound setting of a kind: 0 none, 1..7 "SOUND_1".."SOUND_7".
uint32_t EventSoundSetting(uint32_t type);
// One entry of the event log (device index or -1 for the program); on the main or the timer
// thread. The row and the sound reach the main thread; the mail line and the test alarm are
// handed over at once; the database event and the alarm or program-event file line are made from
// the same record and written on the database lane and the files lane.
void LogEvent(int32_t device, uint32_t value, uint32_t type, uint32_t sub);
// One line of free text in the program-event file of the current period, when that file is on;
// any thread, written on the files lane.
void LogProgramEvent(const QString &text);
// Starts the built-in sound n (1..7) and returns at once; any other n plays nothing. Any thread:
// the sound is started on the main thread.
void PlaySoundById(int32_t n);

} // namespace zorva

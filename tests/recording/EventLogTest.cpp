// The event log's record of an event (what the event table row is written from), its mail line
// and the test alarm it hands to the dispatcher.

#include "DeviceBuilder.h"
#include "RecordingFixture.h"

#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "recording/EventLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <thread>
#include <vector>

namespace zorva::test {
namespace {

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        ComponentRecord boiler = MakeDevice({5}, 1);
        CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
        CopyStringToWideBuffer(boiler.ValueName[4], QStringLiteral("Ciśnienie"));
        Project.Components[0] = boiler;
        Project.DeviceCount = 1;
        MailQueue.Clear();
        PendingTestAlarm.Take();
        SetEventSink([this](const EventRecord &event) { m_events.push_back(event); });
    }
    void TearDown() override
    {
        SetEventSink({});
        MailQueue.Clear();
        NewProject();
    }
    QStringList NewestRow() const
    {
        if (m_events.empty())
            return {};
        const EventRecord &e = m_events.back();
        return {e.Date, e.Clock, e.DeviceName, e.ValueName, e.Text};
    }

    std::vector<EventRecord> m_events;
};

TEST_F(EventLogTest, EveryKindWritesItsCells)
{
    Project.AlarmTest[2] = 30600;
    struct Case {
        int32_t device;
        uint32_t value, type, sub;
        QString deviceCell, valueCell, text;
    };
    const Case cases[] = {
        {0, 4, EventAlarm1, 0, "Kocioł", "Ciśnienie", "Alarm 1: przekroczenie wartości: próg dolny"},
        {0, 4, EventAlarm2, 1, "Kocioł", "Ciśnienie", "Alarm 2: przekroczenie wartości: próg górny"},
        {0, 4, EventCommError, 0, "Kocioł", "-", "Komunikacja: błąd połączenia"},
        {-1, 0, EventComPortError, 2, "Program", "-",
         "Połączenie z urządzeniami: nie można otworzyć potru: COM Slot 3"},
        {-1, 0, EventProgramError, 7, "Program", "-", "Program zewnętrzny: błąd uruchomienia programu #ID :: 7"},
        {-1, 0, EventTestAlarm, 3, "Program", "-", "Alarm testowy 3 (08:30:00)"},
        {-1, 0, EventDbOpenError, 0, "Program", "-", "Zapis do bazy danych: błąd otwarcia bazy danych"},
        {-1, 0, EventOnlineFileError, 0, "Program", "-", "Zapis do pliku: błąd zapisu z bufora ONLINE"},
    };
    static const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    size_t rows = 1;
    for (const Case &c : cases) {
        LogEvent(c.device, c.value, c.type, c.sub);
        // Logged on the main thread, the row reaches the sink at once.
        ASSERT_EQ(m_events.size(), rows) << c.type;
        const QStringList row = NewestRow();
        EXPECT_TRUE(date.match(row[0]).hasMatch()) << row[0].toStdString();
        EXPECT_TRUE(time.match(row[1]).hasMatch()) << row[1].toStdString();
        EXPECT_EQ(row.mid(2), (QStringList{c.deviceCell, c.valueCell, c.text})) << c.type;
        EXPECT_EQ(m_events.back().Type, c.type);
        ++rows;
    }
}

TEST_F(EventLogTest, MailLineOnlyWhenTheKindsSwitchIsOn)
{
    Project.Alarm2email = 1;
    LogEvent(0, 4, EventAlarm1, 1);
    EXPECT_EQ(MailQueue.Count(), 0u);
    LogEvent(0, 4, EventAlarm2, 1);
    ASSERT_EQ(MailQueue.Count(), 1u);
    const QStringList row = NewestRow();
    EXPECT_EQ(MailQueue.TakeAll().front(),
              row[0] + " @ " + row[1] + " Kocioł Ciśnienie Alarm 2: przekroczenie wartości: próg górny");
}

TEST_F(EventLogTest, TestAlarmIsHandedOverNeverMailed)
{
    Project.AlarmProgemail = 1;
    Project.AlarmTest[0] = 3661;
    LogEvent(-1, 0, EventTestAlarm, 1);
    EXPECT_EQ(MailQueue.Count(), 0u);
    const auto alarm = PendingTestAlarm.Take();
    ASSERT_TRUE(alarm.has_value());
    EXPECT_EQ(alarm->number, 1u);
    EXPECT_TRUE(alarm->text.endsWith(" Program - Alarm testowy 1 (01:01:01)")) << alarm->text.toStdString();
}

// Sounds and the files each kind reaches, with every file on.
class EventRouting : public RecordingFixture {
protected:
    qsizetype AlarmFileRows() const
    {
        return Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv")).count('\n');
    }
    qsizetype EventFileLines() const
    {
        return Read(QStringLiteral("DataEvents/00000000_00_0000_X_event.csv")).count('\n');
    }
};

TEST_F(EventRouting, EachKindPlaysItsSoundAndReachesItsFile)
{
    Project.DeviceCount = 1;
    Project.Components[0] = MakeDevice({1}, 1);
    Project.Alarm1sound = 1;
    Project.Alarm2sound = 2;
    Project.AlarmComsound = 3;
    Project.AlarmProgsound = 4;
    Project.Alarm_test_sound = 7;
    struct Case {
        uint32_t type, sub;
        const char *sound;
        bool alarmFile, eventFile;
    };
    const Case cases[] = {
        {EventAlarm1, 0, "SOUND_1", true, false},          {EventAlarm2, 1, "SOUND_2", true, false},
        {EventCommError, 0, "SOUND_3", true, false},       {EventOnlineFileError, 0, "SOUND_4", true, false},
        {EventAlarmFileError, 0, "SOUND_4", false, true},  {EventEventFileError, 0, "SOUND_4", true, false},
        {EventComPortError, 4, "SOUND_4", true, false},    {EventProgramError, 9, "SOUND_4", true, false},
        {EventTestAlarm, 12, "SOUND_7", true, false},      {EventDbOpenError, 0, "SOUND_4", true, false},
        {EventDbWriteError, 0, "SOUND_4", true, false},
    };
    for (const Case &c : cases) {
        const qsizetype rows = AlarmFileRows();
        const qsizetype lines = EventFileLines();
        sound.Clear();
        LogEvent(c.type <= EventCommError ? 0 : -1, 0, c.type, c.sub);
        Settle();
        EXPECT_EQ(sound.Played(), QStringList{QString::fromLatin1(c.sound)}) << c.type;
        // A new file adds its header line as well.
        EXPECT_EQ(AlarmFileRows() - rows >= 1, c.alarmFile) << c.type;
        EXPECT_EQ(EventFileLines() - lines >= 1, c.eventFile) << c.type;
    }
    const QByteArray programEvents = Read(QStringLiteral("DataEvents/00000000_00_0000_X_event.csv"));
    EXPECT_TRUE(FromCodePage(programEvents, CodePageId::Windows1250)
                    .endsWith(QStringLiteral(";Zapis do pliku: błąd zapisu tablicy alarmów;\n")));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

TEST_F(EventRouting, SoundSettingsOutsideOneToSevenAreSilent)
{
    for (uint32_t setting : {0u, 8u, 0xFFFFFFFFu}) {
        Project.AlarmProgsound = setting;
        LogEvent(-1, 0, EventDbOpenError, 0);
    }
    for (int32_t n : {0, 8, -1})
        PlaySoundById(n);
    Settle();
    EXPECT_TRUE(sound.Played().isEmpty());
    PlaySoundById(4);
    EXPECT_EQ(sound.Played(), QStringList{"SOUND_4"});
}

TEST_F(EventRouting, AnEventOfTheTimerThreadReachesTheMainThreadAndTheFileFromOneRecord)
{
    Project.AlarmComsound = 5;
    Project.AlarmComemail = 1;
    Project.DeviceCount = 1;
    Project.Components[0] = MakeDevice({2}, 1);
    bool rowOnMainThread = true;
    SetEventSink([&](const EventRecord &event) {
        rowOnMainThread &= IsMainThread();
        events.push_back(event);
    });
    std::thread timer([] { LogEvent(0, 1, EventCommError, 0); });
    timer.join();
    // The mail line is queued at once; the row and the sound wait for the main thread.
    EXPECT_EQ(MailQueue.Count(), 1u);
    EXPECT_TRUE(events.empty());
    Settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(rowOnMainThread);
    EXPECT_EQ(sound.Played(), QStringList{"SOUND_5"});
    const EventRecord &e = events.front();
    EXPECT_EQ(FromCodePage(Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv")), CodePageId::Windows1250),
              QStringLiteral("Data;Godzina;Urządzenie;Wartość;Zdarzenie;\n") + e.Date + u';' + e.Clock + u';' +
                  e.DeviceName + u';' + e.ValueName + u';' + e.Text + QStringLiteral(";\n"));
    EXPECT_EQ(MailQueue.TakeAll().front(), e.Date + QStringLiteral(" @ ") + e.Clock + QStringLiteral(" Urządzenie 1 - ") + e.Text);
}

} // namespace
} // namespace zorva::test

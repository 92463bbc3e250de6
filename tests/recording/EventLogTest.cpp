// The event log's record of an event (what the event table row is written from), its mail line
// and the test alarm it hands to the dispatcher.

#include "DeviceBuilder.h"

#include "recording/EventLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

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

} // namespace
} // namespace zorva::test

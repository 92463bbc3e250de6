#include "FrameFixture.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "project/MainDispatcher.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace zorva;
using namespace zorva::test;

namespace {

void ClearMarks()
{
    for (auto &device : ValueDirty)
        for (auto &mark : device)
            mark.store(0);
}

// Records every call of a pass as one line; a step may run a hook (to raise flags during it).
class RecordingWork : public DispatcherWork {
public:
    void SendEmailNotification(bool test, const QStringList &lines) override
    {
        Log((test ? "test-mail:" : "mail:") + lines.join(QLatin1Char('|')).toStdString());
    }
    void RunExternalProgram(uint32_t setting) override { Log("program:" + std::to_string(setting)); }
    void RecordOnline(DateTimeValue time) override { Log("online:" + Stamp(time)); }
    void RecordDatabase(DateTimeValue time) override { Log("db:" + Stamp(time)); }
    void ExportPacketRecord(DateTimeValue time) override { Log("packet:" + Stamp(time)); }
    void ExportHtmlPage(DateTimeValue time) override { Log("html:" + Stamp(time)); }
    void EvaluateAlarms(uint32_t device, uint32_t value) override
    {
        Log("alarms:" + std::to_string(device) + "," + std::to_string(value));
    }
    void RefreshValueDisplay(uint32_t device, uint32_t value) override
    {
        Log("redraw:" + std::to_string(device) + "," + std::to_string(value));
    }

    bool MailSendRunning() override { return mailRunning; }

    std::vector<std::string> calls;
    std::function<void(const std::string &)> during;
    bool mailRunning = false;

private:
    static std::string Stamp(DateTimeValue time) { return std::to_string(static_cast<int>(time)); }
    void Log(const std::string &call)
    {
        calls.push_back(call);
        if (during)
            during(call);
    }
};

class Dispatcher : public ::testing::Test {
protected:
    Dispatcher()
    {
        NewProject();
        ClearMarks();
        dispatcher.SetWork(work);
    }
    ~Dispatcher() override { ClearMarks(); }

    void AddDevices(std::initializer_list<uint32_t> counts)
    {
        for (const uint32_t count : counts)
            Project.Components[Project.DeviceCount++].Count = count;
    }
    std::vector<std::string> Pass()
    {
        work.calls.clear();
        dispatcher.ApplicationIdle();
        return work.calls;
    }

    std::atomic<bool> transmissionOn{true};
    MainDispatcher dispatcher{transmissionOn};
    RecordingWork work;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(Dispatcher, OnePassRunsItsStepsInTheirOrder)
{
    AddDevices({2, 1});
    Project.option_db_enable = 1;
    Project.AlarmTestEmail[2] = 1;
    Project.AlarmTestProgram[2] = 4;
    MailQueue.Append(QStringLiteral("a"));
    MailQueue.Append(QStringLiteral("b"));
    PendingTestAlarm.Set(3, QStringLiteral("Alarm testowy 3"));
    ValueDirty[0][1] = 1;
    dispatcher.RaiseExportFlags(40, true, true);
    dispatcher.RaiseRecordFlag(30);
    dispatcher.RaiseFifteenSecondFlag();

    EXPECT_EQ(Pass(), (Calls{"mail:a|b", "test-mail:Alarm testowy 3", "program:4", "online:30", "db:30",
                             "packet:40", "html:40"}));
    EXPECT_EQ(MailQueue.Count(), 0u);
    EXPECT_EQ(Pass(), Calls{}); // every flag was taken
    // The values are the timer thread's to judge: the pass leaves their marks.
    EXPECT_EQ(ValueDirty[0][1].load(), 1);
}

TEST_F(Dispatcher, MailAndTestAlarmWaitForTheFifteenSecondFlag)
{
    MailQueue.Append(QStringLiteral("a"));
    PendingTestAlarm.Set(1, QStringLiteral("t1"));
    Project.AlarmTestEmail[0] = 1;
    EXPECT_EQ(Pass(), Calls{});

    dispatcher.RaiseFifteenSecondFlag();
    EXPECT_EQ(Pass(), (Calls{"mail:a", "test-mail:t1"}));
}

TEST_F(Dispatcher, LinesWaitWhileAnAlarmMailIsOnItsWayAndGoWithTheNext)
{
    MailQueue.Append(QStringLiteral("a"));
    PendingTestAlarm.Set(1, QStringLiteral("t1"));
    Project.AlarmTestEmail[0] = 1;
    Project.AlarmTestProgram[0] = 2;
    work.mailRunning = true;
    dispatcher.RaiseFifteenSecondFlag();
    // The test alarm is its own mail and its program is not held up by the slow one.
    EXPECT_EQ(Pass(), (Calls{"test-mail:t1", "program:2"}));
    EXPECT_EQ(MailQueue.Count(), 1u);

    MailQueue.Append(QStringLiteral("b"));
    work.mailRunning = false;
    dispatcher.RaiseFifteenSecondFlag();
    EXPECT_EQ(Pass(), Calls{"mail:a|b"});
    EXPECT_EQ(MailQueue.Count(), 0u);
}

TEST_F(Dispatcher, OnlyTheLaterOfTwoTestAlarmsIsHandled)
{
    Project.AlarmTestEmail[0] = 1;
    Project.AlarmTestProgram[0] = 1;
    Project.AlarmTestEmail[1] = 1;
    Project.AlarmTestProgram[1] = 2;
    PendingTestAlarm.Set(1, QStringLiteral("t1"));
    PendingTestAlarm.Set(2, QStringLiteral("t2"));
    dispatcher.RaiseFifteenSecondFlag();
    EXPECT_EQ(Pass(), (Calls{"test-mail:t2", "program:2"}));
}

TEST_F(Dispatcher, TestAlarmWithNeitherMailNorProgramIsOnlyCleared)
{
    PendingTestAlarm.Set(5, QStringLiteral("t5"));
    dispatcher.RaiseFifteenSecondFlag();
    EXPECT_EQ(Pass(), Calls{});
    EXPECT_FALSE(PendingTestAlarm.Take());
}

TEST_F(Dispatcher, RecordingRunsWhileStoppedAndTheDatabaseOnlyWhenOn)
{
    transmissionOn = false;
    dispatcher.RaiseRecordFlag(7);
    EXPECT_EQ(Pass(), Calls{"online:7"});
}

TEST_F(Dispatcher, ExportFlagsWaitForTransmissionWithTheirStamp)
{
    transmissionOn = false;
    dispatcher.RaiseExportFlags(12, true, true);
    EXPECT_EQ(Pass(), Calls{});
    EXPECT_EQ(Pass(), Calls{});
    EXPECT_TRUE(dispatcher.ExportPending());
    EXPECT_TRUE(dispatcher.HtmlPending());

    transmissionOn = true;
    EXPECT_EQ(Pass(), (Calls{"packet:12", "html:12"}));
}

TEST_F(Dispatcher, EverySecondWalkedInOneTimerStepReachesItsStepInOrder)
{
    Project.option_db_enable = 1;
    // One timer step walked three due seconds before the dispatcher ran.
    for (const DateTimeValue second : {100, 101, 102}) {
        dispatcher.RaiseRecordFlag(second);
        dispatcher.RaiseExportFlags(second, true, second != 101);
    }
    EXPECT_EQ(Pass(), (Calls{"online:100", "db:100", "online:101", "db:101", "online:102", "db:102", "packet:100",
                             "html:100", "packet:101", "packet:102", "html:102"}));
    EXPECT_EQ(Pass(), Calls{});
}

TEST_F(Dispatcher, JudgingSkipsMarksBeyondADevicesValues)
{
    AddDevices({3});
    for (auto &mark : ValueDirty[0])
        mark = 1;
    ValueDirty[1][0] = 1; // no such device
    dispatcher.JudgeTakenValues();
    EXPECT_EQ(work.calls, (Calls{"alarms:0,0", "alarms:0,1", "alarms:0,2"}));
    EXPECT_EQ(ValueDirty[0][5].load(), 1); // ignored, not cleared
}

TEST_F(Dispatcher, TakenValuesAreJudgedAtOnceAndDrawnOnceEachAfter)
{
    AddDevices({3});
    const auto judge = [this] {
        work.calls.clear();
        dispatcher.JudgeTakenValues();
        return work.calls;
    };
    const auto draw = [this] {
        work.calls.clear();
        dispatcher.DrawJudgedValues();
        return work.calls;
    };
    ValueDirty[0][0] = 1;
    ValueDirty[0][2] = 1;
    EXPECT_EQ(judge(), (Calls{"alarms:0,0", "alarms:0,2"}));
    EXPECT_EQ(draw(), (Calls{"redraw:0,0", "redraw:0,2"}));
    EXPECT_EQ(draw(), Calls{});

    // Taken twice before the next drawing: judged each time, drawn once.
    ValueDirty[0][1] = 1;
    EXPECT_EQ(judge(), Calls{"alarms:0,1"});
    ValueDirty[0][1] = 1;
    EXPECT_EQ(judge(), Calls{"alarms:0,1"});
    EXPECT_EQ(draw(), Calls{"redraw:0,1"});

    // Taken again while its alarms are judged: judged once more by the next call.
    ValueDirty[0][0] = 1;
    work.during = [](const std::string &call) {
        if (call == "alarms:0,0")
            ValueDirty[0][0] = 1;
    };
    EXPECT_EQ(judge(), Calls{"alarms:0,0"});
    work.during = nullptr;
    EXPECT_EQ(judge(), Calls{"alarms:0,0"});
    // Judged again while it is drawn: drawn once more by the next drawing.
    work.during = [this](const std::string &call) {
        if (call == "redraw:0,0")
            dispatcher.MarkForDrawing(0, 0);
    };
    EXPECT_EQ(draw(), Calls{"redraw:0,0"});
    work.during = nullptr;
    EXPECT_EQ(draw(), Calls{"redraw:0,0"});

    // An alarm raised by its delay is drawn without being judged again.
    dispatcher.MarkForDrawing(0, 2);
    dispatcher.MarkForDrawing(MaxDevices, 0);
    EXPECT_EQ(draw(), Calls{"redraw:0,2"});

    // A stop draws every value as missing: what was judged before it is not drawn over that.
    ValueDirty[0][0] = 1;
    EXPECT_EQ(judge(), Calls{"alarms:0,0"});
    dispatcher.ForgetUndrawnValues();
    ValueDirty[0][2] = 1;
    EXPECT_EQ(judge(), Calls{"alarms:0,2"});
    EXPECT_EQ(draw(), Calls{"redraw:0,2"});
}

TEST_F(Dispatcher, WhatIsRaisedDuringAStepIsHandledByTheNextPass)
{
    dispatcher.RaiseRecordFlag(1);
    dispatcher.RaiseFifteenSecondFlag();
    MailQueue.Append(QStringLiteral("first"));
    work.during = [this](const std::string &call) {
        if (call == "mail:first")
            MailQueue.Append(QStringLiteral("queued while sending"));
        if (call == "online:1")
            dispatcher.RaiseRecordFlag(2);
    };
    EXPECT_EQ(Pass(), (Calls{"mail:first", "online:1"}));
    work.during = nullptr;

    dispatcher.RaiseFifteenSecondFlag();
    EXPECT_EQ(Pass(), (Calls{"mail:queued while sending", "online:2"}));
}

TEST_F(Dispatcher, RaisingWakesOneQueuedPass)
{
    for (int i = 0; i < 10; ++i)
        dispatcher.RaiseRecordFlag(i);
    const uint64_t before = dispatcher.PassCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatcher.PassCount(), before + 1);
    // The one pass handles every stamp raised before it.
    EXPECT_EQ(work.calls, (Calls{"online:0", "online:1", "online:2", "online:3", "online:4", "online:5", "online:6",
                                 "online:7", "online:8", "online:9"}));
}

TEST_F(Dispatcher, NestedCallDuringAPassReturnsAtOnceAndAnotherPassFollows)
{
    Calls seenByNestedCall;
    work.during = [&](const std::string &call) {
        if (call != "online:3")
            return;
        dispatcher.RaiseRecordFlag(4);
        // A nested event loop inside a step (a send that keeps the window alive) reaches the dispatcher.
        dispatcher.ApplicationIdle();
        seenByNestedCall = work.calls;
    };
    dispatcher.RaiseRecordFlag(3);
    EXPECT_TRUE(WaitFor([this] { return work.calls.size() == 2; }));
    EXPECT_EQ(seenByNestedCall, Calls{"online:3"});
    EXPECT_EQ(work.calls, (Calls{"online:3", "online:4"}));
}

namespace {

class NoTerminal : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &) override {}
};

// The alarms of the program itself, judged by the pass.
class AlarmWork : public RecordingWork {
public:
    void EvaluateAlarms(uint32_t device, uint32_t value) override { zorva::EvaluateAlarms(device, value); }
};

} // namespace

// A reading the timer's thread takes is judged before the one-second step that follows it counts the
// alarm delays down, however soon after the reading that step comes and whenever the values were
// last drawn; a reading taken after the step starts its delay uncounted.
TEST(DispatcherAlarms, AReadingTakenBeforeASecondStepStartsItsDelayAtThatStep)
{
    struct Case {
        const char *name;
        bool takenBeforeTheStep;
        uint32_t delayLeft;
    };
    const Case cases[] = {
        {"taken just before the step", true, 2},
        {"taken just after the step", false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewProject();
        ClearMarks();
        ClearAlarmStates();
        Project.DeviceCount = 1;
        ComponentRecord &device = Project.Components[0];
        device.Count = 1;
        device.Alarm1LO[0] = device.Alarm2LO[0] = device.Alarm2HI[0] = NoValue;
        device.Alarm1HI[0] = 10.0f;
        device.Alarm1Hysteresis[0] = 0.0f;
        Project.Alarm1Time = 3;

        std::atomic<bool> transmissionOn{true};
        MainDispatcher dispatcher(transmissionOn);
        AlarmWork work;
        dispatcher.SetWork(work);
        NoTerminal terminal;
        TransmissionHooks hooks;
        hooks.valuesTaken = [&dispatcher] { dispatcher.JudgeTakenValues(); };
        hooks.drawValues = [&dispatcher] { dispatcher.DrawJudgedValues(); };
        hooks.alarmSecond = [] { CountDownAlarmDelays(); };
        RunningTransmission transmission(terminal, std::move(hooks));

        const auto takeReading = [&transmission](float reading) {
            CurrentValues[0][0].store(reading);
            ValueDirty[0][0].store(1);
            transmission.ValuesChanged();
        };
        // An earlier reading of the second, below the threshold, judged and drawn.
        std::thread([&] { takeReading(5.0f); }).join();
        ASSERT_TRUE(WaitFor([&work] { return !work.calls.empty(); }));

        std::thread timer([&] {
            if (c.takenBeforeTheStep)
                takeReading(12.0f);
            transmission.AlarmSecond();
            if (!c.takenBeforeTheStep)
                takeReading(12.0f);
        });
        timer.join();
        EXPECT_TRUE(WaitFor([] { return AlarmStates[0][0].Delay[Alarm1High] != 0; }));
        EXPECT_EQ(AlarmStates[0][0].Delay[Alarm1High], c.delayLeft);
        EXPECT_EQ(AlarmStates[0][0].Raised[Alarm1High], 0);
        ClearMarks();
    }
    ClearAlarmStates();
}

// Under ThreadSanitizer in CI: the timer thread raises flags and judges values while passes and
// drawings run on the main thread, and waits for each to be handled. A raise that lands during the
// step it asks for, and a value judged while it is drawn, must still be handled later.
namespace {

class HandshakeWork : public DispatcherWork {
public:
    void SendEmailNotification(bool, const QStringList &lines) override { mailed += static_cast<int>(lines.size()); }
    void RunExternalProgram(uint32_t) override {}
    void RecordOnline(DateTimeValue time) override
    {
        recordStarted.store(static_cast<int>(time));
        // Long enough for the other thread to raise the next flag during this step.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        recorded.push_back(static_cast<int>(time));
        recordDone.store(static_cast<int>(time));
    }
    void RecordDatabase(DateTimeValue) override {}
    void ExportPacketRecord(DateTimeValue) override {}
    void ExportHtmlPage(DateTimeValue) override {}
    void EvaluateAlarms(uint32_t, uint32_t) override { judged.fetch_add(1); }
    void RefreshValueDisplay(uint32_t, uint32_t) override
    {
        drawStarted.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        drawn.fetch_add(1);
    }

    std::atomic<int> recordStarted{0};
    std::atomic<int> recordDone{0};
    std::vector<int> recorded; // main thread only
    std::atomic<int> judged{0};
    std::atomic<int> drawStarted{0};
    std::atomic<int> drawn{0};
    int mailed = 0;
};

bool SpinUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(DispatcherThreaded, FlagsAndMarksRaisedFromTheTimerThreadAreNeverLost)
{
    NewProject();
    ClearMarks();
    Project.DeviceCount = 1;
    Project.Components[0].Count = 1;
    std::atomic<bool> transmissionOn{true};
    MainDispatcher dispatcher(transmissionOn);
    HandshakeWork work;
    dispatcher.SetWork(work);

    constexpr int Rounds = 200;
    std::atomic<bool> timerFailed{false};
    std::atomic<bool> timerDone{false};
    std::thread timer([&] {
        dispatcher.RaiseRecordFlag(1);
        for (int i = 2; i <= Rounds; ++i) {
            // The next raise comes while the previous step runs.
            if (!SpinUntil([&] { return work.recordStarted.load() == i - 1; })) {
                timerFailed = true;
                break;
            }
            dispatcher.RaiseRecordFlag(i);
        }
        for (int i = 1; i <= Rounds && !timerFailed; ++i) {
            const int before = work.drawStarted.load();
            ValueDirty[0][0].store(1, std::memory_order_release);
            dispatcher.JudgeTakenValues();
            RunOnMainThread([&dispatcher] { dispatcher.DrawJudgedValues(); });
            if (!SpinUntil([&] { return work.drawStarted.load() > before; }))
                timerFailed = true;
            // Judged again while it is drawn: one more drawing must follow.
            ValueDirty[0][0].store(1, std::memory_order_release);
            dispatcher.JudgeTakenValues();
            RunOnMainThread([&dispatcher] { dispatcher.DrawJudgedValues(); });
            if (!SpinUntil([&] { return work.drawn.load() >= 2 * i; }))
                timerFailed = true;
        }
        for (int i = 0; i < Rounds; ++i)
            MailQueue.Append(QStringLiteral("line"));
        dispatcher.RaiseFifteenSecondFlag();
        timerDone = true;
    });

    // Each handshake of the timer thread is bounded on its own; a loaded machine only makes the
    // whole take longer.
    EXPECT_TRUE(WaitFor([&] { return timerDone.load() && (work.mailed == Rounds || timerFailed.load()); }, 240000));
    timer.join();
    EXPECT_FALSE(timerFailed);
    ASSERT_EQ(work.recorded.size(), static_cast<size_t>(Rounds));
    for (int i = 0; i < Rounds; ++i)
        EXPECT_EQ(work.recorded[i], i + 1);
    EXPECT_EQ(work.judged.load(), 2 * Rounds);
    EXPECT_EQ(work.drawn.load(), 2 * Rounds);
    ClearMarks();
}

TEST(MainThreadThreaded, CallsPostedFromAnotherThreadRunOnTheMainThreadInOrder)
{
    std::vector<int> ran; // main thread only
    std::atomic<int> offMain{0};
    std::thread timer([&] {
        for (int i = 0; i < 100; ++i)
            RunOnMainThread([&ran, &offMain, i] {
                if (!IsMainThread())
                    offMain.fetch_add(1);
                ran.push_back(i);
            });
    });
    timer.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(WaitFor([&ran] { return ran.size() == 100; }));
    for (int i = 0; i < static_cast<int>(ran.size()); ++i)
        EXPECT_EQ(ran[i], i);
    EXPECT_EQ(offMain.load(), 0);

    RunOnMainThread([&ran] { ran.push_back(-1); }); // on the main thread: at once
    EXPECT_EQ(ran.back(), -1);
}

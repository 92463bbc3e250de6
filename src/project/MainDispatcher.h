#pragma once

// The main-thread dispatcher: the hand-off point between the transmission timer's thread and the
// main thread. The timer thread only raises flags (with their time stamps), queues mail lines and
// sets the values' change marks; each pass on the main thread does the work they ask for, in a
// fixed order.
//
// Qt has no idle event: raising a flag wakes the dispatcher with one queued call, coalesced while
// one is pending. Each flag and each change mark is cleared before its step runs, so one raised
// again during the step is handled by the next pass instead of being lost.
//
// The values take another way, which does not wake the main thread per reply: the timer's thread
// judges the alarms of every value it has marked with ValueDirty as soon as it has taken them, so
// that a reading taken before a one-second step starts its alarm delay before that step counts
// down; the drawing of the judged values follows at display rate, showing the latest of each.

#include "platform/DateTimeValue.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zorva {

// A flag raised with the time stamp of each due second. When one timer step walks several due
// seconds before the dispatcher runs, every stamp is kept, in order, so each reaches its step.
class StampedFlag {
public:
    // A clock that jumped far is walked for MaxSecondsWalked seconds at the most; more than that
    // many stamps never wait, so the oldest would be the one to go.
    static constexpr size_t MaxStamps = 128;

    void Raise(DateTimeValue time);
    bool IsRaised() const;
    // Clears the flag and gives every stamp raised since the last take, the oldest first.
    std::vector<DateTimeValue> Take();
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<DateTimeValue> m_times;
};

// The work a pass calls. The program's own (ProgramDispatcherWork) calls the services of the views
// and of recording; tests put a recorder in its place.
class DispatcherWork {
public:
    virtual ~DispatcherWork() = default;
    virtual void SendEmailNotification(bool test, const QStringList &eventLines) = 0;
    virtual void RunExternalProgram(uint32_t programSetting) = 0;
    virtual void RecordOnline(DateTimeValue time) = 0;
    virtual void RecordDatabase(DateTimeValue time) = 0;
    virtual void ExportPacketRecord(DateTimeValue time) = 0;
    virtual void ExportHtmlPage(DateTimeValue time) = 0;
    virtual void EvaluateAlarms(uint32_t device, uint32_t value) = 0;
    // Draws the value with its alarm state (judged already).
    virtual void RefreshValueDisplay(uint32_t device, uint32_t value) = 0;
    // An alarm e-mail is still on its way: the queued lines wait for the next one.
    virtual bool MailSendRunning() { return false; }
};

DispatcherWork &ProgramDispatcherWork();

class MainDispatcher {
public:
    // Passes run on the main thread, never after the dispatcher is destroyed.
    explicit MainDispatcher(const std::atomic<bool> &transmissionOn);
    MainDispatcher(const MainDispatcher &) = delete;
    MainDispatcher &operator=(const MainDispatcher &) = delete;

    void SetWork(DispatcherWork &work) { m_work = &work; }

    // Raised by the transmission timer's thread; each wakes the dispatcher.
    void RaiseFifteenSecondFlag();
    void RaiseRecordFlag(DateTimeValue time);
    // One stamp for both: the packet export and the HTML page of the same second.
    void RaiseExportFlags(DateTimeValue time, bool packet, bool html);
    // Cleared by the start and the stop of transmission.
    void ClearFifteenSecondFlag() { m_fifteenSecondFlag.store(false, std::memory_order_release); }
    // A pass soon, on the main thread.
    void Wake();
    // A pass now, on the main thread, as a queued one runs: an error is shown and the program goes
    // on.
    void PassNow();

    // Any thread (the transmission timer's): judges the alarms of every value whose ValueDirty mark
    // is set, clearing the mark first, and leaves the value to be drawn.
    void JudgeTakenValues();
    // Any thread: the value's alarm state changed without a new reading; it is drawn with the others.
    void MarkForDrawing(uint32_t device, uint32_t value);
    // Main thread, at display rate: draws every value judged or marked since the last drawing.
    void DrawJudgedValues();
    // The values judged but not yet drawn are not drawn (transmission stopped: every value has
    // just been drawn as missing). Main thread, timer stopped.
    void ForgetUndrawnValues();

    bool ExportPending() const { return m_exportPending.IsRaised(); }
    bool HtmlPending() const { return m_htmlPending.IsRaised(); }

    // One pass (ApplicationIdle). A call while a pass runs (from a nested event loop inside one of
    // its steps) returns at once and leaves a further pass queued.
    void ApplicationIdle();
    uint64_t PassCount() const { return m_passes; }
    // Runs of the drawing of judged values.
    uint64_t DrawCount() const { return m_draws; }

private:
    void MailAndTestAlarmStep();
    void RecordingStep();
    void ExportSteps();

    const std::atomic<bool> &m_transmissionOn;
    DispatcherWork *m_work;
    std::atomic<bool> m_fifteenSecondFlag{false};
    StampedFlag m_recordPending;
    StampedFlag m_exportPending;
    StampedFlag m_htmlPending;
    // Judged, waiting to be drawn: set by the timer's thread, taken by the drawing.
    std::atomic<uint8_t> m_undrawn[MaxDevices][MaxValues] = {};
    CoalescedCall m_wake;
    bool m_inPass = false;
    bool m_passAgain = false;
    uint64_t m_passes = 0;
    uint64_t m_draws = 0;
};

} // namespace zorva

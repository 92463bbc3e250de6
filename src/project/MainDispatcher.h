#pragma once

// The main-thread dispatcher: the hand-off point between the transmission timer's thread and the
// main thread. The timer thread only raises flags (with their time stamps), queues mail lines and
// sets the values' change marks; each pass on the main thread does the work they ask for, in a
// fixed order.
//
// Qt has no idle event: raising a flag wakes the dispatcher with one queued call, coalesced while
// one is pending. The value pipeline sets ValueDirty and then calls Wake(). Each flag and each
// change mark is cleared before its step runs, so one raised again during the step is handled by
// the next pass instead of being lost.

#include "platform/DateTimeValue.h"
#include "platform/MainThread.h"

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
    // After ValueDirty marks have been set.
    void Wake();
    // A pass now, on the main thread, as a queued one runs: an error is shown and the program goes
    // on. The screen's paced call runs the redraws so, in the same turn of the event loop.
    void PassNow();

    bool ExportPending() const { return m_exportPending.IsRaised(); }
    bool HtmlPending() const { return m_htmlPending.IsRaised(); }

    // One pass (ApplicationIdle). A call while a pass runs (from a nested event loop inside one of
    // its steps) returns at once and leaves a further pass queued.
    void ApplicationIdle();
    uint64_t PassCount() const { return m_passes; }

private:
    void MailAndTestAlarmStep();
    void RedrawStep();
    void RecordingStep();
    void ExportSteps();

    const std::atomic<bool> &m_transmissionOn;
    DispatcherWork *m_work;
    std::atomic<bool> m_fifteenSecondFlag{false};
    StampedFlag m_recordPending;
    StampedFlag m_exportPending;
    StampedFlag m_htmlPending;
    CoalescedCall m_wake;
    bool m_inPass = false;
    bool m_passAgain = false;
    uint64_t m_passes = 0;
};

} // namespace zorva

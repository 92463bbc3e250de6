#include "project/MainDispatcher.h"

#include "comm/Transmision.h"
#include "platform/Dialogs.h"
#include "record/Myproject.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/HtmlPage.h"
#include "recording/Notification.h"
#include "recording/PacketExport.h"
#include "recording/RecordFiles.h"
#include "views/ValueDisplay.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zorva {

std::optional<DateTimeValue> StampedFlag::Take()
{
    const DateTimeValue time = m_time.exchange(NotRaised, std::memory_order_acq_rel);
    if (time == NotRaised)
        return std::nullopt;
    return time;
}

namespace {

class ProgramWork : public DispatcherWork {
public:
    void SendEmailNotification(bool test, const QStringList &eventLines) override
    {
        zorva::SendEmailNotification(test, eventLines);
    }
    void RunExternalProgram(uint32_t programSetting) override { zorva::RunExternalProgram(programSetting); }
    void RecordOnline(DateTimeValue time) override { zorva::RecordOnline(time); }
    void RecordDatabase(DateTimeValue time) override { zorva::RecordDatabase(time); }
    void ExportPacketRecord(DateTimeValue time) override { zorva::ExportPacketRecord(time); }
    void ExportHtmlPage(DateTimeValue time) override { zorva::ExportHtmlPage(time); }
    void RefreshValueDisplay(uint32_t device, uint32_t value) override
    {
        EvaluateAlarms(device, value);
        zorva::RefreshValueDisplay(device, value, false);
    }
};


} // namespace

DispatcherWork &ProgramDispatcherWork()
{
    static ProgramWork work;
    return work;
}

MainDispatcher::MainDispatcher(const std::atomic<bool> &transmissionOn)
    : m_transmissionOn(transmissionOn)
    , m_work(&ProgramDispatcherWork())
    , m_wake([this] { QueuedPass(); })
{
}

void MainDispatcher::RaiseFifteenSecondFlag()
{
    m_fifteenSecondFlag.store(true, std::memory_order_release);
    Wake();
}

void MainDispatcher::RaiseRecordFlag(DateTimeValue time)
{
    m_recordPending.Raise(time);
    Wake();
}

void MainDispatcher::RaiseExportFlags(DateTimeValue time, bool packet, bool html)
{
    if (packet)
        m_exportPending.Raise(time);
    if (html)
        m_htmlPending.Raise(time);
    Wake();
}

void MainDispatcher::Wake()
{
    m_wake.Request();
}

void MainDispatcher::QueuedPass()
{
    // As for any handler of the message loop: an error is shown and the program goes on.
    try {
        ApplicationIdle();
    } catch (const std::exception &error) {
        ShowMessage(QString::fromUtf8(error.what()), QString(), DialogButtons::Ok, DialogIcon::Error);
    }
}

void MainDispatcher::ApplicationIdle()
{
    if (m_inPass) {
        m_passAgain = true;
        return;
    }
    struct PassGuard {
        MainDispatcher &dispatcher;
        explicit PassGuard(MainDispatcher &d)
            : dispatcher(d)
        {
            dispatcher.m_inPass = true;
        }
        ~PassGuard()
        {
            dispatcher.m_inPass = false;
            ++dispatcher.m_passes;
            if (std::exchange(dispatcher.m_passAgain, false))
                dispatcher.Wake();
        }
    } guard(*this);

    MailAndTestAlarmStep();
    RedrawStep();
    RecordingStep();
    ExportSteps();
}

void MainDispatcher::MailAndTestAlarmStep()
{
    if (!m_fifteenSecondFlag.exchange(false, std::memory_order_acq_rel))
        return;
    // Lines are taken out before the mail goes: a line queued while it is sent waits for the next.
    const QStringList lines = MailQueue.TakeAll();
    if (!lines.isEmpty())
        m_work->SendEmailNotification(false, lines);
    const std::optional<TestAlarmHandoff::Alarm> alarm = PendingTestAlarm.Take();
    if (!alarm || alarm->number > static_cast<uint32_t>(TestAlarmCount))
        return;
    const uint32_t n = alarm->number - 1;
    if (Project.AlarmTestEmail[n] != 0)
        m_work->SendEmailNotification(true, QStringList{alarm->text});
    if (Project.AlarmTestProgram[n] != 0)
        m_work->RunExternalProgram(Project.AlarmTestProgram[n]);
}

void MainDispatcher::RedrawStep()
{
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        const uint32_t values = ValuesOf(Project.Components[d]);
        for (uint32_t v = 0; v < values; ++v) {
            std::atomic<uint8_t> &mark = ValueDirty[d][v];
            // Cleared before the redraw: a value stored during it is drawn by the next pass.
            if (mark.load(std::memory_order_relaxed) != 0 && mark.exchange(0, std::memory_order_acquire) != 0)
                m_work->RefreshValueDisplay(d, v);
        }
    }
}

void MainDispatcher::RecordingStep()
{
    const std::optional<DateTimeValue> time = m_recordPending.Take();
    if (!time)
        return;
    m_work->RecordOnline(*time);
    if (Project.option_db_enable != 0)
        m_work->RecordDatabase(*time);
}

void MainDispatcher::ExportSteps()
{
    // While transmission is off both flags stay raised for the next start.
    if (!m_transmissionOn.load(std::memory_order_acquire))
        return;
    if (const std::optional<DateTimeValue> time = m_exportPending.Take())
        m_work->ExportPacketRecord(*time);
    if (const std::optional<DateTimeValue> time = m_htmlPending.Take())
        m_work->ExportHtmlPage(*time);
}

} // namespace zorva

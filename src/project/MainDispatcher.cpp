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

void StampedFlag::Raise(DateTimeValue time)
{
    const std::lock_guard lock(m_mutex);
    if (m_times.size() >= MaxStamps)
        m_times.erase(m_times.begin());
    m_times.push_back(time);
}

bool StampedFlag::IsRaised() const
{
    const std::lock_guard lock(m_mutex);
    return !m_times.empty();
}

std::vector<DateTimeValue> StampedFlag::Take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_times, {});
}

void StampedFlag::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_times.clear();
}

namespace {

// Calls work(device, value) for every value in use whose mark is set, clearing the mark first.
// The marks lie together and are read first: a device's record, far from the next one's, is read
// only for a value marked, not for every device at every reply.
template <typename Work>
void TakeMarked(std::atomic<uint8_t> (&marks)[MaxDevices][MaxValues], Work &&work)
{
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        for (uint32_t v = 0; v < MaxValues; ++v) {
            std::atomic<uint8_t> &mark = marks[d][v];
            if (mark.load(std::memory_order_relaxed) != 0 && v < ValuesOf(Project.Components[d]) &&
                mark.exchange(0, std::memory_order_acquire) != 0)
                work(d, v);
        }
    }
}

class ProgramWork : public DispatcherWork {
public:
    void SendEmailNotification(bool test, const QStringList &eventLines) override
    {
        zorva::SendEmailNotification(test, eventLines);
    }
    void RunExternalProgram(uint32_t programSetting) override { zorva::RunExternalProgram(programSetting); }
    bool MailSendRunning() override { return zorva::MailSendRunning(); }
    void RecordOnline(DateTimeValue time) override { zorva::RecordOnline(time); }
    void RecordDatabase(DateTimeValue time) override { zorva::RecordDatabase(time); }
    void ExportPacketRecord(DateTimeValue time) override { zorva::ExportPacketRecord(time); }
    void ExportHtmlPage(DateTimeValue time) override { zorva::ExportHtmlPage(time); }
    void EvaluateAlarms(uint32_t device, uint32_t value) override { zorva::EvaluateAlarms(device, value); }
    void RefreshValueDisplay(uint32_t device, uint32_t value) override
    {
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
    , m_wake([this] { PassNow(); })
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

void MainDispatcher::PassNow()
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
    RecordingStep();
    ExportSteps();
}

void MainDispatcher::MailAndTestAlarmStep()
{
    if (!m_fifteenSecondFlag.exchange(false, std::memory_order_acq_rel))
        return;
    // Lines are taken out before the mail goes: a line queued while it is sent waits for the next,
    // and while one is still on its way (a slow server) the queue stays as it is.
    if (!m_work->MailSendRunning()) {
        const QStringList lines = MailQueue.TakeAll();
        if (!lines.isEmpty())
            m_work->SendEmailNotification(false, lines);
    }
    const std::optional<TestAlarmHandoff::Alarm> alarm = PendingTestAlarm.Take();
    if (!alarm || alarm->number > static_cast<uint32_t>(TestAlarmCount))
        return;
    const uint32_t n = alarm->number - 1;
    if (Project.AlarmTestEmail[n] != 0)
        m_work->SendEmailNotification(true, QStringList{alarm->text});
    if (Project.AlarmTestProgram[n] != 0)
        m_work->RunExternalProgram(Project.AlarmTestProgram[n]);
}

void MainDispatcher::JudgeTakenValues()
{
    // Cleared before the alarms are judged: a value stored meanwhile is judged again.
    TakeMarked(ValueDirty, [this](uint32_t d, uint32_t v) {
        m_work->EvaluateAlarms(d, v);
        m_undrawn[d][v].store(1, std::memory_order_release);
    });
}

void MainDispatcher::MarkForDrawing(uint32_t device, uint32_t value)
{
    if (device < MaxDevices && value < MaxValues)
        m_undrawn[device][value].store(1, std::memory_order_release);
}

void MainDispatcher::DrawJudgedValues()
{
    ++m_draws;
    // Cleared before the drawing: a value judged meanwhile is drawn by the next one.
    TakeMarked(m_undrawn, [this](uint32_t d, uint32_t v) { m_work->RefreshValueDisplay(d, v); });
}

void MainDispatcher::ForgetUndrawnValues()
{
    for (auto &device : m_undrawn)
        for (std::atomic<uint8_t> &mark : device)
            mark.store(0, std::memory_order_relaxed);
}

void MainDispatcher::RecordingStep()
{
    for (const DateTimeValue time : m_recordPending.Take()) {
        m_work->RecordOnline(time);
        if (Project.option_db_enable != 0)
            m_work->RecordDatabase(time);
    }
}

void MainDispatcher::ExportSteps()
{
    // While transmission is off both flags stay raised for the next start.
    if (!m_transmissionOn.load(std::memory_order_acquire))
        return;
    // Packet and page of one second together, second by second.
    const std::vector<DateTimeValue> packets = m_exportPending.Take();
    const std::vector<DateTimeValue> pages = m_htmlPending.Take();
    size_t p = 0;
    size_t h = 0;
    while (p < packets.size() || h < pages.size()) {
        const bool packetFirst = h == pages.size() || (p < packets.size() && packets[p] <= pages[h]);
        const DateTimeValue second = packetFirst ? packets[p] : pages[h];
        if (p < packets.size() && packets[p] == second)
            m_work->ExportPacketRecord(packets[p++]);
        if (h < pages.size() && pages[h] == second)
            m_work->ExportHtmlPage(pages[h++]);
    }
}

} // namespace zorva

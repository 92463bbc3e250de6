/*
 * Connects the polling sequence to the serial ports, the Ethernet client and the main thread. A
 * timer tick runs the sequence, which calls back into the overrides here; they write to a port or
 * pass work to the dispatcher, the terminal sink or a posted call. A shared generation counter
 * moves on with every start and stop, so that a posted redraw can tell that its connection is
 * over. Opening and closing the ports is separate from the timer.
 */
#include "comm/SlotLinks.h"

#include "project/MainDispatcher.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"
#include "views/ValueDisplay.h"

#include <QByteArray>

namespace zorva {

namespace {

std::atomic<uint32_t> Generation{0};

} // namespace

uint32_t TransmissionGeneration()
{
    return Generation.load(std::memory_order_acquire);
}

// The posted callback reads m_progress when it runs, not when it was requested, so a late run
// shows the newest position.
SlotLinks::SlotLinks(MainDispatcher &dispatcher, TerminalSink &terminal, ProgressDisplay showProgress)
    : m_dispatcher(dispatcher)
    , m_terminal(terminal)
    , m_showProgress(std::move(showProgress))
    , m_progressPost([this] { m_showProgress(m_progress.load(std::memory_order_acquire)); })
{
}

SlotLinks::~SlotLinks()
{
    // Ends the ticks while the ports and the sequence they use still exist, and moves the
    // generation on so that queued redraws do nothing.
    StopTimer();
}

bool SlotLinks::OpenSerial(uint32_t slot, const SerialSettings &settings)
{
    if (slot >= SerialSlotCount)
        return false;
    // The callback captures the slot number alone, because the bytes go to the global slot state
    // and not to this object.
    return m_ports[slot].Open(settings, [slot](const char *bytes, qsizetype count) {
        ComAfterReceive(slot, reinterpret_cast<const uint8_t *>(bytes), static_cast<uint32_t>(count));
    });
}

void SlotLinks::CloseSerial(uint32_t slot)
{
    if (slot < SerialSlotCount)
        m_ports[slot].Close();
}

void SlotLinks::CloseEthernet()
{
    m_ethernet.EthDisconnect();
}

void SlotLinks::StartTimer(uint32_t alarmGeneration)
{
    // With the old timer stopped, the fields below change while no tick runs. StopTimer also
    // advances the generation, so a start moves it by two in all.
    StopTimer();
    m_alarmGeneration = alarmGeneration;
    m_progress.store(0, std::memory_order_release);
    // Must come before the timer starts, so that a redraw posted by the first tick already carries
    // the new generation.
    Generation.fetch_add(1, std::memory_order_acq_rel);
    m_polling.Begin(QDateTime::currentDateTime());
    m_timer.Start([this](const TransmissionTimer::Tick &tick) { m_polling.TransZylTimerTimer(tick.periods); });
}

void SlotLinks::StopTimer()
{
    m_timer.Stop();
    m_progress.store(0, std::memory_order_release);
    Generation.fetch_add(1, std::memory_order_acq_rel);
}

void SlotLinks::AddTerminalLine(uint32_t slot, const QString &line)
{
    m_terminal.AddTerminalLine(slot, line);
}

void SlotLinks::SendSerial(uint32_t slot, const uint8_t *frame, uint32_t length)
{
    if (slot < SerialSlotCount)
        m_ports[slot].Write(QByteArray(reinterpret_cast<const char *>(frame), static_cast<qsizetype>(length)));
}

bool SlotLinks::EthConnect(uint32_t device, const uint8_t *frame, uint32_t length)
{
    if (device >= MaxDevices)
        return false;
    return m_ethernet.EthConnect(Project.Components[device], SlotStates[EthSlot].FrameGap, frame, length);
}

std::optional<uint32_t> SlotLinks::EthReadReply(uint8_t *buffer, uint32_t capacity)
{
    return m_ethernet.EthReadReply(buffer, capacity);
}

void SlotLinks::EthDisconnect()
{
    m_ethernet.EthDisconnect();
}

void SlotLinks::ValuesChanged()
{
    m_dispatcher.Wake();
}

void SlotLinks::ValueGivenUp(uint32_t device, uint32_t value)
{
    // The redraw judges the value's alarms, whose state lives on the main thread.
    RunOnMainThread([generation = TransmissionGeneration(), device, value] {
        // Compared again when the call runs: a redraw posted in generation 4 is dropped once a
        // stop has made it 5.
        if (generation == TransmissionGeneration())
            RefreshValueDisplay(device, value, false);
    });
}

void SlotLinks::ProgressChanged(uint32_t position)
{
    // Stored before the request, so that the callback finds this position or a later one.
    m_progress.store(position, std::memory_order_release);
    m_progressPost.Request();
}

void SlotLinks::TestAlarm(uint32_t number)
{
    LogEvent(-1, 0, EventTestAlarm, number);
}

void SlotLinks::RecordDue(DateTimeValue time)
{
    m_dispatcher.RaiseRecordFlag(time);
}

void SlotLinks::ExportDue(DateTimeValue time, bool packet, bool html)
{
    m_dispatcher.RaiseExportFlags(time, packet, html);
}

void SlotLinks::AlarmSecond()
{
    // This is the alarm generation handed to StartTimer, which is separate from the connection's
    // generation.
    RequestAlarmCountdown(m_alarmGeneration);
}

void SlotLinks::FifteenSeconds()
{
    m_dispatcher.RaiseFifteenSecondFlag();
}

QDateTime SlotLinks::WallClock()
{
    return QDateTime::currentDateTime();
}

} // namespace zorva

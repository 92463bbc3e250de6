#include "comm/RunningTransmission.h"

#include "comm/MasterLog.h"
#include "comm/SerialSlots.h"
#include "platform/IniFile.h"

#include <QByteArray>
#include <QDebug>

#include <algorithm>
#include <exception>
#include <limits>

namespace zorva {

namespace {

std::atomic<uint32_t> Epoch{0};

QString ComSlotText(uint32_t slot, const char *outcome)
{
    return QStringLiteral("COM Slot %1: ").arg(slot + 1) + QString::fromUtf8(outcome);
}

int32_t FrameGapOf(uint32_t listIndex)
{
    return static_cast<int32_t>(std::min<uint32_t>(listIndex, std::numeric_limits<int32_t>::max() - 2) + 2);
}

} // namespace

uint32_t ConnectionEpoch()
{
    return Epoch.load(std::memory_order_acquire);
}

uint32_t BeginConnectionEpoch()
{
    return Epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
}

RunningTransmission::RunningTransmission(TerminalSink &terminal, TransmissionHooks hooks)
    : m_terminal(terminal)
    , m_hooks(std::move(hooks))
    , m_screenPost([this] {
        if (m_progressChanged.exchange(false, std::memory_order_acq_rel) && m_hooks.showProgress)
            m_hooks.showProgress(m_progress.load(std::memory_order_acquire));
        if (m_valuesJudged.exchange(false, std::memory_order_acq_rel) && m_hooks.drawValues)
            m_hooks.drawValues();
    })
{
}

RunningTransmission::~RunningTransmission()
{
    StopTimer();
    // No receive thread may wake the timer while the members go.
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot)
        CloseSerial(slot);
}

SlotEvent RunningTransmission::Report(uint32_t slot, SlotEvent::Kind kind, const QString &text)
{
    m_terminal.AddTerminalLine(slot, text);
    return SlotEvent{slot, kind, text};
}

RunningTransmission::StartResult RunningTransmission::Start(const QString &configPath)
{
    StopTimer();
    StartResult result;
    ResetSlotStates();
    // Set before a port opens: its receive thread arms the end-of-frame countdown with it.
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot)
        SlotStates[slot].FrameGap = FrameGapOf(Project.tim_com);
    SlotStates[EthSlot].FrameGap = FrameGapOf(Project.tim_eth);

    const IniFile config(configPath);
    uint32_t connected = 0;
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot) {
        const SlotRecord &record = Project.Slots[slot];
        if (record.active == 0)
            continue;
        if (OpenSerial(slot, SlotSerialSettings(record, config))) {
            SlotStates[slot].SlotConnected = true;
            ++connected;
            result.events.push_back(Report(slot, SlotEvent::Kind::Connected, ComSlotText(slot, "Połączono poprawnie")));
        } else {
            result.events.push_back(Report(slot, SlotEvent::Kind::ConnectError, ComSlotText(slot, "Błąd połączenia")));
        }
    }
    if (Project.ethslot1_active != 0) {
        LookUpAddresses();
        SlotStates[EthSlot].SlotConnected = true;
        ++connected;
        // Nothing goes over the network here: every request makes its own connection.
        result.events.push_back(
            Report(EthSlot, SlotEvent::Kind::Connected, QStringLiteral("ETH Slot: Połączono poprawnie")));
    }

    // Zeroed before the timer runs, which counts from its first tick.
    ClearStatistics();
    if (connected > 0) {
        result.requests = BuildRequestQueues();
        result.running = true;
        StartTimer();
    } else {
        ResetSlotStates();
        StopTimer();
    }
    return result;
}

std::vector<SlotEvent> RunningTransmission::Stop()
{
    std::vector<SlotEvent> events;
    // The timer's thread is joined before any port closes.
    StopTimer();
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot) {
        SlotState &state = SlotStates[slot];
        if (Project.Slots[slot].active == 0 || !state.SlotConnected)
            continue;
        const bool closed = CloseSerial(slot);
        state.SlotConnected = false;
        state.SlotBusy = false;
        events.push_back(closed ? Report(slot, SlotEvent::Kind::Disconnected, ComSlotText(slot, "Rozłączono poprawnie"))
                                : Report(slot, SlotEvent::Kind::DisconnectError, ComSlotText(slot, "Błąd rozłączenia")));
    }
    SlotState &eth = SlotStates[EthSlot];
    if (Project.ethslot1_active != 0 && eth.SlotConnected) {
        CloseEthernet();
        eth.SlotConnected = false;
        eth.SlotBusy = false;
        events.push_back(
            Report(EthSlot, SlotEvent::Kind::Disconnected, QStringLiteral("ETH Slot: Rozłączono poprawnie")));
    }
    ResetSlotStates();
    return events;
}

bool RunningTransmission::OpenSerial(uint32_t slot, const SerialSettings &settings)
{
    if (slot >= SerialSlotCount)
        return false;
    return m_ports[slot].Open(settings, [this, slot](const char *bytes, qsizetype count) {
        ComAfterReceive(slot, reinterpret_cast<const uint8_t *>(bytes), static_cast<uint32_t>(count));
        // The timer may be asleep to a later tick: the gap counts from the next one.
        m_timer.Wake();
    });
}

bool RunningTransmission::CloseSerial(uint32_t slot)
{
    return slot >= SerialSlotCount || m_ports[slot].Close();
}

void RunningTransmission::CloseEthernet()
{
    m_ethernet.EthDisconnect();
}

void RunningTransmission::StartTimer()
{
    StopTimer();
    m_progress.store(0, std::memory_order_release);
    BeginConnectionEpoch();
    m_polling.Begin(QDateTime::currentDateTime());
    m_timer.Start([this](const TransmissionTimer::Tick &tick) {
        // Nothing thrown may end the timer's thread, and so the program: the tick is logged and the
        // next one runs as usual.
        try {
            return m_polling.Tick(tick);
        } catch (const std::exception &error) {
            qCritical("A transmission tick failed: %s", error.what());
        } catch (...) {
            qCritical("A transmission tick failed");
        }
        return TransmissionTimer::EveryTick;
    });
}

void RunningTransmission::StopTimer()
{
    m_timer.Stop();
    m_progress.store(0, std::memory_order_release);
    BeginConnectionEpoch();
}

void RunningTransmission::AddTerminalLine(uint32_t slot, const QString &line)
{
    m_terminal.AddTerminalLine(slot, line);
}

void RunningTransmission::SendSerial(uint32_t slot, const uint8_t *frame, uint32_t length)
{
    if (slot >= SerialSlotCount)
        return;
    SerialPort &port = m_ports[slot];
    // Written here, at its tick. A port whose device went away (an adapter pulled out) is opened
    // again for the send; a frame that cannot be written (the open failed, the line refused it, its
    // output buffer is full) is dropped, said on the slot's page, and the reply timeout and the
    // communication alarm follow.
    const bool open = port.IsOpen() || OpenSerial(slot, SerialSettings(port.Settings()));
    if (open && port.Write(QByteArray(reinterpret_cast<const char *>(frame), static_cast<qsizetype>(length))))
        return;
    if (open)
        qCWarning(MasterLog, "slot %u: the line refused a frame of %u bytes", slot, length);
    else
        qCWarning(MasterLog, "slot %u: the port could not be opened again for a frame: %s", slot,
                  qUtf8Printable(port.ErrorText()));
    AddTerminalLine(slot, QStringLiteral("Błąd wysyłania ramki"));
}

void RunningTransmission::LookUpAddresses(HostLookup::Resolver resolver)
{
    m_addresses.assign(MaxDevices, std::nullopt);
    for (uint32_t d = 0; d < DevicesInUse(Project); ++d) {
        const ComponentRecord &device = Project.Components[d];
        if (device.Slot == static_cast<uint32_t>(EthSlot))
            m_addresses[d].emplace(WideBufferToString(device.IPAddress), resolver);
    }
}

bool RunningTransmission::EthConnect(uint32_t device, const uint8_t *frame, uint32_t length)
{
    if (device >= m_addresses.size() || !m_addresses[device])
        return false;
    // A name still being looked up, or one that does not resolve, fails like a refused connection.
    const std::optional<QHostAddress> address = m_addresses[device]->Result();
    if (!address || address->isNull())
        return false;
    return m_ethernet.EthConnect(*address, Project.Components[device], SlotStates[EthSlot].FrameGap, frame, length);
}

std::optional<uint32_t> RunningTransmission::EthReadReply(uint8_t *buffer, uint32_t capacity)
{
    return m_ethernet.EthReadReply(buffer, capacity);
}

void RunningTransmission::EthDisconnect()
{
    m_ethernet.EthDisconnect();
}

void RunningTransmission::ValuesChanged()
{
    if (m_hooks.valuesTaken)
        m_hooks.valuesTaken();
    RequestDrawing();
}

void RunningTransmission::ValueGivenUp(uint32_t device, uint32_t value)
{
    if (device >= MaxDevices || value >= MaxValues)
        return;
    // Judged and drawn as a reply's values are.
    ValueDirty[device][value].store(1, std::memory_order_release);
    ValuesChanged();
}

void RunningTransmission::RequestDrawing()
{
    m_valuesJudged.store(true, std::memory_order_release);
    m_screenPost.Request();
}

void RunningTransmission::ProgressChanged(uint32_t position)
{
    m_progress.store(position, std::memory_order_release);
    m_progressChanged.store(true, std::memory_order_release);
    m_screenPost.Request();
}

void RunningTransmission::TestAlarm(uint32_t number)
{
    if (m_hooks.testAlarm)
        m_hooks.testAlarm(number);
}

void RunningTransmission::RecordDue(DateTimeValue time)
{
    if (m_hooks.recordDue)
        m_hooks.recordDue(time);
}

void RunningTransmission::ExportDue(DateTimeValue time, bool packet, bool html)
{
    if (m_hooks.exportDue)
        m_hooks.exportDue(time, packet, html);
}

void RunningTransmission::AlarmSecond()
{
    if (!m_hooks.alarmSecond)
        return;
    m_hooks.alarmSecond();
    // A delay that ran out has its value drawn with the others.
    RequestDrawing();
}

void RunningTransmission::FifteenSeconds()
{
    if (m_hooks.fifteenSeconds)
        m_hooks.fifteenSeconds();
}

QDateTime RunningTransmission::WallClock()
{
    return QDateTime::currentDateTime();
}

} // namespace zorva

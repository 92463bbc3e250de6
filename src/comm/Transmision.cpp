/*
 * Holds the master's shared run-time tables and the two ends of a request: sending its frame and
 * judging its reply. SendRequest fills the slot's transmit buffer and charges the device;
 * ParseReply checks a frame against the open queue entry, stores the values, raises their marks
 * and asks the hooks for the next request. ComAfterReceive feeds a serial slot's receive buffer
 * from the port's thread. The row functions keep values, marks and counters with their device when
 * records move.
 */
#include "comm/Transmision.h"

#include "platform/Checksums.h"
#include "comm/ModbusFraming.h"
#include "comm/ValuePipeline.h"

namespace zorva {

SlotState SlotStates[SlotCount];
std::atomic<float> CurrentValues[MaxDevices][MaxValues];
std::atomic<uint8_t> ValueDirty[MaxDevices][MaxValues];
StatisticsTable Statistics;

namespace {

StoredReadingHook ReadingHook;

// Clearing, swapping and removing rows all loop over this list. A counter missing from it would
// stay behind when its device moves.
std::atomic<uint32_t> (*const StatisticRows[])[MaxDevices] = {
    &Statistics.Sent, &Statistics.Received, &Statistics.BadFrames, &Statistics.Timeouts, &Statistics.Correct};

template <typename T>
void SwapAtomics(std::atomic<T> &a, std::atomic<T> &b)
{
    // The pair is not exchanged as one step: a store to b between its load and its final store
    // would be lost. Rows may therefore be swapped only while the transmission is stopped.
    b.store(a.exchange(b.load(std::memory_order_relaxed), std::memory_order_relaxed), std::memory_order_relaxed);
}

void StoreValues(const RequestEntry &entry, const CheckedReply &reply, DateTimeValue now)
{
    const uint32_t d = entry.Device;
    const ComponentRecord &device = Project.Components[d];
    // The registers of the entry's values lie back to back, and the offset advances by two for
    // each register: counts of 2, 1 and 2 are read at offsets 0, 4 and 6.
    uint32_t offset = 0;
    for (uint32_t k = 0; k < entry.ValueCount; ++k) {
        const uint32_t v = entry.ValueIndex[k];
        // Stays NoValue for an exception reply, which thus replaces the old reading and is still
        // marked as a change.
        float value = NoValue;
        if (reply.Kind == ReplyKind::Data)
            value = ApplyValuePipeline(device, v, DecodeReading(device, v, reply.Registers + offset));
        CurrentValues[d][v].store(value, std::memory_order_relaxed);
        // An exception reply carries no reading for MIN/MAX.
        if (reply.Kind == ReplyKind::Data && ReadingHook)
            ReadingHook(d, v, value, now);
        ValueDirty[d][v].store(1, std::memory_order_release);
        offset += 2 * entry.RegisterCount[k];
    }
}

void ReportBadFrame(uint32_t slot, uint32_t device, PollingHooks &hooks)
{
    CountStatistic(Statistics.BadFrames, device);
    hooks.AddTerminalLine(slot, QStringLiteral("Błąd CRC"));
}

} // namespace

SlotPhase PhaseOf(uint32_t slot)
{
    if (slot >= SlotCount)
        return SlotPhase::Idle;
    const SlotState &state = SlotStates[slot];
    // The index test keeps OpenRequest inside the queue: with a Count of 3, index 3 is idle even
    // while SlotBusy is set.
    return state.SlotBusy && state.RequestIndex < RequestQueues[slot].Count ? SlotPhase::RequestOpen : SlotPhase::Idle;
}

const RequestEntry *OpenRequest(uint32_t slot)
{
    // A slot number out of range is idle too, so this test also guards both array accesses below.
    if (PhaseOf(slot) == SlotPhase::Idle)
        return nullptr;
    return &RequestQueues[slot].Entries[SlotStates[slot].RequestIndex];
}

void SetStoredReadingHook(StoredReadingHook hook)
{
    ReadingHook = std::move(hook);
}

void ResetSlotStates()
{
    // FrameGap, PolledDevice and the frame lengths are left as they are; ResetCommRuntime clears
    // those as well.
    for (SlotState &state : SlotStates) {
        state.SlotConnected = false;
        state.SlotBusy = false;
        state.RequestIndex = 0;
        state.RetryCount = 0;
        state.ReplyTimeoutCountdown = 0;
        state.Line.Clear();
        state.Rx.Clear();
    }
}

void ResetCommRuntime()
{
    for (RequestQueue &queue : RequestQueues)
        queue = RequestQueue{};
    ResetSlotStates();
    for (SlotState &state : SlotStates) {
        state.FrameGap = 0;
        state.FrameTicks = 0;
        state.PolledDevice = 0;
        state.TxLength = 0;
        state.FrameLength = 0;
    }
    for (uint32_t d = 0; d < MaxDevices; ++d)
        ClearDeviceRow(d);
}

void CountStatistic(std::atomic<uint32_t> (&row)[MaxDevices], uint32_t device)
{
    // An index past the table is ignored. Relaxed order is enough because no other data is
    // published through a count.
    if (device < MaxDevices)
        row[device].fetch_add(1, std::memory_order_relaxed);
}

void ClearStatistics()
{
    for (auto *row : StatisticRows)
        for (auto &count : *row)
            count.store(0, std::memory_order_relaxed);
}

void ClearDeviceRow(uint32_t d)
{
    if (d >= MaxDevices)
        return;
    for (uint32_t v = 0; v < MaxValues; ++v) {
        CurrentValues[d][v].store(NoValue, std::memory_order_relaxed);
        ValueDirty[d][v].store(0, std::memory_order_relaxed);
    }
    for (auto *row : StatisticRows)
        (*row)[d].store(0, std::memory_order_relaxed);
}

void SwapDeviceRows(uint32_t a, uint32_t b)
{
    if (a >= MaxDevices || b >= MaxDevices || a == b)
        return;
    for (uint32_t v = 0; v < MaxValues; ++v) {
        SwapAtomics(CurrentValues[a][v], CurrentValues[b][v]);
        SwapAtomics(ValueDirty[a][v], ValueDirty[b][v]);
    }
    for (auto *row : StatisticRows)
        SwapAtomics((*row)[a], (*row)[b]);
}

void RemoveDeviceRow(uint32_t device)
{
    if (device >= MaxDevices)
        return;
    // Swapping neighbours carries the removed row to the end while those above it move down.
    // Removing row 1 from A, B, C, D gives A, C, D, B, and B is then cleared.
    for (uint32_t d = device; d + 1 < MaxDevices; ++d)
        SwapDeviceRows(d, d + 1);
    ClearDeviceRow(MaxDevices - 1);
}

QString FrameEchoLine(QStringView direction, const uint8_t *bytes, uint32_t length)
{
    QString line;
    // Eight characters hold the bracketed length with its blanks and colon, and five hold each
    // byte, so two bytes after "TX" need 2 + 8 + 10 = 20.
    line.reserve(direction.size() + 8 + 5 * static_cast<qsizetype>(length));
    line += direction;
    line += QStringLiteral(" [%1]: ").arg(length % 1000, 3, 10, QLatin1Char('0'));
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t hex[2];
        WriteByteAsHex(hex, 0, bytes[i]);
        line += u"0x";
        line += QLatin1Char(static_cast<char>(hex[0]));
        line += QLatin1Char(static_cast<char>(hex[1]));
        line += u' ';
    }
    return line;
}

void SendRequest(const RequestEntry &entry, uint32_t slot, PollingHooks &hooks)
{
    if (slot >= SlotCount || entry.Device >= MaxDevices)
        return;
    // A protocol without framing ends here, before the slot's state or any counter has changed.
    const ModbusFraming *framing = FramingFor(Project.Components[entry.Device].Protocol);
    if (!framing)
        return;
    SlotState &state = SlotStates[slot];
    state.PolledDevice = entry.Device;
    state.TxLength = BuildRequestFrame(*framing, ReadRequestFor(entry), state.TxBuffer);
    state.FrameTicks = 0;
    // Counted before the hook runs, so a send that fails there is counted too.
    CountStatistic(Statistics.Sent, entry.Device);
    hooks.SendFrame(slot, entry.Device, state.TxBuffer, state.TxLength);
    if (EchoesTx(Project.trans_echo))
        hooks.AddTerminalLine(slot, FrameEchoLine(u"TX", state.TxBuffer, state.TxLength));
}

void ComAfterReceive(uint32_t slot, const uint8_t *bytes, uint32_t count)
{
    if (slot >= SerialSlotCount)
        return;
    SlotState &state = SlotStates[slot];
    // FrameGap is read on the port's thread here, which is why it has to be set before the port
    // opens.
    state.Rx.Append(bytes, count, state.FrameGap);
}

void ParseReply(const uint8_t *frame, uint16_t length, uint32_t slot, PollingHooks &hooks)
{
    if (slot >= SlotCount)
        return;
    // The polling sequence hands over only frames that meet an open request (JudgeFrame).
    const RequestEntry *entry = OpenRequest(slot);
    if (!entry)
        return;
    SlotState &state = SlotStates[slot];
    const uint32_t charged = state.PolledDevice;
    // Counted before the check, so Received includes the frames that turn out to be bad.
    CountStatistic(Statistics.Received, charged);
    // FrameTicks was zeroed at the send and a tick is 10 ms, so 12 ticks are shown as 120 ms.
    if (Project.trans_time)
        hooks.AddTerminalLine(slot, QStringLiteral("Czas transmisji (ramka): %1ms").arg(state.FrameTicks * 10));

    const ModbusFraming *framing = FramingFor(Project.Components[entry->Device].Protocol);
    if (!framing)
        return;
    uint8_t scratch[MaxUnitPduLength];
    const CheckedReply reply = CheckReply(*framing, ReadRequestFor(*entry), frame, length, scratch);
    // A bad frame leaves the timeout running and the request open, so a good reply can still be
    // accepted until it expires.
    if (reply.Kind == ReplyKind::Bad) {
        ReportBadFrame(slot, charged, hooks);
        return;
    }
    state.ReplyTimeoutCountdown = 0;
    StoreValues(*entry, reply, hooks.Now());
    // Called once for the whole entry, after its last value is stored, so the alarms are judged on
    // a complete reply.
    hooks.ValuesChanged();
    CountStatistic(Statistics.Correct, charged);
    // Must stay last: going on to the next request can change RequestIndex, to which the open
    // entry belongs, and a new send overwrites PolledDevice and TxBuffer.
    hooks.NextRequest(slot);
}

} // namespace zorva

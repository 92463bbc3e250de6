#include "comm/Polling.h"

#include "comm/MasterLog.h"

#include <algorithm>
#include <limits>

namespace zorva {

namespace {

constexpr uint32_t FifteenSeconds = 15;

bool IsDue(int secondOfDay, uint32_t period)
{
    return period != 0 && static_cast<uint32_t>(secondOfDay) % period == 0;
}

// Ticks from a time to just past the next wall-clock second, so that every second step comes
// shortly after its second has begun.
int32_t TicksToNextSecond(const QDateTime &time)
{
    const int32_t msLeft = 1000 - time.time().msec();
    return (msLeft + 9) / 10 + 1;
}

// A reply timeout of 0 would never run out and leave the slot busy for good.
int32_t TimeoutTicks(uint32_t device)
{
    if (device >= MaxDevices)
        return 1;
    const uint32_t timeout = Project.Components[device].Timeout;
    return static_cast<int32_t>(std::clamp<uint32_t>(timeout, 1, std::numeric_limits<int32_t>::max()));
}

uint8_t UnitOf(uint32_t device)
{
    return static_cast<uint8_t>(Project.Components[device].Address & 0xFF);
}

} // namespace

PollingSequence::PollingSequence(PollingServices &services)
    : m_services(services)
{
}

void PollingSequence::Begin(const QDateTime &start)
{
    m_secondDivider = TicksToNextSecond(start);
    m_fifteenSecondCountdown = FifteenSeconds;
    m_firstPollStarted = false;
    m_lastSecond = start.toSecsSinceEpoch();
    m_currentSlot = 0;
    m_sequenceTicks = 0;
    m_progress = 0;
    // What a line owed is counted in this connection's ticks.
    m_ticks = 0;
    for (SlotState &state : SlotStates)
        state.Line.Clear();
}

void PollingSequence::TransZylTimerTimer(int64_t periods)
{
    const auto elapsed = static_cast<uint32_t>(std::clamp<int64_t>(periods, 1, TicksPerSecond));
    // The transmission times count calls: a call that held a long Ethernet connect counts once.
    if (Project.trans_time) {
        for (SlotState &state : SlotStates)
            ++state.FrameTicks;
        ++m_sequenceTicks;
    }
    ++m_ticks;
    m_secondDivider -= static_cast<int32_t>(elapsed);
    if (m_secondDivider <= 0)
        OneSecondStep();
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        if (!SlotStates[slot].SlotConnected)
            continue;
        if (!FrameStep(slot))
            return;
        ReplyTimeoutStep(slot);
    }
}

TransmissionTimer::Next PollingSequence::Tick(const TransmissionTimer::Tick &tick)
{
    // The overrun of the call before belongs to the first tick after it.
    const int64_t idle = tick.due ? tick.ticks - 1 : tick.ticks;
    const int64_t ownPeriods = !tick.due ? 0 : idle > 0 ? 1 : tick.periods;
    if (idle > 0)
        SkipIdleTicks(idle, tick.periods - ownPeriods);
    if (tick.due)
        TransZylTimerTimer(ownPeriods);
    return NextWork();
}

void PollingSequence::SkipIdleTicks(int64_t ticks, int64_t periods)
{
    constexpr int64_t Most = std::numeric_limits<int32_t>::max();
    const auto count = static_cast<int32_t>(std::clamp<int64_t>(ticks, 0, Most));
    const auto elapsed = static_cast<int32_t>(std::clamp<int64_t>(periods, 0, Most));
    if (Project.trans_time) {
        for (SlotState &state : SlotStates)
            state.FrameTicks += static_cast<uint32_t>(count);
        m_sequenceTicks += static_cast<uint32_t>(count);
    }
    // Never to the end: the step of that tick is the timer's next call.
    m_secondDivider = std::max(m_secondDivider - elapsed, 1);
    m_ticks += count;
    for (SlotState &state : SlotStates) {
        if (!state.SlotConnected)
            continue;
        state.Rx.SkipTicks(count);
        if (state.ReplyTimeoutCountdown > 0)
            state.ReplyTimeoutCountdown = std::max(state.ReplyTimeoutCountdown - count, 1);
    }
}

TransmissionTimer::Next PollingSequence::NextWork()
{
    int64_t ticks = TicksPerSecond + 1;
    for (SlotState &state : SlotStates) {
        if (!state.SlotConnected)
            continue;
        if (const int32_t left = state.Rx.TicksLeft(); left > 0)
            ticks = std::min<int64_t>(ticks, left);
        if (state.ReplyTimeoutCountdown > 0)
            ticks = std::min<int64_t>(ticks, state.ReplyTimeoutCountdown);
    }
    return {ticks, std::max(m_secondDivider, 1)};
}

void PollingSequence::OneSecondStep()
{
    const QDateTime now = m_services.WallClock();
    const qint64 nowSecond = now.toSecsSinceEpoch();
    m_secondDivider = TicksToNextSecond(now);
    // Every second since the last one handled gets its duties, also one a late tick skipped over;
    // a clock set back or far ahead only gets the current second.
    qint64 first = m_lastSecond + 1;
    if (nowSecond < m_lastSecond || nowSecond - m_lastSecond > MaxSecondsWalked)
        first = nowSecond;
    bool pollStarted = false;
    for (qint64 second = first; second <= nowSecond; ++second)
        RunSecond(second == nowSecond ? now : QDateTime::fromSecsSinceEpoch(second), pollStarted);
    m_lastSecond = nowSecond;
}

void PollingSequence::RunSecond(const QDateTime &time, bool &pollStarted)
{
    const int s = time.time().msecsSinceStartOfDay() / 1000;
    for (uint32_t n = 1; n <= static_cast<uint32_t>(TestAlarmCount); ++n) {
        const uint32_t alarmTime = Project.AlarmTest[n - 1];
        if (alarmTime != 0 && alarmTime == static_cast<uint32_t>(s))
            m_services.TestAlarm(n);
    }
    const DateTimeValue stamp = ToDateTimeValue(time);
    if (m_firstPollStarted && IsDue(s, Project.BufforTime))
        m_services.RecordDue(stamp);
    const bool exportSecond = m_firstPollStarted && IsDue(s, Project.ftp_time);
    const bool packet = exportSecond && Project.ftp_active != 0;
    const bool html = exportSecond && Project.html_active != 0;
    if (packet || html)
        m_services.ExportDue(stamp, packet, html);
    if (IsDue(s, Project.PoolingTime)) {
        // Seconds walked together make one polling period, not several.
        if (!pollStarted)
            StartTransmissionSequence();
        pollStarted = true;
        m_firstPollStarted = true;
    }
    m_services.AlarmSecond();
    if (--m_fifteenSecondCountdown == 0) {
        m_services.FifteenSeconds();
        m_fifteenSecondCountdown = FifteenSeconds;
    }
}

bool PollingSequence::FrameStep(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    const std::optional<uint32_t> collected = state.Rx.CountDownEndOfFrame(state.FrameBuffer);
    if (!collected)
        return true;
    if (slot == EthSlot) {
        const std::optional<uint32_t> read = m_services.EthReadReply(state.FrameBuffer, FrameBufferSize);
        if (!read)
            return false;
        state.FrameLength = std::min(*read, FrameBufferSize);
    } else {
        state.FrameLength = *collected;
    }
    if (EchoesRx(Project.trans_echo))
        AddTerminalLine(slot, FrameEchoLine(u"RX", state.FrameBuffer, state.FrameLength));
    const TakenFrame taken = JudgeFrame(slot);
    switch (taken.Fate) {
    case FrameFate::Parse:
        ParseReply(state.FrameBuffer, static_cast<uint16_t>(state.FrameLength), slot, *this);
        break;
    case FrameFate::Late:
        qCInfo(MasterLog, "slot %u: a late reply of unit %u dropped, %u of its sends still unanswered", slot,
               unsigned{taken.Unit}, state.Line.Outstanding(taken.Unit));
        break;
    case FrameFate::Stray:
        qCInfo(MasterLog, "slot %u: %u bytes that answer no request dropped", slot, state.FrameLength);
        break;
    }
    return true;
}

TakenFrame PollingSequence::JudgeFrame(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    const RequestEntry *open = OpenRequest(slot);
    // A TCP reply comes on the request's own connection: nothing on it can be late.
    if (slot == EthSlot)
        return {open ? FrameFate::Parse : FrameFate::Stray, 0};
    return state.Line.Take(open, state.FrameBuffer, state.FrameLength, m_ticks);
}

void PollingSequence::ReplyTimeoutStep(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    if (state.ReplyTimeoutCountdown <= 0 || --state.ReplyTimeoutCountdown > 0)
        return;
    state.ReplyTimeoutCountdown = 0;
    state.Rx.ArmEndOfFrame(0);
    AddTerminalLine(slot, QStringLiteral("Timeout"));
    if (slot == EthSlot)
        m_services.EthDisconnect();
    if (Project.trans_time)
        AddTerminalLine(slot, QStringLiteral("Czas transmisji (ramka): %1ms").arg(state.FrameTicks * 10));
    CountStatistic(Statistics.Timeouts, state.PolledDevice);
    RequestTimeout(slot);
}

void PollingSequence::StartTransmissionSequence()
{
    const int slot = FirstActiveSlot();
    if (slot < 0)
        return;
    // Only the first slot holds a cycle back: a later slot still on its list from an earlier
    // cycle is passed over when this one reaches it, so one dead device stalls only its own slot.
    if (PhaseOf(static_cast<uint32_t>(slot)) == SlotPhase::RequestOpen) {
        AddTerminalLine(static_cast<uint32_t>(slot), QStringLiteral("Przepelnienie nadawania"));
        return;
    }
    m_sequenceTicks = 0;
    StartSlotSequence(static_cast<uint32_t>(slot));
}

int PollingSequence::FirstActiveSlot()
{
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        if (SlotStates[slot].SlotConnected) {
            m_currentSlot = slot;
            return static_cast<int>(slot);
        }
    }
    m_currentSlot = 0;
    return -1;
}

int PollingSequence::NextActiveSlot()
{
    for (uint32_t slot = m_currentSlot + 1; slot < SlotCount; ++slot) {
        if (SlotStates[slot].SlotConnected) {
            m_currentSlot = slot;
            return static_cast<int>(slot);
        }
    }
    m_currentSlot = 0;
    return -1;
}

void PollingSequence::StartSlotSequence(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    SlotState &state = SlotStates[slot];
    if (PhaseOf(slot) == SlotPhase::RequestOpen) {
        // Its list from an earlier cycle is still running: no second request is opened on it.
        AddTerminalLine(slot, QStringLiteral("Przepelnienie nadawania"));
        ContinueCycle(slot);
        return;
    }
    state.RequestIndex = 0;
    state.RetryCount = 0;
    if (RequestQueues[slot].Count == 0) {
        EndOfSlotList(slot);
        return;
    }
    state.SlotBusy = true;
    OpenCurrentRequest(slot);
}

void PollingSequence::NextRequest(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    SlotState &state = SlotStates[slot];
    state.RetryCount = 0;
    ++state.RequestIndex;
    OpenCurrentRequest(slot);
}

void PollingSequence::EndOfSlotList(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    state.RequestIndex = 0;
    state.SlotBusy = false;
    ContinueCycle(slot);
}

void PollingSequence::ContinueCycle(uint32_t slot)
{
    const int next = NextActiveSlot();
    if (next >= 0) {
        StartSlotSequence(static_cast<uint32_t>(next));
        return;
    }
    m_progress = 0;
    m_services.ProgressChanged(0);
    if (Project.trans_time)
        AddTerminalLine(slot, QStringLiteral("Czas transmisji (sekwencja): %1ms").arg(m_sequenceTicks * 10));
}

void PollingSequence::RequestTimeout(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    const RequestEntry *open = OpenRequest(slot);
    if (!open)
        return;
    SlotState &state = SlotStates[slot];
    ++state.RetryCount;
    const RequestEntry &entry = *open;
    const uint32_t d = entry.Device;
    if (d >= MaxDevices) {
        NextRequest(slot);
        return;
    }
    if (state.RetryCount <= Project.Components[d].Repeat) {
        SendCurrentRequest(slot);
        return;
    }
    MissValues(entry);
    NextRequest(slot);
}

void PollingSequence::MissValues(const RequestEntry &entry)
{
    const uint32_t d = entry.Device;
    // The values become missing and their communication alarms may start.
    for (uint32_t k = 0; k < std::min<uint32_t>(entry.ValueCount, MaxValues); ++k) {
        const uint32_t v = entry.ValueIndex[k];
        if (v >= MaxValues)
            continue;
        CurrentValues[d][v].store(NoValue, std::memory_order_release);
        m_services.ValueGivenUp(d, v);
    }
}

void PollingSequence::OpenCurrentRequest(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    const RequestQueue &queue = RequestQueues[slot];
    for (; state.RequestIndex < queue.Count; ++state.RequestIndex) {
        const RequestEntry &entry = queue.Entries[state.RequestIndex];
        // A device whose address still has replies on their way would meet them with this
        // request on the line: it is passed over in this cycle, and the list goes on.
        const bool held = slot < SerialSlotCount && entry.Device < MaxDevices
                          && state.Line.Held(UnitOf(entry.Device), m_ticks);
        if (!held) {
            SendCurrentRequest(slot);
            m_services.ProgressChanged(++m_progress);
            return;
        }
        MissValues(entry);
        m_services.ProgressChanged(++m_progress);
    }
    EndOfSlotList(slot);
}

void PollingSequence::SendCurrentRequest(uint32_t slot)
{
    SlotState &state = SlotStates[slot];
    const RequestEntry &entry = RequestQueues[slot].Entries[state.RequestIndex];
    SendRequest(entry, slot, *this);
    state.ReplyTimeoutCountdown = TimeoutTicks(entry.Device);
}

void PollingSequence::AddTerminalLine(uint32_t slot, const QString &line)
{
    m_services.AddTerminalLine(slot, line);
}

void PollingSequence::SendFrame(uint32_t slot, uint32_t device, const uint8_t *frame, uint32_t length)
{
    SlotState &state = SlotStates[slot];
    // Bytes from before this request (a late reply, line noise) cannot join its reply.
    state.Rx.Clear();
    if (slot != EthSlot) {
        if (device < MaxDevices)
            state.Line.Sent(UnitOf(device), m_ticks, LineState::BoundTimeouts * TimeoutTicks(device),
                            state.RetryCount == 0);
        m_services.SendSerial(slot, frame, length);
        return;
    }
    // The reply is read once, one gap after the frame went out.
    if (m_services.EthConnect(device, frame, length))
        state.Rx.ArmEndOfFrame(state.FrameGap);
}

void PollingSequence::ValuesChanged()
{
    m_services.ValuesChanged();
}

DateTimeValue PollingSequence::Now()
{
    return ToDateTimeValue(m_services.WallClock());
}

} // namespace zorva

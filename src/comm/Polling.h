#pragma once

// The polling sequence and the transmission timer's tick: once per wall-clock second the clock
// duties (test alarms, recording and export flags, the start of a polling cycle, the alarm
// countdown, the 15-second flag), and every tick the end-of-frame and reply-timeout countdowns of
// the connected slots, which hand replies to the parser and retry or give up requests.
//
// Runs on the transmission timer's thread. It touches only the comm state (SlotStates,
// RequestQueues, CurrentValues, Statistics) and asks everything else of PollingServices, so that
// tests drive it with fake services and a fake clock.

#include "comm/Transmision.h"
#include "platform/TransmissionTimer.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorva {

class PollingServices : public TerminalSink {
public:
    // A COM slot's frame goes to its port; failures are dropped.
    virtual void SendSerial(uint32_t slot, const uint8_t *frame, uint32_t length) = 0;
    // A new TCP connection to the device with the frame written on it; false when that failed.
    virtual bool EthConnect(uint32_t device, const uint8_t *frame, uint32_t length) = 0;
    // What has arrived on the Ethernet connection, at most `capacity` bytes; nothing when the read
    // itself failed.
    virtual std::optional<uint32_t> EthReadReply(uint8_t *buffer, uint32_t capacity) = 0;
    // Closes the Ethernet connection and drops its unread input, ignoring every failure.
    virtual void EthDisconnect() = 0;

    // ValueDirty marks have been set.
    virtual void ValuesChanged() = 0;
    // A given-up request has made the value NoValue; it is to be redrawn with its alarms judged.
    virtual void ValueGivenUp(uint32_t device, uint32_t value) = 0;
    // The position of the polling progress bar (its maximum is the number of requests).
    virtual void ProgressChanged(uint32_t position) = 0;

    // The one-second duties.
    virtual void TestAlarm(uint32_t number) = 0;
    virtual void RecordDue(DateTimeValue time) = 0;
    virtual void ExportDue(DateTimeValue time, bool packet, bool html) = 0;
    virtual void AlarmSecond() = 0;
    virtual void FifteenSeconds() = 0;

    // The local date and time.
    virtual QDateTime WallClock() = 0;
};

class PollingSequence final : public PollingHooks {
public:
    static constexpr int32_t TicksPerSecond = 100;
    // A longer gap between two second steps is a change of the clock, not late ticks: only the
    // current second is handled then.
    static constexpr int64_t MaxSecondsWalked = 60;

    explicit PollingSequence(PollingServices &services);

    // The start of a connection, before the first tick: the first second step falls one second
    // after `start`, and the seconds are walked from the one after it.
    void Begin(const QDateTime &start);

    // One call of the 10 ms timer; `periods` is the number of 10 ms periods since the last call.
    void TransZylTimerTimer(int64_t periods = 1);
    // A call of the timer that sleeps through idle ticks: counts the idle ticks it stands for at
    // once, runs the tick with work when one is due, and says when the next one with work comes.
    // Every tick with work thus runs as it would had each tick been called.
    TransmissionTimer::Next Tick(const TransmissionTimer::Tick &tick);
    // Ticks in which nothing is due, counted at once: as many calls of TransZylTimerTimer that
    // find no countdown run out and no second begun; `periods` 10 ms periods in all.
    void SkipIdleTicks(int64_t ticks, int64_t periods);
    // When the next tick with work is due: the nearest end of a connected slot's end-of-frame or
    // reply-timeout countdown (in ticks) and the next second step (in periods). Takes the bytes
    // received since the last tick into their slot's countdown.
    TransmissionTimer::Next NextWork();

    void StartTransmissionSequence();
    int FirstActiveSlot();
    int NextActiveSlot();
    void StartSlotSequence(uint32_t slot);
    void NextRequest(uint32_t slot) override;
    void RequestTimeout(uint32_t slot);

    uint32_t CurrentSlot() const { return m_currentSlot; }
    uint32_t Progress() const { return m_progress; }
    bool FirstPollStarted() const { return m_firstPollStarted; }

    // PollingHooks: what the request sender and the reply parser ask for.
    void AddTerminalLine(uint32_t slot, const QString &line) override;
    void SendFrame(uint32_t slot, uint32_t device, const uint8_t *frame, uint32_t length) override;
    void ValuesChanged() override;
    DateTimeValue Now() override;

private:
    void OneSecondStep();
    void RunSecond(const QDateTime &time, bool &pollStarted);
    // False when the Ethernet read failed, which ends the tick.
    bool FrameStep(uint32_t slot);
    // Whether the slot's frame is parsed, and what it answers on a serial line.
    TakenFrame JudgeFrame(uint32_t slot);
    void ReplyTimeoutStep(uint32_t slot);
    // Sends the request at RequestIndex, or passes it over when its address is held, and so on
    // down the list until one is sent or the list has ended.
    void OpenCurrentRequest(uint32_t slot);
    void SendCurrentRequest(uint32_t slot);
    // The values of a request given up or passed over: missing, redrawn with their alarms judged.
    void MissValues(const RequestEntry &entry);
    void EndOfSlotList(uint32_t slot);
    // On to the next connected slot after `slot`, or the cycle's end.
    void ContinueCycle(uint32_t slot);

    PollingServices &m_services;
    int32_t m_secondDivider = TicksPerSecond;   // SecondDivider
    uint32_t m_fifteenSecondCountdown = 15;     // FifteenSecondCountdown
    bool m_firstPollStarted = false;            // FirstPollStarted
    qint64 m_lastSecond = 0;                    // the last wall-clock second handled, since the epoch
    uint32_t m_currentSlot = 0;                 // CurrentSlot
    uint32_t m_sequenceTicks = 0;               // SequenceTicks
    uint32_t m_progress = 0;                    // TransPB's position
    int64_t m_ticks = 0;                        // ticks since Begin, idle ones included
};

} // namespace zorva

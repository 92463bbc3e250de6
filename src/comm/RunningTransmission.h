#pragma once

// The running transmission: the five serial ports, the Ethernet slot's client, the 10 ms timer and
// the polling sequence it drives; its start (reset, open the active slots, start the timer) and its
// stop. What the frame must learn of it leaves through the hooks it is given: the timer's thread
// touches no widget, and nothing a connection posted acts after the next start or stop (the
// connection epoch). The values' alarms are judged on the timer's thread as the values are taken,
// in order with the one-second duties that count the alarm delays down; the main thread wakes for
// the screen at display rate only (at most every PacedCall::DisplayInterval, showing the latest
// progress and drawing the values judged since the last time).

#include "comm/EthernetSlot.h"
#include "comm/Polling.h"
#include "platform/HostLookup.h"
#include "platform/MainThread.h"
#include "platform/SerialPort.h"
#include "platform/TransmissionTimer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zorva {

// The connection whose posted work may still act. A start and a stop of the timer each begin a
// new one, and so does a reset of the alarm states; work posted with an older epoch does nothing.
uint32_t ConnectionEpoch();
uint32_t BeginConnectionEpoch();

// What the frame installs. Each may be empty.
struct TransmissionHooks {
    // Timer thread, at once: ValueDirty marks have been set (a reply's values, or the missing ones
    // of a given-up request); the values are to be judged.
    std::function<void()> valuesTaken;
    // Main thread, at display rate, after values were taken or a second counted down: draw what
    // has been judged since the last time.
    std::function<void()> drawValues;
    // Main thread: the polling progress bar's latest position, at display rate.
    std::function<void(uint32_t position)> showProgress;
    // Timer thread, the one-second duties.
    std::function<void(uint32_t number)> testAlarm;
    std::function<void(DateTimeValue time)> recordDue;
    std::function<void(DateTimeValue time, bool packet, bool html)> exportDue;
    std::function<void()> alarmSecond;
    std::function<void()> fifteenSeconds;
};

// What a start or a stop did to one slot, for the frame to report (terminal line, event log,
// program-event file, database). The terminal line has already been written.
struct SlotEvent {
    enum class Kind { Connected, ConnectError, Disconnected, DisconnectError };
    uint32_t slot = 0; // 0..4 COM slots, EthSlot
    Kind kind = Kind::Connected;
    QString text;      // "COM Slot 1: Połączono poprawnie", ...
};

class RunningTransmission final : public PollingServices {
public:
    RunningTransmission(TerminalSink &terminal, TransmissionHooks hooks);
    ~RunningTransmission() override;
    RunningTransmission(const RunningTransmission &) = delete;
    RunningTransmission &operator=(const RunningTransmission &) = delete;

    struct StartResult {
        std::vector<SlotEvent> events;
        bool running = false;   // at least one slot connected: the timer runs
        uint32_t requests = 0;  // the request count of the queues, the progress bar's maximum
    };
    // Main thread. Resets every slot's state, opens the active slots of the project (serial ports by
    // the "Ports" section of configPath), starts the lookups of the Ethernet devices' names, and
    // when any slot is connected builds the request queues, zeroes the statistics and starts the
    // timer.
    StartResult Start(const QString &configPath);
    // Main thread. Joins the timer's thread, then closes every connected slot.
    std::vector<SlotEvent> Stop();

    // The parts of a start and a stop, main thread, timer stopped. Received bytes go to
    // ComAfterReceive of the slot.
    bool OpenSerial(uint32_t slot, const SerialSettings &settings);
    // False when the port's device had gone away and could not be closed in order.
    bool CloseSerial(uint32_t slot);
    void CloseEthernet();
    // Starts a new connection's timer.
    void StartTimer();
    // Starts the lookup of every Ethernet device's address (a numeric one is known at once); the
    // timer's connects use what is known when they run. Main thread, timer stopped.
    void LookUpAddresses(HostLookup::Resolver resolver = {});
    // Joins the timer's thread. Once it returns no tick runs and nothing the connection posted acts.
    void StopTimer();
    bool TimerRunning() const { return m_timer.IsRunning(); }

    PollingSequence &Polling() { return m_polling; }

    // PollingServices, on the timer's thread.
    void AddTerminalLine(uint32_t slot, const QString &line) override;
    void SendSerial(uint32_t slot, const uint8_t *frame, uint32_t length) override;
    bool EthConnect(uint32_t device, const uint8_t *frame, uint32_t length) override;
    std::optional<uint32_t> EthReadReply(uint8_t *buffer, uint32_t capacity) override;
    void EthDisconnect() override;
    void ValuesChanged() override;
    void ValueGivenUp(uint32_t device, uint32_t value) override;
    void ProgressChanged(uint32_t position) override;
    void TestAlarm(uint32_t number) override;
    void RecordDue(DateTimeValue time) override;
    void ExportDue(DateTimeValue time, bool packet, bool html) override;
    void AlarmSecond() override;
    void FifteenSeconds() override;
    QDateTime WallClock() override;

private:
    void RequestDrawing();
    SlotEvent Report(uint32_t slot, SlotEvent::Kind kind, const QString &text);

    TerminalSink &m_terminal;
    const TransmissionHooks m_hooks;
    SerialPort m_ports[SerialSlotCount];
    // The Ethernet devices' addresses, looked up when the transmission starts.
    std::vector<std::optional<HostLookup>> m_addresses;
    EthernetSlot m_ethernet;
    PollingSequence m_polling{*this};
    std::atomic<uint32_t> m_progress{0};
    std::atomic<bool> m_progressChanged{false};
    std::atomic<bool> m_valuesJudged{false};
    // The progress and the drawing of the judged values, at display rate.
    PacedCall m_screenPost;
    // Last, so that it is the first to go: no tick outlives the members it uses.
    TransmissionTimer m_timer;
};

} // namespace zorva

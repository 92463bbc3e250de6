#pragma once

// What a running transmission holds: the five serial ports, the Ethernet slot's client, the 10 ms
// timer and the polling sequence it drives, and the hand-offs from the timer's thread to the main
// thread. The timer's thread touches no widget: terminal lines go to the terminal sink, progress
// and the redraw of given-up values are posted, and a posted redraw of a finished connection does
// nothing.

#include "comm/EthernetSlot.h"
#include "comm/Polling.h"
#include "platform/SerialPort.h"
#include "platform/TransmissionTimer.h"
#include "project/MainThread.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace zorva {

class MainDispatcher;

class SlotLinks final : public PollingServices {
public:
    // Runs on the main thread with the progress bar's new position.
    using ProgressDisplay = std::function<void(uint32_t position)>;

    SlotLinks(MainDispatcher &dispatcher, TerminalSink &terminal, ProgressDisplay showProgress);
    ~SlotLinks() override;
    SlotLinks(const SlotLinks &) = delete;
    SlotLinks &operator=(const SlotLinks &) = delete;

    // Main thread, timer stopped. Received bytes go to ComAfterReceive of the slot.
    bool OpenSerial(uint32_t slot, const SerialSettings &settings);
    void CloseSerial(uint32_t slot);
    void CloseEthernet();

    // Starts a new connection's timer; every alarm countdown it asks for carries alarmGeneration.
    void StartTimer(uint32_t alarmGeneration);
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
    MainDispatcher &m_dispatcher;
    TerminalSink &m_terminal;
    const ProgressDisplay m_showProgress;
    SerialPort m_ports[SerialSlotCount];
    EthernetSlot m_ethernet;
    PollingSequence m_polling{*this};
    uint32_t m_alarmGeneration = 0;
    std::atomic<uint32_t> m_progress{0};
    CoalescedCall m_progressPost;
    // Last, so that it is the first to go: no tick outlives the members it uses.
    TransmissionTimer m_timer;
};

// The connection whose posted work may still act; a start and a stop each begin a new one.
uint32_t TransmissionGeneration();

} // namespace zorva

#pragma once

// The Modbus master's run-time state and its send and receive steps: the per-slot state of the
// polling sequence, the current-value table with its changed flags, the communication
// statistics, the request sender, the serial receive hand-off and the reply parser.
//
// The seam to the polling sequence (comm/Polling.h, which owns the timer's tick):
// - PollingSequence implements PollingHooks and passes it to SendRequest and ParseReply, which
//   call back on the transmission timer's thread: AddTerminalLine for every terminal line,
//   SendFrame to put the frame of the slot's TxBuffer on the wire (it also counts the send in the
//   slot's LineState), ValuesChanged after a reply has stored values and set their ValueDirty
//   marks, then NextRequest when that reply ended the current request, Now for the time stamp
//   handed with each stored reading to the StoredReadingHook (MIN/MAX).
// - The transmission start sets SlotConnected and FrameGap before the timer runs. The polling
//   sequence sets SlotBusy, RequestIndex and RetryCount (StartSlotSequence, NextRequest,
//   RequestTimeout) and arms ReplyTimeoutCountdown after each SendRequest; SendRequest sets
//   PolledDevice, TxBuffer, TxLength and zeroes FrameTicks, which the tick counts while trans_time
//   is on. The parser disarms ReplyTimeoutCountdown on an accepted reply.
// - A slot's phase (SlotPhase) follows from SlotBusy alone: idle, or one request open. A request
//   never waits to be sent: one whose address its LineState holds is passed over at once.
// - The serial port threads call ComAfterReceive, which appends to Rx. Each tick the timer calls
//   Rx.CountDownEndOfFrame(FrameBuffer); when it yields a length (for the ETH slot after also
//   reading the socket into FrameBuffer), it echoes the RX line (FrameEchoLine), and the polling
//   sequence alone decides whether the frame is parsed (ParseReply) or dropped. The reply timeout
//   disarms the countdown with Rx.ArmEndOfFrame(0) and charges Statistics.Timeouts to the slot's
//   PolledDevice.

#include "comm/LineState.h"
#include "comm/ReceiveBuffer.h"
#include "comm/RequestQueue.h"
#include "platform/DateTimeValue.h"
#include "record/Myproject.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <functional>

namespace zorva {

// Where terminal lines go: the slot's page of the terminal window, which adds the time stamp.
class TerminalSink {
public:
    virtual ~TerminalSink() = default;
    virtual void AddTerminalLine(uint32_t slot, const QString &line) = 0;
};

class PollingHooks : public TerminalSink {
public:
    // Sends the frame of the slot's TxBuffer: a COM slot opens its port when it is not open and
    // writes; the ETH slot connects to the device and writes. Failures are dropped: the request
    // then ends in its reply timeout.
    virtual void SendFrame(uint32_t slot, uint32_t device, const uint8_t *frame, uint32_t length) = 0;
    // ValueDirty marks have been set: the values' alarms are judged, on this thread, and they are
    // drawn in the main thread's next display-rate pass.
    virtual void ValuesChanged() = 0;
    // The slot's current request has been answered; go on with the next one.
    virtual void NextRequest(uint32_t slot) = 0;
    virtual DateTimeValue Now() = 0;
};

inline constexpr uint32_t TxBufferSize = 64;
inline constexpr uint32_t FrameBufferSize = ReceiveBuffer::Capacity;

// The run-time state of one slot. Everything but Rx is used on the transmission timer's thread
// only (and by the start and stop while the timer is not running).
struct SlotState {
    // Polling sequence.
    bool SlotConnected = false;
    bool SlotBusy = false;            // working through its request queue: a request is open
    uint32_t RequestIndex = 0;        // the current entry of RequestQueues[slot]
    uint32_t RetryCount = 0;
    int32_t ReplyTimeoutCountdown = 0; // ticks; 0 = not armed
    int32_t FrameGap = 0;             // end-of-frame gap in ticks; set before the port opens
    uint32_t FrameTicks = 0;          // calls since the last send, counted while trans_time is on
    LineState Line;                   // a serial line's unanswered sends per address

    // Set by SendRequest.
    uint32_t PolledDevice = 0;        // device of the slot's last request; its counters are charged
    uint8_t TxBuffer[TxBufferSize] = {};
    uint32_t TxLength = 0;            // the frame's length (the ETH slot's EthRequestLength)

    // Receiving.
    ReceiveBuffer Rx;
    uint8_t FrameBuffer[FrameBufferSize] = {};
    uint32_t FrameLength = 0;
};

// 0..4 "COM Slot 1" to "COM Slot 5", 5 "ETH Slot".
extern SlotState SlotStates[SlotCount];

// Written by the timer thread, read by the main thread: each element is atomic, and a value is
// stored once, after its whole pipeline. ParseReply stores the value before it raises ValueDirty
// (release), so a reader that takes the flag (acquire) sees the value it announces.
extern std::atomic<float> CurrentValues[MaxDevices][MaxValues];
extern std::atomic<uint8_t> ValueDirty[MaxDevices][MaxValues];

struct StatisticsTable {
    std::atomic<uint32_t> Sent[MaxDevices];      // requests sent, retries included
    std::atomic<uint32_t> Received[MaxDevices];  // frames handed to ParseReply
    std::atomic<uint32_t> BadFrames[MaxDevices]; // frames that were no answer to the request
    std::atomic<uint32_t> Timeouts[MaxDevices];
    std::atomic<uint32_t> Correct[MaxDevices];   // frames that answered the request
};
extern StatisticsTable Statistics;

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint8_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Called on the transmission timer's thread for every reading a reply stores (not for an
// exception reply). Installed once by the frame before any transmission starts.
using StoredReadingHook = std::function<void(uint32_t device, uint32_t value, float reading, DateTimeValue time)>;
void SetStoredReadingHook(StoredReadingHook hook);

enum class SlotPhase {
    Idle,        // not working through its queue
    RequestOpen, // the request at RequestIndex is sent and neither answered nor given up
};
SlotPhase PhaseOf(uint32_t slot);

// The slot's open request, or nullptr when it is idle.
const RequestEntry *OpenRequest(uint32_t slot);

// The polling state of every slot as after a stop: not connected, idle, empty receive buffer.
void ResetSlotStates();
// Every run-time table of the master as before any transmission: empty queues, idle slots with
// empty buffers, no reading (NoValue), no change mark, no count. Transmission stopped.
void ResetCommRuntime();

void CountStatistic(std::atomic<uint32_t> (&row)[MaxDevices], uint32_t device);
void ClearStatistics();

// Keep the device-indexed tables with their devices when device records move (transmission
// stopped): exchange two rows, or remove one, moving the rows above it down and leaving the last
// row without a reading, unflagged and uncounted.
void SwapDeviceRows(uint32_t a, uint32_t b);
// The row of a device index that receives a new record: no reading, no change mark, no count.
void ClearDeviceRow(uint32_t device);
void RemoveDeviceRow(uint32_t device);

// "TX [008]: 0x01 0x03 ... " with the length modulo 1000 as three digits; every byte is followed
// by a blank.
QString FrameEchoLine(QStringView direction, const uint8_t *bytes, uint32_t length);

// Builds the entry's frame in the slot's TxBuffer, charges it to the device, sends it through the
// hooks and echoes it when trans_echo asks for TX lines.
void SendRequest(const RequestEntry &entry, uint32_t slot, PollingHooks &hooks);

// The serial port thread's hand-off of received bytes (COM slots 0..4).
void ComAfterReceive(uint32_t slot, const uint8_t *bytes, uint32_t count);

// Checks a complete frame against the slot's current request. An answer stores every carried
// value (NoValue for an exception reply), flags it changed, disarms the reply timeout and calls
// ValuesChanged and NextRequest; anything else is a bad frame ("Błąd CRC") and the request stays
// open.
void ParseReply(const uint8_t *frame, uint16_t length, uint32_t slot, PollingHooks &hooks);

} // namespace zorva

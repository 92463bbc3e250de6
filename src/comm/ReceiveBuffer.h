#pragma once

// The bytes received on a slot since the last complete frame, with the end-of-frame countdown.
// The serial port's receive thread appends and re-arms the countdown; the transmission timer
// counts down and takes the frame. Each of these is one step under the buffer's mutex, so no byte
// is lost or counted twice between the two threads.
//
// An arrival's re-arm waits for the timer to take it (at its next tick, or when it counts the idle
// ticks it slept through): the idle ticks that passed before the bytes came do not count against
// their gap.

#include <cstdint>
#include <mutex>
#include <optional>

namespace zorva {

class ReceiveBuffer {
public:
    static constexpr uint32_t Capacity = 1024;

    // Appends what fits (bytes beyond Capacity are dropped) and re-arms the countdown with `gap`
    // ticks, so a frame ends only after the line has been quiet for the whole gap.
    void Append(const uint8_t *bytes, uint32_t count, int32_t gap);
    // Arms the countdown without bytes (the ETH slot's reply wait); 0 disarms it and keeps the bytes,
    // which then lead the next frame.
    void ArmEndOfFrame(int32_t ticks);
    // One tick of an armed countdown. When it runs out, the collected bytes move into `frame`
    // (room for Capacity bytes) and their count is returned; otherwise nothing.
    std::optional<uint32_t> CountDownEndOfFrame(uint8_t *frame);
    // Idle ticks counted at once: an armed countdown goes down by `ticks`, but never runs out
    // here (the timer skips only ticks in which nothing ends). A re-arm not yet taken is left.
    void SkipTicks(int32_t ticks);
    // Ticks left of the countdown, the latest arrival's re-arm taken; 0 when not armed.
    int32_t TicksLeft();
    // Drops the bytes and disarms the countdown.
    void Clear();

private:
    void TakeArrival();

    std::mutex m_mutex;
    uint8_t m_bytes[Capacity] = {};
    uint32_t m_count = 0;               // RxCount
    int32_t m_endOfFrameCountdown = 0;  // ticks; 0 or below = not armed
    bool m_arrived = false;             // bytes came since the timer last looked: re-arm with
    int32_t m_arrivalGap = 0;           // this gap
};

} // namespace zorva

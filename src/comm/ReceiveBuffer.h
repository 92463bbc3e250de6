#pragma once

// The bytes received on a slot since the last complete frame, with the end-of-frame countdown.
// The serial port's receive thread appends and re-arms the countdown; the transmission timer
// counts down and takes the frame. Each of these is one step under the buffer's mutex, so no byte
// is lost or counted twice between the two threads.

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
    // Drops the bytes and disarms the countdown.
    void Clear();

private:
    std::mutex m_mutex;
    uint8_t m_bytes[Capacity] = {};
    uint32_t m_count = 0;               // RxCount
    int32_t m_endOfFrameCountdown = 0;  // ticks; 0 or below = not armed
};

} // namespace zorva

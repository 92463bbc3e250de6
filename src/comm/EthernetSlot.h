#pragma once

// The Ethernet slot: one TCP connection per request (also per retry), made on the transmission
// timer's thread. Whatever connection is left is closed, 20 ms pass, a new one is made to the
// device and the frame is written on it; the reply is read once, when the slot's gap has run out.

#include "platform/TcpClient.h"
#include "record/Myproject.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorva {

class EthernetSlot {
public:
    static constexpr std::chrono::milliseconds PauseBeforeConnect{20};

    // Connects to the device's IPAddress and the low 16 bits of its Port, waiting at most
    // frameGap × 10 ms, and writes the frame in one piece. False when any of it failed; the
    // request then ends in its reply timeout.
    bool EthConnect(const ComponentRecord &device, int32_t frameGap, const uint8_t *frame, uint32_t length);
    // Takes what has arrived, at most `capacity` bytes, waiting at most 1 ms when nothing has.
    // Nothing when the read failed (no connection and nothing left to read).
    std::optional<uint32_t> EthReadReply(uint8_t *buffer, uint32_t capacity);
    // Closes the connection; its unread input goes with it.
    void EthDisconnect();

private:
    TcpClient m_client;
};

} // namespace zorva

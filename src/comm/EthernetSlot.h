#pragma once

// The Ethernet slot: one TCP connection per request (also per retry), made on the transmission
// timer's thread. Whatever connection is left is closed, 20 ms pass, a new one is made to the
// device and the frame is written on it; the reply is read once, when the slot's gap has run out.

#include "platform/TcpClient.h"

#include <QHostAddress>
#include "record/Myproject.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorva {

class EthernetSlot {
public:
    static constexpr std::chrono::milliseconds PauseBeforeConnect{20};

    // Connects to the address (the device's IPAddress, looked up when the transmission started)
    // and the low 16 bits of the device's Port, waiting at most frameGap × 10 ms, and writes the
    // frame in one piece. False when any of it failed, or the address is empty (a name that does
    // not resolve, or not yet): the request then ends in its reply timeout, as for a refused
    // connection. Never waits for a name lookup.
    bool EthConnect(const QHostAddress &address, const ComponentRecord &device, int32_t frameGap,
                    const uint8_t *frame, uint32_t length);
    // Takes what has arrived, at most `capacity` bytes, waiting at most 1 ms when nothing has.
    // Nothing when the read failed (no connection and nothing left to read).
    std::optional<uint32_t> EthReadReply(uint8_t *buffer, uint32_t capacity);
    // Closes the connection; its unread input goes with it.
    void EthDisconnect();

private:
    TcpClient m_client;
};

} // namespace zorva

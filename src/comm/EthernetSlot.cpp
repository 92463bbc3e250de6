/*
 * Carries one request at a time over a TCP client that all three methods share. EthConnect
 * replaces the connection and sends the frame, EthReadReply collects the answer from it, and
 * EthDisconnect drops it.
 */
#include "comm/EthernetSlot.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <thread>

namespace zorva {

namespace {

constexpr int MsPerTick = 10;
constexpr int ReadWaitMs = 1;

} // namespace

bool EthernetSlot::EthConnect(const QHostAddress &address, const ComponentRecord &device, int32_t frameGap,
                              const uint8_t *frame, uint32_t length)
{
    m_client.Disconnect();
    std::this_thread::sleep_for(PauseBeforeConnect);
    // A gap of zero or less still allows 10 ms. Connecting and writing each get the whole limit: a
    // gap of 5 gives 50 ms apiece.
    const int timeoutMs = std::max(frameGap, 1) * MsPerTick;
    const auto port = static_cast<quint16>(device.Port & 0xFFFF);
    if (!m_client.Connect(address, port, timeoutMs))
        return false;
    return m_client.Write(QByteArray(reinterpret_cast<const char *>(frame), static_cast<qsizetype>(length)),
                          timeoutMs);
}

std::optional<uint32_t> EthernetSlot::EthReadReply(uint8_t *buffer, uint32_t capacity)
{
    QByteArray bytes;
    if (!m_client.Read(&bytes, static_cast<qsizetype>(capacity), ReadWaitMs))
        return std::nullopt;
    // Keeps the copy within the caller's buffer. A length of 0 means nothing has arrived, unlike
    // the empty result of a failed read.
    const auto length = static_cast<uint32_t>(std::min<qsizetype>(bytes.size(), capacity));
    if (length > 0)
        std::memcpy(buffer, bytes.constData(), length);
    return length;
}

void EthernetSlot::EthDisconnect()
{
    m_client.Disconnect();
}

} // namespace zorva

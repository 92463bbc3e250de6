#include "comm/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace zorva {

void ReceiveBuffer::Append(const uint8_t *bytes, uint32_t count, int32_t gap)
{
    const std::lock_guard lock(m_mutex);
    m_endOfFrameCountdown = gap;
    const uint32_t fitting = std::min(count, Capacity - m_count);
    if (fitting > 0)
        std::memcpy(m_bytes + m_count, bytes, fitting);
    m_count += fitting;
}

void ReceiveBuffer::ArmEndOfFrame(int32_t ticks)
{
    const std::lock_guard lock(m_mutex);
    m_endOfFrameCountdown = ticks;
}

std::optional<uint32_t> ReceiveBuffer::CountDownEndOfFrame(uint8_t *frame)
{
    const std::lock_guard lock(m_mutex);
    if (m_endOfFrameCountdown <= 0 || --m_endOfFrameCountdown > 0)
        return std::nullopt;
    const uint32_t length = m_count;
    if (length > 0)
        std::memcpy(frame, m_bytes, length);
    m_count = 0;
    return length;
}

void ReceiveBuffer::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_count = 0;
    m_endOfFrameCountdown = 0;
}

} // namespace zorva

/*
 * Gathers a slot's bytes and ends a frame after enough quiet ticks. Append only notes an arrival
 * and its gap; CountDownEndOfFrame and TicksLeft turn that note into a countdown through
 * TakeArrival. SkipTicks leaves the note alone.
 */
#include "comm/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace zorva {

void ReceiveBuffer::Append(const uint8_t *bytes, uint32_t count, int32_t gap)
{
    const std::lock_guard lock(m_mutex);
    m_arrived = true;
    m_arrivalGap = gap;
    // Cannot wrap, as m_count stays within Capacity: with 1000 bytes held and 100 arriving, 24
    // fit.
    const uint32_t fitting = std::min(count, Capacity - m_count);
    if (fitting > 0)
        std::memcpy(m_bytes + m_count, bytes, fitting);
    m_count += fitting;
}

void ReceiveBuffer::ArmEndOfFrame(int32_t ticks)
{
    const std::lock_guard lock(m_mutex);
    m_endOfFrameCountdown = ticks;
    m_arrived = false;
}

// The caller must already hold m_mutex, which is not recursive.
void ReceiveBuffer::TakeArrival()
{
    if (m_arrived)
        m_endOfFrameCountdown = m_arrivalGap;
    m_arrived = false;
}

std::optional<uint32_t> ReceiveBuffer::CountDownEndOfFrame(uint8_t *frame)
{
    const std::lock_guard lock(m_mutex);
    TakeArrival();
    // A gap of 2 ends the frame on the second tick without new bytes.
    if (m_endOfFrameCountdown <= 0 || --m_endOfFrameCountdown > 0)
        return std::nullopt;
    const uint32_t length = m_count;
    if (length > 0)
        std::memcpy(frame, m_bytes, length);
    m_count = 0;
    return length;
}

void ReceiveBuffer::SkipTicks(int32_t ticks)
{
    const std::lock_guard lock(m_mutex);
    if (m_endOfFrameCountdown > 0)
        m_endOfFrameCountdown = std::max(m_endOfFrameCountdown - ticks, 1);
}

int32_t ReceiveBuffer::TicksLeft()
{
    const std::lock_guard lock(m_mutex);
    TakeArrival();
    return std::max(m_endOfFrameCountdown, 0);
}

void ReceiveBuffer::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_count = 0;
    m_endOfFrameCountdown = 0;
    m_arrived = false;
}

} // namespace zorva

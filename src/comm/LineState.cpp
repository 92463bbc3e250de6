#include "comm/LineState.h"

#include "comm/ModbusFraming.h"
#include "record/Myproject.h"

#include <algorithm>

namespace zorva {

void LineState::Sent(uint8_t unit, int64_t tick, int64_t bound)
{
    Unit &state = m_units[unit];
    ++state.outstanding;
    state.waitUntil = std::max(state.waitUntil, tick + bound);
}

void LineState::Answered(uint8_t unit)
{
    Unit &state = m_units[unit];
    if (state.outstanding > 0)
        --state.outstanding;
}

TakenFrame LineState::Take(const RequestEntry *open, const uint8_t *frame, uint32_t length)
{
    const std::optional<uint8_t> unit = SerialFrameUnit(frame, length);
    if (open) {
        const uint8_t openUnit = ReadRequestFor(*open).Unit;
        // The late reply of another address answers one of its sends; the open request stays open.
        if (unit && *unit != openUnit && Outstanding(*unit) > 0) {
            Answered(*unit);
            return {FrameFate::Late, *unit};
        }
        // Whatever else comes while the request is open is parsed against it: a whole frame of its
        // address, or a bad frame long enough to be a reply, is the device's answer.
        const ModbusFraming *framing = FramingFor(Project.Components[open->Device].Protocol);
        if (unit ? *unit == openUnit : framing && length >= ShortestReplyLength(*framing))
            Answered(openUnit);
        return {FrameFate::Parse, openUnit};
    }
    if (unit && Outstanding(*unit) > 0) {
        Answered(*unit);
        return {FrameFate::Late, *unit};
    }
    return {FrameFate::Stray, 0};
}

bool LineState::Held(uint8_t unit, int64_t tick)
{
    Unit &state = m_units[unit];
    if (state.outstanding == 0)
        return false;
    if (tick < state.waitUntil)
        return true;
    state = Unit{};
    return false;
}

void LineState::Clear()
{
    m_units.fill(Unit{});
}

} // namespace zorva

#include "comm/LineState.h"

#include "comm/ModbusFraming.h"
#include "record/Myproject.h"

namespace zorva {

void LineState::Sent(uint8_t unit, int64_t tick, int64_t bound, bool newRequest)
{
    if (newRequest)
        ++m_requests;
    Unit &state = m_units[unit];
    Forget(state, tick);
    if (state.count == MaxOwed) {
        state.first = static_cast<uint8_t>((state.first + 1) % MaxOwed);
        --state.count;
    }
    if (state.count == 0)
        state.heard = false;
    state.owed[(state.first + state.count) % MaxOwed] = {tick + bound, m_requests};
    ++state.count;
}

void LineState::Forget(Unit &unit, int64_t tick)
{
    if (unit.count == 0)
        return;
    while (unit.count > 0 && unit.owed[unit.first].until <= tick) {
        unit.first = static_cast<uint8_t>((unit.first + 1) % MaxOwed);
        --unit.count;
    }
    if (unit.count == 0 && !unit.heard && unit.silentRuns < MuteAfterSilentRuns)
        ++unit.silentRuns;
}

bool LineState::Answer(uint8_t unit)
{
    Unit &state = m_units[unit];
    state.heard = true;
    state.silentRuns = 0;
    if (state.count == 0)
        return true;
    const bool forOpen = state.owed[state.first].request == m_requests;
    state.first = static_cast<uint8_t>((state.first + 1) % MaxOwed);
    --state.count;
    return forOpen;
}

TakenFrame LineState::Take(const RequestEntry *open, const uint8_t *frame, uint32_t length, int64_t tick)
{
    const std::optional<uint8_t> unit = SerialFrameUnit(frame, length);
    if (unit)
        Forget(m_units[*unit], tick);
    if (open) {
        const uint8_t openUnit = ReadRequestFor(*open).Unit;
        // The late reply of another address answers one of its sends; the open request stays open.
        if (unit && *unit != openUnit && Outstanding(*unit) > 0) {
            Answer(*unit);
            return {FrameFate::Late, *unit};
        }
        // A whole frame of its address, or a bad frame long enough to be a reply, is the device's
        // answer to its oldest send: the open request's, or an earlier one's that came late.
        const ModbusFraming *framing = FramingFor(Project.Components[open->Device].Protocol);
        // A bad frame gives no value whichever send it answers: it is parsed and refused.
        if (unit ? *unit == openUnit : framing && length >= ShortestReplyLength(*framing)) {
            Forget(m_units[openUnit], tick);
            if (!Answer(openUnit) && unit)
                return {FrameFate::Late, openUnit};
        }
        return {FrameFate::Parse, openUnit};
    }
    if (unit && Outstanding(*unit) > 0) {
        Answer(*unit);
        return {FrameFate::Late, *unit};
    }
    return {FrameFate::Stray, 0};
}

bool LineState::Held(uint8_t unit, int64_t tick)
{
    Unit &state = m_units[unit];
    Forget(state, tick);
    return state.count > 0 && state.silentRuns < MuteAfterSilentRuns;
}

void LineState::Clear()
{
    m_units.fill(Unit{});
    m_requests = 0;
}

} // namespace zorva

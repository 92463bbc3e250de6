#pragma once

// What a serial line still owes: per unit address, the sends whose reply has not come. A serial
// frame carries no transaction number, so a reply that comes after its request was given up (or
// after the request's retry went out) looks like the answer to the next request of the same shape
// to that address. The line state tells the polling sequence which frames answer nothing and
// which address is not to be sent to until its replies are in or can no longer come.
//
// Used on the transmission timer's thread only.

#include "comm/RequestQueue.h"

#include <array>
#include <cstdint>

namespace zorva {

// What becomes of a frame received on a slot.
enum class FrameFate {
    Parse, // handed to the reply parser: it meets the slot's open request
    Late,  // a whole frame of an address with sends outstanding, none of its requests open: dropped
    Stray, // noise or a frame of an address that owes nothing, with no request open: dropped
};

struct TakenFrame {
    FrameFate Fate;
    uint8_t Unit; // for a late frame: its address
};

class LineState {
public:
    // How long after an address's last send its unanswered sends are waited for, in Timeouts of
    // the device sent to. A reply later than that cannot be told from the answer to a new request.
    static constexpr int64_t BoundTimeouts = 5;

    // A send to `unit` at `tick`; its replies are waited for until `bound` ticks after it.
    void Sent(uint8_t unit, int64_t tick, int64_t bound);
    // Decides what a frame is (`open`: the slot's open request, or nullptr) and counts what it
    // answers: a frame that meets the open request answers one of that address's sends (a bad
    // one too: it is the device's answer), a late one answers one of its own address's sends, and
    // noise (shorter than any reply) answers nothing.
    TakenFrame Take(const RequestEntry *open, const uint8_t *frame, uint32_t length);
    // Whether `unit` is not to be sent to at `tick`: it has sends outstanding and the bound since
    // its last send has not passed. Once it has passed, the outstanding sends are forgotten.
    bool Held(uint8_t unit, int64_t tick);
    uint32_t Outstanding(uint8_t unit) const { return m_units[unit].outstanding; }
    void Clear();

private:
    void Answered(uint8_t unit);

    struct Unit {
        uint32_t outstanding = 0;
        int64_t waitUntil = 0; // tick up to which a reply to its sends is still looked for
    };
    std::array<Unit, 256> m_units{};
};

} // namespace zorva

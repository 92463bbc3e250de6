#pragma once

// What a serial line still owes: per unit address, the sends whose reply has not come. A serial
// frame carries no transaction number, so a reply that comes after its request was given up (or
// after the request's retry went out) looks like the answer to the next request of the same shape
// to that address. A device answers its requests in the order they were sent, so a frame of an
// address answers the oldest of its sends still owed: when that send belongs to an earlier request
// than the open one, the frame is late and is dropped. The line state also tells the polling
// sequence which address is not to be sent to while its late replies are still on their way.
//
// An address is held only once it has been heard: a device that has answered nothing while its
// sends ran out three times in a row (or since the line was opened) is mute, and a mute device is
// asked as on any line, each request given up after its retries. Should it come back, late or not, its first frames
// meet its earlier sends and are dropped, never taken for the open request.
//
// Used on the transmission timer's thread only.

#include "comm/RequestQueue.h"

#include <array>
#include <cstdint>

namespace zorva {

// What becomes of a frame received on a slot.
enum class FrameFate {
    Parse, // handed to the reply parser: it meets the slot's open request
    Late,  // a whole frame that answers an earlier send of its address than the open request's: dropped
    Stray, // noise or a frame of an address that owes nothing, with no request open: dropped
};

struct TakenFrame {
    FrameFate Fate;
    uint8_t Unit; // for a late frame: its address
};

class LineState {
public:
    // How long after a send its reply is waited for, in Timeouts of the device sent to. A reply
    // later than that cannot be told from the answer to a new request.
    static constexpr int64_t BoundTimeouts = 5;
    // The most sends an address can owe: an unanswered send takes a whole Timeout before the next
    // one goes out, so no more than the bound's Timeouts are ever owed at once.
    static constexpr uint32_t MaxOwed = 8;
    // A late device's replies can be lost to noise or to collisions with other frames: an address
    // is taken for mute only when its sends ran out unheard three times in a row.
    static constexpr uint8_t MuteAfterSilentRuns = 3;

    // A send to `unit` at `tick`; its reply is waited for until `bound` ticks after it.
    // `newRequest`: the first send of a request, not a retry.
    void Sent(uint8_t unit, int64_t tick, int64_t bound, bool newRequest);
    // Decides what a frame received at `tick` is (`open`: the slot's open request, or nullptr) and
    // counts what it answers: a frame of the open request's address answers that address's oldest
    // send (a bad one too: it is the device's answer), and is late when that send was made for an
    // earlier request; a whole frame of another address that owes replies is late and answers its
    // oldest send; noise (shorter than any reply) answers nothing.
    TakenFrame Take(const RequestEntry *open, const uint8_t *frame, uint32_t length, int64_t tick);
    // Whether `unit` is not to be sent to at `tick`: it has been heard, and sends of it made less
    // than the bound ago are unanswered. Sends older than the bound are forgotten.
    bool Held(uint8_t unit, int64_t tick);
    uint32_t Outstanding(uint8_t unit) const { return m_units[unit].count; }
    void Clear();

private:
    struct Send {
        int64_t until = 0;    // tick up to which its reply is looked for
        uint32_t request = 0; // the request it was made for, by the line's count of requests
    };
    struct Unit {
        std::array<Send, MaxOwed> owed{}; // a ring, oldest at `first`
        uint8_t first = 0;
        uint8_t count = 0;
        bool heard = false; // a frame of it came since it last owed nothing
        // Times in a row its sends ran out with nothing of it heard; it starts as never heard.
        uint8_t silentRuns = MuteAfterSilentRuns;
    };

    void Forget(Unit &unit, int64_t tick);
    // The address's oldest owed send is answered; whether it was made for the open request.
    bool Answer(uint8_t unit);

    std::array<Unit, 256> m_units{};
    uint32_t m_requests = 0; // requests sent on the line; the open one is the last
};

} // namespace zorva

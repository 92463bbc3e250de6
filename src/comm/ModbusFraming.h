#pragma once

// Modbus RTU, ASCII and TCP framing behind one interface. A framing only wraps and unwraps the
// unit byte and the protocol data (function and its bytes); what a read request and its reply
// contain is common to the three and lives in the free functions below.

#include "comm/RequestQueue.h"

#include <cstdint>
#include <optional>

namespace zorva {

// The fields of one read request: function 3 (holding) or 4 (input registers) over `Quantity`
// registers from `Start`.
struct ReadRequest {
    uint8_t Unit;
    uint8_t Function;
    uint16_t Start;
    uint16_t Quantity;
};

// Room for the unit and protocol data of any frame we unwrap, and for its ASCII checksum byte.
inline constexpr uint32_t MaxUnitPduLength = 256;
// The longest request frame (ASCII: colon, seven bytes as hex pairs, CR LF).
inline constexpr uint32_t MaxRequestFrameLength = 17;

// Why a received frame is no answer to the request, in the order the checks run: its length
// first, then its framing and checksum, then what it says. The first check that fails is the one
// named.
enum class ReplyRejection {
    None,      // the frame answers the request
    Length,    // neither the length of the normal reply nor that of an exception reply
    Framing,   // ASCII: no colon or CR LF, or a pair that is no hexadecimal number; TCP: the length
               // field of the header is not that of the frame
    Checksum,  // RTU: the CRC; ASCII: the LRC
    Unit,      // the answer of another unit
    Function,  // another function, or an exception reply to another function
    ByteCount, // the byte count is not that of the registers asked for
};

// The unit and protocol data of a frame, or nullptr and why there is none.
struct UnwrappedFrame {
    const uint8_t *UnitPdu;
    ReplyRejection Rejection; // Length, Framing or Checksum when UnitPdu is nullptr
};

class ModbusFraming {
public:
    virtual ~ModbusFraming() = default;

    // Writes the frame carrying `unitPdu` (unit, function, data) into `frame` and returns its length.
    virtual uint32_t Wrap(const uint8_t *unitPdu, uint32_t unitPduLength, uint8_t *frame) const = 0;
    // The length on the wire of a frame carrying `unitPduLength` bytes of unit and protocol data.
    virtual uint32_t FrameLength(uint32_t unitPduLength) const = 0;
    // Checks that a frame is exactly FrameLength(unitPduLength) bytes long and its framing and
    // checksum, and returns its unit and protocol data (decoded into `scratch`, MaxUnitPduLength
    // bytes, where the framing needs it).
    virtual UnwrappedFrame Unwrap(const uint8_t *frame, uint32_t length, uint32_t unitPduLength,
                                  uint8_t *scratch) const = 0;
};

// The framing of a device's Protocol (ModbusProtocol); nullptr for any other number.
const ModbusFraming *FramingFor(uint32_t protocol);

// The request fields of a queue entry, from its device and first value in Project.
ReadRequest ReadRequestFor(const RequestEntry &entry);

// Builds the read request frame into `frame` (room for MaxRequestFrameLength bytes); returns its
// length.
uint32_t BuildRequestFrame(const ModbusFraming &framing, const ReadRequest &request, uint8_t *frame);

// The length of the normal reply to the request, known before anything is read.
uint32_t ExpectedReplyLength(const ModbusFraming &framing, const ReadRequest &request);
// The length of the shortest reply there is in the framing (an exception reply).
uint32_t ShortestReplyLength(const ModbusFraming &framing);
// The unit of a whole RTU or ASCII frame of any length (unit, function and at least one more
// byte) whose framing and checksum are right; nothing for anything else.
std::optional<uint8_t> SerialFrameUnit(const uint8_t *frame, uint32_t length);

enum class ReplyKind {
    Bad,       // anything that is not an answer to this request
    Data,      // the registers asked for
    Exception, // the unit refused the request
};

struct CheckedReply {
    ReplyKind Kind;
    const uint8_t *Registers;  // for Data: 2 x Quantity bytes, in request order
    ReplyRejection Rejection;  // for Bad: why; None otherwise
};

// Checks a received frame against the request. A reply counts only with exactly the length of the
// normal reply (unit, function and byte count as asked) or of an exception reply (unit, function
// with the high bit set, code) and with its framing and checksum right; everything else is Bad,
// with the first check it failed. `scratch` has room for MaxUnitPduLength bytes and holds the
// decoded bytes of an ASCII frame.
CheckedReply CheckReply(const ModbusFraming &framing, const ReadRequest &request,
                        const uint8_t *frame, uint32_t length, uint8_t *scratch);

} // namespace zorva

/*
 * Builds Modbus read requests and judges the frames that come back, over RTU, ASCII and TCP alike.
 * FramingFor picks one of three shared, stateless framing objects; ReadRequestFor turns a queue
 * entry into a request, which BuildRequestFrame wraps and CheckReply compares with the reply.
 * Unwrapping checks length, framing and checksum before the reply's content is looked at.
 * Unwrapped data points into the caller's frame or scratch buffer, so it lasts only as long as
 * those bytes do.
 */
#include "comm/ModbusFraming.h"

#include "platform/Checksums.h"

#include <cstring>

namespace zorva {

namespace {

// Unit, function and byte count before the data of a reply; unit, function and code of an
// exception reply.
constexpr uint32_t ReplyHeaderLength = 3;
constexpr uint32_t ExceptionUnitPduLength = 3;
constexpr uint8_t ExceptionBit = 0x80;
// The function code of ReadFunction::HoldingRegisters; InputRegisters follows it.
constexpr uint8_t ReadHoldingRegisters = 0x03;

constexpr UnwrappedFrame Unwrapped(const uint8_t *unitPdu)
{
    return {unitPdu, ReplyRejection::None};
}

constexpr UnwrappedFrame NotUnwrapped(ReplyRejection why)
{
    return {nullptr, why};
}

// The unit and PDU, then the CRC-16 with its low-order byte first.
class RtuFraming final : public ModbusFraming {
public:
    uint32_t Wrap(const uint8_t *unitPdu, uint32_t unitPduLength, uint8_t *frame) const override
    {
        if (unitPduLength > 0)
            std::memcpy(frame, unitPdu, unitPduLength);
        // The upper half of the value goes on the wire first, and Unwrap joins the bytes in the
        // same order, so both must change together. The six bytes of a request put the CRC at
        // offsets 6 and 7 of an 8-byte frame.
        const uint16_t crc = ModbusCrc16(frame, static_cast<uint16_t>(unitPduLength));
        frame[unitPduLength] = static_cast<uint8_t>(crc >> 8);
        frame[unitPduLength + 1] = static_cast<uint8_t>(crc & 0xFF);
        return unitPduLength + 2;
    }

    uint32_t FrameLength(uint32_t unitPduLength) const override { return unitPduLength + 2; }

    UnwrappedFrame Unwrap(const uint8_t *frame, uint32_t length, uint32_t unitPduLength,
                          uint8_t *) const override
    {
        // Must come first: with the length right, the CRC run and the two reads after the data
        // stay inside the frame.
        if (length != FrameLength(unitPduLength))
            return NotUnwrapped(ReplyRejection::Length);
        const uint16_t crc = ModbusCrc16(frame, static_cast<uint16_t>(unitPduLength));
        if (crc != frame[unitPduLength] * 256 + frame[unitPduLength + 1])
            return NotUnwrapped(ReplyRejection::Checksum);
        return Unwrapped(frame);
    }
};

// A colon, the unit, PDU and LRC as upper-case hexadecimal pairs, CR LF.
class AsciiFraming final : public ModbusFraming {
public:
    uint32_t Wrap(const uint8_t *unitPdu, uint32_t unitPduLength, uint8_t *frame) const override
    {
        uint32_t position = 0;
        frame[position++] = ':';
        for (uint32_t i = 0; i < unitPduLength; ++i)
            position += WriteByteAsHex(frame, position, unitPdu[i]);
        position += WriteByteAsHex(frame, position, ModbusLrc(unitPdu, static_cast<uint16_t>(unitPduLength)));
        frame[position++] = '\r';
        frame[position++] = '\n';
        return position;
    }

    uint32_t FrameLength(uint32_t unitPduLength) const override
    {
        // The colon, two characters for each byte and for the LRC, then CR LF: 3 bytes give 1 + 8
        // + 2 = 11, and the 6 of a request give 17.
        return 1 + 2 * (unitPduLength + 1) + 2;
    }

    UnwrappedFrame Unwrap(const uint8_t *frame, uint32_t length, uint32_t unitPduLength,
                          uint8_t *scratch) const override
    {
        // The decoded LRC goes into scratch too, after the data, so at most 255 bytes of data fit
        // its 256.
        if (unitPduLength + 1 > MaxUnitPduLength || length != FrameLength(unitPduLength))
            return NotUnwrapped(ReplyRejection::Length);
        if (frame[0] != ':' || frame[length - 2] != '\r' || frame[length - 1] != '\n')
            return NotUnwrapped(ReplyRejection::Framing);
        // Runs one past the data to decode the LRC as well: with 3 data bytes, i = 3 reads
        // characters 7 and 8, just before the CR at 9.
        for (uint32_t i = 0; i <= unitPduLength; ++i) {
            const int byte = HexPairToByte(static_cast<char>(frame[1 + 2 * i]),
                                           static_cast<char>(frame[2 + 2 * i]));
            if (byte < 0)
                return NotUnwrapped(ReplyRejection::Framing);
            scratch[i] = static_cast<uint8_t>(byte);
        }
        if (ModbusLrc(scratch, static_cast<uint16_t>(unitPduLength)) != scratch[unitPduLength])
            return NotUnwrapped(ReplyRejection::Checksum);
        return Unwrapped(scratch);
    }
};

// The MBAP header (transaction 0, protocol 0, length of what follows), then the unit and PDU.
class TcpFraming final : public ModbusFraming {
public:
    uint32_t Wrap(const uint8_t *unitPdu, uint32_t unitPduLength, uint8_t *frame) const override
    {
        frame[0] = 0;
        frame[1] = 0;
        frame[2] = 0;
        frame[3] = 0;
        frame[4] = static_cast<uint8_t>(unitPduLength >> 8);
        frame[5] = static_cast<uint8_t>(unitPduLength & 0xFF);
        if (unitPduLength > 0)
            std::memcpy(frame + MbapLength, unitPdu, unitPduLength);
        return MbapLength + unitPduLength;
    }

    uint32_t FrameLength(uint32_t unitPduLength) const override { return MbapLength + unitPduLength; }

    // The transaction and protocol identifiers are not checked: every request is sent with 0.
    UnwrappedFrame Unwrap(const uint8_t *frame, uint32_t length, uint32_t unitPduLength,
                          uint8_t *) const override
    {
        if (length != FrameLength(unitPduLength))
            return NotUnwrapped(ReplyRejection::Length);
        // The field counts what follows the six header bytes, so an exception reply, 9 bytes long,
        // must carry 3 here.
        if (static_cast<uint32_t>(frame[4] * 256 + frame[5]) != unitPduLength)
            return NotUnwrapped(ReplyRejection::Framing);
        return Unwrapped(frame + MbapLength);
    }

private:
    // The unit identifier, which Modbus counts as a seventh header byte, travels with the PDU
    // here, so that all three framings carry the same bytes.
    static constexpr uint32_t MbapLength = 6;
};

const RtuFraming Rtu;
const AsciiFraming Ascii;
const TcpFraming Tcp;

CheckedReply Rejected(ReplyRejection why)
{
    return {ReplyKind::Bad, nullptr, why};
}

// The unit and function of an unwrapped reply, after its framing and checksum.
ReplyRejection CheckUnitAndFunction(const uint8_t *reply, uint8_t unit, uint8_t function)
{
    // Both callers have unwrapped at least three bytes, so these reads need no length check.
    if (reply[0] != unit)
        return ReplyRejection::Unit;
    if (reply[1] != function)
        return ReplyRejection::Function;
    return ReplyRejection::None;
}

} // namespace

const ModbusFraming *FramingFor(uint32_t protocol)
{
    switch (FieldAs<ModbusProtocol>(protocol)) {
    case ModbusProtocol::Rtu:
        return &Rtu;
    case ModbusProtocol::Ascii:
        return &Ascii;
    case ModbusProtocol::Tcp:
        return &Tcp;
    default:
        return nullptr;
    }
}

ReadRequest ReadRequestFor(const RequestEntry &entry)
{
    const ComponentRecord &device = Project.Components[entry.Device];
    // The first value sets the start register and the function for the whole request, so the entry
    // must hold at least one value.
    const uint32_t first = entry.ValueIndex[0];
    // The address is cut to its low byte: 257 becomes unit 1. A ModbusFunction of 0 gives function
    // 3, and 1 gives function 4.
    return ReadRequest{static_cast<uint8_t>(device.Address & 0xFF),
                       static_cast<uint8_t>(ReadHoldingRegisters + device.ModbusFunction[first]),
                       static_cast<uint16_t>(device.ModbusRegister[first] & 0xFFFF),
                       static_cast<uint16_t>(RequestRegisterCount(entry))};
}

uint32_t BuildRequestFrame(const ModbusFraming &framing, const ReadRequest &request, uint8_t *frame)
{
    // Modbus sends 16-bit fields high byte first: a start of 300 goes out as 0x01, 0x2C.
    const uint8_t pdu[] = {request.Unit,
                           request.Function,
                           static_cast<uint8_t>(request.Start >> 8),
                           static_cast<uint8_t>(request.Start & 0xFF),
                           static_cast<uint8_t>(request.Quantity >> 8),
                           static_cast<uint8_t>(request.Quantity & 0xFF)};
    return framing.Wrap(pdu, sizeof pdu, frame);
}

uint32_t ExpectedReplyLength(const ModbusFraming &framing, const ReadRequest &request)
{
    // Ten registers make 3 + 20 = 23 bytes, so 25 on the wire in RTU, 51 in ASCII and 29 in TCP.
    return framing.FrameLength(ReplyHeaderLength + 2u * request.Quantity);
}

uint32_t ShortestReplyLength(const ModbusFraming &framing)
{
    return framing.FrameLength(ExceptionUnitPduLength);
}

std::optional<uint8_t> SerialFrameUnit(const uint8_t *frame, uint32_t length)
{
    uint8_t scratch[MaxUnitPduLength];
    for (const ModbusFraming *framing : {static_cast<const ModbusFraming *>(&Rtu), static_cast<const ModbusFraming *>(&Ascii)}) {
        // The unit and protocol data that a frame of this length carries: the frame grows by the
        // same number of bytes for each of its bytes.
        const uint32_t empty = framing->FrameLength(0);
        // RTU takes 2 bytes empty and 1 more per byte carried, ASCII 5 and 2. Eleven bytes could
        // thus carry 9 in RTU or 3 in ASCII, while 12 leave a remainder and cannot be ASCII.
        const uint32_t perByte = framing->FrameLength(1) - empty;
        if (length < empty || (length - empty) % perByte != 0)
            continue;
        const uint32_t unitPduLength = (length - empty) / perByte;
        if (unitPduLength < ExceptionUnitPduLength)
            continue;
        // A frame that fails as RTU still gets its try as ASCII. The unit is returned by value
        // because scratch ends with this call.
        if (const UnwrappedFrame unwrapped = framing->Unwrap(frame, length, unitPduLength, scratch); unwrapped.UnitPdu)
            return unwrapped.UnitPdu[0];
    }
    return std::nullopt;
}

CheckedReply CheckReply(const ModbusFraming &framing, const ReadRequest &request,
                        const uint8_t *frame, uint32_t length, uint8_t *scratch)
{
    const uint32_t dataLength = 2u * request.Quantity;
    // The byte count is a single byte, so 127 registers (254) are the most that can match; beyond
    // that only an exception reply is accepted. From one register up, a data reply is longer than
    // an exception reply, so the length alone picks the branch.
    if (dataLength <= 0xFF && length == ExpectedReplyLength(framing, request)) {
        const UnwrappedFrame unwrapped = framing.Unwrap(frame, length, ReplyHeaderLength + dataLength, scratch);
        if (!unwrapped.UnitPdu)
            return Rejected(unwrapped.Rejection);
        const uint8_t *reply = unwrapped.UnitPdu;
        if (const ReplyRejection why = CheckUnitAndFunction(reply, request.Unit, request.Function);
            why != ReplyRejection::None)
            return Rejected(why);
        if (reply[2] != dataLength)
            return Rejected(ReplyRejection::ByteCount);
        return {ReplyKind::Data, reply + ReplyHeaderLength, ReplyRejection::None};
    }
    if (length == framing.FrameLength(ExceptionUnitPduLength)) {
        const UnwrappedFrame unwrapped = framing.Unwrap(frame, length, ExceptionUnitPduLength, scratch);
        if (!unwrapped.UnitPdu)
            return Rejected(unwrapped.Rejection);
        // An exception reply repeats the function with its high bit set: 0x03 comes back as 0x83.
        const auto function = static_cast<uint8_t>(request.Function | ExceptionBit);
        if (const ReplyRejection why = CheckUnitAndFunction(unwrapped.UnitPdu, request.Unit, function);
            why != ReplyRejection::None)
            return Rejected(why);
        return {ReplyKind::Exception, nullptr, ReplyRejection::None};
    }
    return Rejected(ReplyRejection::Length);
}

} // namespace zorva

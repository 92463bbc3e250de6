/*
 * Checks the frame layer in both directions for the three framings, RTU, ASCII and TCP. On the way
 * out, devices are added to Project, the queues are built and SendRequest is called, and the frame
 * is read back from the hooks and from the slot's transmit buffer. On the way in, CheckReply and
 * Unwrap are called directly with a request and a frame, without any slot or counter. Expected
 * frames are partly literal bytes and partly built with the fixture's helpers, so the literal ones
 * also hold the helpers' checksums to fixed values.
 */
#include "CommFixture.h"

#include "comm/ModbusFraming.h"

#include <vector>

namespace zorva::test {
namespace {

// The protocol numbers as stored in a device record and passed to FramingFor.
constexpr uint32_t Rtu = 0, Ascii = 1, Tcp = 2;
using Why = ReplyRejection;

class ModbusFramesTest : public CommTest {};

struct FrameCase {
    const char *name;
    uint32_t protocol;
    uint32_t slot;
    uint32_t address;
    std::vector<ValueSpec> values;
    std::vector<uint8_t> frame;
};

TEST_F(ModbusFramesTest, SendRequestBuildsTheFrameOfEachFraming)
{
    // A value is its type, register area and register. Area 0 is read with function 3 and area 1
    // with function 4. In the mixed case the first word is at 9996 (0x270C), the REAL fills 9997
    // and 9998 and the last value is at 9999, so one request covers four registers.
    const FrameCase cases[] = {
        {"rtu", Rtu, 0, 1, {{0, 0, 0}, {0, 0, 1}}, Hex("01 03 00 00 00 02 C4 0B")},
        {"ascii", Ascii, 0, 1, {{0, 0, 0}, {0, 0, 1}}, Text(":010300000002FA\r\n")},
        {"tcp", Tcp, EthSlot, 1, {{0, 0, 0}, {0, 0, 1}}, Hex("00 00 00 00 00 06 01 03 00 00 00 02")},
        {"rtu, input registers from 300", Rtu, 3, 17, NineReals(), Hex("11 04 01 2C 00 12 B2 A2")},
        {"ascii, input registers from 300", Ascii, 3, 17, NineReals(), Text(":1104012C0012AC\r\n")},
        {"tcp, input registers from 300", Tcp, EthSlot, 17, NineReals(), Hex("00 00 00 00 00 06 11 04 01 2C 00 12")},
        {"one word", Rtu, 0, 1, {{0, 0, 0}}, RtuFrame(Hex("01 03 00 00 00 01"))},
        {"one real", Rtu, 0, 1, {{4, 0, 0}}, RtuFrame(Hex("01 03 00 00 00 02"))},
        {"mixed types", Tcp, EthSlot, 255, {{0, 0, 9996}, {4, 0, 9997}, {1, 0, 9999}},
         Hex("00 00 00 00 00 06 FF 03 27 0C 00 04")},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the global project and tables, so without this the second case would
        // find the first one's device and sent frame.
        SetUp();
        AddDevice(c.protocol, c.slot, c.address, c.values);
        ASSERT_EQ(BuildRequestQueues(), 1u);
        SendRequest(RequestQueues[c.slot].Entries[0], c.slot, hooks);
        ASSERT_EQ(hooks.sent.size(), 1u);
        EXPECT_EQ(hooks.sent[0].slot, c.slot);
        EXPECT_EQ(hooks.sent[0].device, 0u);
        EXPECT_EQ(hooks.sent[0].frame, c.frame);
        const SlotState &state = SlotStates[c.slot];
        // The slot keeps the frame it sent, byte for byte the same as the one given to the hooks.
        EXPECT_EQ(std::vector<uint8_t>(state.TxBuffer, state.TxBuffer + state.TxLength), c.frame);
    }
}

TEST_F(ModbusFramesTest, SendRequestChargesEverySendToItsDevice)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    // Same slot but another unit, so it needs a request of its own, which becomes entry 1 of the
    // queue.
    AddDevice(Rtu, 0, 2, {{0, 0, 0}});
    BuildRequestQueues();
    // A leftover tick count from an earlier frame, which sending has to set back to 0.
    SlotStates[0].FrameTicks = 37;
    SendRequest(RequestQueues[0].Entries[1], 0, hooks);
    SendRequest(RequestQueues[0].Entries[1], 0, hooks); // a retry counts as well
    EXPECT_EQ(SlotStates[0].PolledDevice, 1u);
    EXPECT_EQ(SlotStates[0].FrameTicks, 0u);
    EXPECT_EQ(Statistics.Sent[0].load(), 0u);
    EXPECT_EQ(Statistics.Sent[1].load(), 2u);
    EXPECT_EQ(hooks.sent.size(), 2u);
}

TEST_F(ModbusFramesTest, EchoesTxLinesOnlyWhenAsked)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}, {0, 0, 1}});
    AddDevice(Ascii, 2, 1, {{0, 0, 0}, {0, 0, 1}});
    BuildRequestQueues();
    // The lowest bit of trans_echo decides: 1 and 3 show the line, 0 and 2 do not.
    const std::pair<uint32_t, bool> echoes[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto &[echo, shown] : echoes) {
        SCOPED_TRACE(echo);
        hooks.lines.clear();
        Project.trans_echo = echo;
        SendRequest(RequestQueues[0].Entries[0], 0, hooks);
        if (!shown) {
            EXPECT_TRUE(hooks.lines.empty());
            continue;
        }
        ASSERT_EQ(hooks.lines.size(), 1u);
        EXPECT_EQ(hooks.lines[0].first, 0u);
        EXPECT_EQ(hooks.lines[0].second, "TX [008]: 0x01 0x03 0x00 0x00 0x00 0x02 0xC4 0x0B ");
    }
    // trans_echo is still 3 from the last round of the loop, so this send is echoed too.
    hooks.lines.clear();
    SendRequest(RequestQueues[2].Entries[0], 2, hooks);
    ASSERT_EQ(hooks.lines.size(), 1u);
    EXPECT_EQ(hooks.lines[0].first, 2u);
    // The ASCII frame has 17 characters: the colon (0x3A), six pairs for the request, one pair for
    // the LRC and CR LF. The echo shows character codes, so the LRC "FA" appears as 0x46 0x41.
    EXPECT_TRUE(hooks.lines[0].second.startsWith("TX [017]: 0x3A 0x30 0x31 0x30 0x33 "));
    EXPECT_TRUE(hooks.lines[0].second.endsWith("0x46 0x41 0x0D 0x0A "));
}

TEST_F(ModbusFramesTest, EchoLineLengthHasThreeDigits)
{
    // One thousand and five bytes, more than three digits can show: the line keeps the last three,
    // 005.
    const std::vector<uint8_t> bytes(1005, 0xAB);
    EXPECT_EQ(FrameEchoLine(u"RX", bytes.data(), 0), "RX [000]: ");
    EXPECT_EQ(FrameEchoLine(u"RX", bytes.data(), 1), "RX [001]: 0xAB ");
    EXPECT_TRUE(FrameEchoLine(u"RX", bytes.data(), 1005).startsWith("RX [005]: 0xAB 0xAB "));
}

TEST_F(ModbusFramesTest, ExpectedReplyLengthIsKnownFromTheRequest)
{
    // The fields are unit, function, first register and register count. A reply of n registers has
    // 3 + 2n unit and PDU bytes, so 7 for two registers and 39 for eighteen. RTU adds 2 for the
    // CRC, giving 9 and 41. TCP adds a header of 6, giving 13 and 45. ASCII doubles the bytes and
    // the LRC and adds 3, giving 19 and 83.
    const ReadRequest two{1, 3, 0, 2};
    const ReadRequest eighteen{17, 4, 300, 18};
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Rtu), two), 9u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Ascii), two), 19u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Tcp), two), 13u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Rtu), eighteen), 41u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Ascii), eighteen), 83u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Tcp), eighteen), 45u);
    // A protocol number without a framing gives null, so a caller that dereferences the result
    // must pass 0, 1 or 2.
    EXPECT_EQ(FramingFor(3), nullptr);
}

struct CheckCase {
    const char *name;
    uint32_t protocol;
    std::vector<uint8_t> frame;
    ReplyKind kind;
    Why rejection;
};

// A frame with several faults is named by the first check it fails: length, then framing and
// checksum, then unit, function and byte count.
TEST_F(ModbusFramesTest, CheckReplyNamesTheFirstCheckAFrameFails)
{
    const ReadRequest request{1, 3, 0, 2};
    // The helpers put a matching checksum or length field around these variants, so a wrong unit,
    // function or byte count is reached by its own check. Where WithByte then changes a byte, the
    // envelope no longer fits and must be reported first.
    const std::vector<uint8_t> data = Hex("01 03 04 00 0A 00 14");
    const std::vector<uint8_t> otherUnit = Hex("02 03 04 00 0A 00 14");
    const std::vector<uint8_t> otherUnitAndFunction = Hex("02 04 04 00 0A 00 14");
    const std::vector<uint8_t> otherFunctionAndCount = Hex("01 04 05 00 0A 00 14");
    const std::vector<uint8_t> otherCount = Hex("01 03 05 00 0A 00 14");
    constexpr ReplyKind Bad = ReplyKind::Bad;
    // The length picks the kind of reply before the function is looked at. An RTU answer to this
    // request has 9 bytes and an exception 5, so function 0x83 in a 9-byte frame is a wrong
    // function, not an exception, and 8 or 6 bytes fail on length.
    const CheckCase cases[] = {
        {"rtu reply", Rtu, RtuFrame(data), ReplyKind::Data, Why::None},
        {"rtu exception", Rtu, RtuFrame(Hex("01 83 02")), ReplyKind::Exception, Why::None},
        {"rtu a byte short, its crc right", Rtu, RtuFrame(Hex("01 03 04 00 0A 00")), Bad, Why::Length},
        {"rtu a byte over an exception", Rtu, RtuFrame(Hex("01 83 02 00")), Bad, Why::Length},
        {"rtu crc and unit wrong", Rtu, WithByte(RtuFrame(otherUnit), 4, 0x0B), Bad, Why::Checksum},
        {"rtu unit and function wrong", Rtu, RtuFrame(otherUnitAndFunction), Bad, Why::Unit},
        {"rtu function and byte count wrong", Rtu, RtuFrame(otherFunctionAndCount), Bad, Why::Function},
        {"rtu byte count wrong", Rtu, RtuFrame(otherCount), Bad, Why::ByteCount},
        {"rtu exception, crc and unit wrong", Rtu, WithByte(RtuFrame(Hex("02 83 02")), 2, 0x03), Bad, Why::Checksum},
        {"rtu exception, unit and function wrong", Rtu, RtuFrame(Hex("02 84 02")), Bad, Why::Unit},
        {"rtu exception function at the reply's length", Rtu, RtuFrame(Hex("01 83 04 00 0A 00 14")), Bad,
         Why::Function},

        {"ascii reply", Ascii, AsciiFrame(data), ReplyKind::Data, Why::None},
        {"ascii exception", Ascii, AsciiFrame(Hex("01 83 02")), ReplyKind::Exception, Why::None},
        {"ascii a pair short", Ascii, AsciiFrame(Hex("01 03 04 00 0A 00")), Bad, Why::Length},
        {"ascii colon, lrc and function wrong", Ascii, WithByte(WithByte(AsciiFrame(data), 0, ';'), 4, '4'), Bad,
         Why::Framing},
        {"ascii lf cr", Ascii, WithByte(WithByte(AsciiFrame(data), 17, '\n'), 18, '\r'), Bad, Why::Framing},
        {"ascii lrc not hex, unit wrong", Ascii, WithByte(AsciiFrame(otherUnit), 16, 'G'), Bad, Why::Framing},
        {"ascii lrc and unit wrong", Ascii, WithByte(AsciiFrame(otherUnit), 4, '4'), Bad, Why::Checksum},
        {"ascii unit and function wrong", Ascii, AsciiFrame(otherUnitAndFunction), Bad, Why::Unit},
        {"ascii function and byte count wrong", Ascii, AsciiFrame(otherFunctionAndCount), Bad, Why::Function},
        {"ascii byte count wrong", Ascii, AsciiFrame(otherCount), Bad, Why::ByteCount},

        {"tcp reply", Tcp, TcpFrame(data), ReplyKind::Data, Why::None},
        {"tcp transaction and protocol identifiers unchecked", Tcp,
         WithByte(WithByte(TcpFrame(data), 0, 0x12), 2, 0x01), ReplyKind::Data, Why::None},
        {"tcp exception", Tcp, TcpFrame(Hex("01 83 02")), ReplyKind::Exception, Why::None},
        {"tcp a byte short", Tcp, Truncated(TcpFrame(data), 12), Bad, Why::Length},
        {"tcp length field and unit wrong", Tcp, WithByte(TcpFrame(otherUnit), 5, 0x08), Bad, Why::Framing},
        {"tcp unit and function wrong", Tcp, TcpFrame(otherUnitAndFunction), Bad, Why::Unit},
        {"tcp function and byte count wrong", Tcp, TcpFrame(otherFunctionAndCount), Bad, Why::Function},
        {"tcp byte count wrong", Tcp, TcpFrame(otherCount), Bad, Why::ByteCount},
        {"tcp exception, length field wrong", Tcp, WithByte(TcpFrame(Hex("01 83 02")), 5, 0x02), Bad, Why::Framing},
        {"tcp exception to another function", Tcp, TcpFrame(Hex("01 84 02")), Bad, Why::Function},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // ASCII frames are decoded into this buffer, so it must live as long as the reply's
        // Registers pointer is used.
        uint8_t scratch[MaxUnitPduLength];
        const CheckedReply reply = CheckReply(*FramingFor(c.protocol), request, c.frame.data(),
                                              static_cast<uint32_t>(c.frame.size()), scratch);
        EXPECT_EQ(reply.Kind, c.kind);
        EXPECT_EQ(reply.Rejection, c.rejection);
        // Registers is read for data replies alone; its four bytes are the two registers, 10 and
        // 20.
        if (c.kind == ReplyKind::Data) {
            EXPECT_EQ(std::vector<uint8_t>(reply.Registers, reply.Registers + 4), Hex("00 0A 00 14"));
        }
    }
}

TEST_F(ModbusFramesTest, UnwrapGivesBackWhatWrapCarriedAndNothingOfAnotherLength)
{
    const std::vector<uint8_t> unitPdu = Hex("01 03 04 00 0A 00 14");
    const auto pduLength = static_cast<uint32_t>(unitPdu.size());
    for (const uint32_t protocol : {Rtu, Ascii, Tcp}) {
        SCOPED_TRACE(protocol);
        const ModbusFraming &framing = *FramingFor(protocol);
        // FrameLength sizes the buffer that Wrap fills, so the two must agree, which the return
        // value of Wrap confirms.
        std::vector<uint8_t> frame(framing.FrameLength(pduLength));
        ASSERT_EQ(framing.Wrap(unitPdu.data(), pduLength, frame.data()), frame.size());
        const auto length = static_cast<uint32_t>(frame.size());
        uint8_t scratch[MaxUnitPduLength];
        const UnwrappedFrame unwrapped = framing.Unwrap(frame.data(), length, pduLength, scratch);
        ASSERT_NE(unwrapped.UnitPdu, nullptr);
        EXPECT_EQ(unwrapped.Rejection, Why::None);
        EXPECT_EQ(std::vector<uint8_t>(unwrapped.UnitPdu, unwrapped.UnitPdu + pduLength), unitPdu);
        // The frame's length must be exactly the one that belongs to the PDU length asked for. For
        // RTU, 8 bytes do not fit a PDU of 7, and 9 bytes do not fit a PDU of 6.
        EXPECT_EQ(framing.Unwrap(frame.data(), length - 1, pduLength, scratch).Rejection, Why::Length);
        EXPECT_EQ(framing.Unwrap(frame.data(), length, pduLength - 1, scratch).Rejection, Why::Length);
    }
    // Decoded ASCII bytes that would not fit the scratch buffer.
    const std::vector<uint8_t> zeros(FramingFor(Ascii)->FrameLength(MaxUnitPduLength), '0');
    uint8_t scratch[MaxUnitPduLength];
    // The length suits the PDU length asked for, but with the LRC one more byte than
    // MaxUnitPduLength would be decoded. The text has no colon either, so the answer Length rather
    // than Framing shows that the size is checked before the content.
    const UnwrappedFrame tooLong = FramingFor(Ascii)->Unwrap(zeros.data(), static_cast<uint32_t>(zeros.size()),
                                                             MaxUnitPduLength, scratch);
    EXPECT_EQ(tooLong.UnitPdu, nullptr);
    EXPECT_EQ(tooLong.Rejection, Why::Length);
}

} // namespace
} // namespace zorva::test

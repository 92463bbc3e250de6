/*
 * Feeds received frames to ParseReply and checks everything it may change: counters, stored values
 * and their dirty flags, terminal lines, the reply countdown and the call for the next request. A
 * test adds devices, opens a request through the fixture and then parses literal or built frames
 * against it. A data or exception reply closes the exchange and moves polling on, while a bad
 * frame is counted and reported but leaves the request waiting. Values start from a marker where a
 * test must prove that nothing was written.
 */
#include "CommFixture.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace zorva::test {
namespace {

constexpr uint32_t Rtu = 0, Ascii = 1, Tcp = 2;
// Differs from the 1.0 and 2.0 of the good reply and from the 0 that SetUp leaves, so a write to
// the value shows.
constexpr float Untouched = 7.0f;

using Why = ReplyRejection;

// What a frame does to the open request: it stores the values, or NoValue for each, or it is a bad
// frame, for the reason CheckReply gives.
struct Outcome {
    enum Kind { Data, Exception, Bad } kind;
    Why rejection = Why::None;
};
constexpr Outcome Data{Outcome::Data};
constexpr Outcome Exception{Outcome::Exception};
constexpr Outcome Bad(Why rejection)
{
    return {Outcome::Bad, rejection};
}

class ParseReplyTest : public CommTest {
protected:
    // Device 0, unit 1: two WORD values with one decimal at holding registers 0 and 1.
    uint32_t OpenTwoWordRequest(uint32_t protocol)
    {
        ComponentRecord &device = AddDevice(protocol, protocol == Tcp ? EthSlot : 0, 1, {{0, 0, 0}, {0, 0, 1}});
        // One decimal divides the raw register by ten: 10 is stored as 1.0 and 20 as 2.0.
        device.Dot[0] = 1;
        device.Dot[1] = 1;
        const uint32_t slot = device.Slot;
        OpenRequest(slot);
        // Set once the request is open, right before the frame is parsed, so that what a test
        // reads later comes from the parsing.
        CurrentValues[0][0].store(Untouched);
        CurrentValues[0][1].store(Untouched);
        return slot;
    }

    int BadFrameLines() const
    {
        // Compares the whole text, so echo and timing lines are not counted.
        return static_cast<int>(std::count_if(hooks.lines.begin(), hooks.lines.end(),
                                              [](const auto &line) { return line.second == "Błąd CRC"; }));
    }

    // Expects exactly one parsed frame since SetUp, because the counters are compared with 0 and 1
    // rather than with their earlier values.
    void ExpectOutcome(uint32_t slot, Outcome outcome)
    {
        EXPECT_EQ(Statistics.Received[0].load(), 1u);
        // An exception is an answer as well: it counts as correct, asks for the next request and
        // marks both values dirty, though they become NoValue.
        const bool answered = outcome.kind != Outcome::Bad;
        EXPECT_EQ(Statistics.Correct[0].load(), answered ? 1u : 0u);
        EXPECT_EQ(Statistics.BadFrames[0].load(), answered ? 0u : 1u);
        EXPECT_EQ(BadFrameLines(), answered ? 0 : 1);
        EXPECT_EQ(hooks.nextRequests, answered ? std::vector<uint32_t>{slot} : std::vector<uint32_t>{});
        EXPECT_EQ(hooks.valuesChanged, answered ? 1 : 0);
        // 100 is the countdown OpenRequest sets; a bad frame must leave it running so that the
        // request can still time out.
        EXPECT_EQ(SlotStates[slot].ReplyTimeoutCountdown, answered ? 0 : 100);
        const Outcome::Kind kind = outcome.kind;
        const float first = kind == Outcome::Data ? 1.0f : kind == Outcome::Exception ? NoValue : Untouched;
        const float second = kind == Outcome::Data ? 2.0f : kind == Outcome::Exception ? NoValue : Untouched;
        EXPECT_EQ(CurrentValues[0][0].load(), first);
        EXPECT_EQ(CurrentValues[0][1].load(), second);
        EXPECT_EQ(ValueDirty[0][0].load(), answered ? 1 : 0);
        EXPECT_EQ(ValueDirty[0][1].load(), answered ? 1 : 0);
    }
};

struct ReplyCase {
    const char *name;
    uint32_t protocol;
    std::vector<uint8_t> frame;
    Outcome outcome;
};

std::vector<uint8_t> Appended(std::vector<uint8_t> frame, uint8_t byte)
{
    frame.push_back(byte);
    return frame;
}

std::vector<ReplyCase> ReplyCases()
{
    // The same answer in three framings: unit 1, function 3, four data bytes, registers 10 and 20.
    // The variants below change one byte by its index: in the ASCII text 15 and 16 are the LRC and
    // 17 and 18 are CR LF, in the TCP frame 4 and 5 are the length field.
    const std::vector<uint8_t> rtu = Hex("01 03 04 00 0A 00 14 DA 3E");
    const std::vector<uint8_t> ascii = Text(":010304000A0014DA\r\n");
    const std::vector<uint8_t> tcp = Hex("00 00 00 00 00 07 01 03 04 00 0A 00 14");
    // 600 digits make 300 pairs, a frame of 603 characters where the answer to two registers has
    // 19.
    std::string manyPairs = ":";
    manyPairs.append(600, '0');
    manyPairs += "\r\n";
    // Accepted lengths for this request are 9 or 5 bytes for RTU, 19 or 11 for ASCII and 13 or 9
    // for TCP, the smaller being an exception. An echoed request has 8, 17 or 12 and so fails on
    // length. Five RTU bytes with function 3 pass as an exception's length and then fail on the
    // function, which would have to be 0x83.
    return {
        {"rtu reply", Rtu, rtu, Data},
        {"rtu exception", Rtu, Hex("01 83 02 C0 F1"), Exception},
        {"rtu empty", Rtu, {}, Bad(Why::Length)},
        {"rtu one byte", Rtu, Hex("01"), Bad(Why::Length)},
        {"rtu two bytes", Rtu, Hex("01 03"), Bad(Why::Length)},
        {"rtu wrong crc", Rtu, WithByte(rtu, 8, 0x3F), Bad(Why::Checksum)},
        {"rtu wrong data under the crc", Rtu, WithByte(rtu, 4, 0x0B), Bad(Why::Checksum)},
        {"rtu echo of the request", Rtu, Hex("01 03 00 00 00 02 C4 0B"), Bad(Why::Length)},
        {"rtu reply to one register", Rtu, RtuFrame(Hex("01 03 02 00 0A")), Bad(Why::Length)},
        {"rtu reply to three registers", Rtu, RtuFrame(Hex("01 03 06 00 0A 00 14 00 1E")), Bad(Why::Length)},
        {"rtu trailing byte", Rtu, Appended(rtu, 0x00), Bad(Why::Length)},
        {"rtu other unit", Rtu, RtuFrame(Hex("02 03 04 00 0A 00 14")), Bad(Why::Unit)},
        {"rtu other function", Rtu, RtuFrame(Hex("01 04 04 00 0A 00 14")), Bad(Why::Function)},
        {"rtu byte count not as asked", Rtu, RtuFrame(Hex("01 03 05 00 0A 00 14")), Bad(Why::ByteCount)},
        {"rtu exception of another unit", Rtu, RtuFrame(Hex("02 83 02")), Bad(Why::Unit)},
        {"rtu exception to another function", Rtu, RtuFrame(Hex("01 84 02")), Bad(Why::Function)},
        {"rtu five bytes without the exception bit", Rtu, RtuFrame(Hex("01 03 02")), Bad(Why::Function)},
        {"rtu a full buffer", Rtu, std::vector<uint8_t>(FrameBufferSize, 0), Bad(Why::Length)},

        {"ascii reply", Ascii, ascii, Data},
        {"ascii reply in lower case", Ascii, Text(":010304000a0014da\r\n"), Data},
        {"ascii exception", Ascii, Text(":0183027A\r\n"), Exception},
        {"ascii colon only", Ascii, Text(":"), Bad(Why::Length)},
        {"ascii empty", Ascii, {}, Bad(Why::Length)},
        {"ascii one pair", Ascii, Text(":01\r\n"), Bad(Why::Length)},
        {"ascii half a pair", Ascii, Text(":0\r\n"), Bad(Why::Length)},
        {"ascii odd length", Ascii, Truncated(ascii, ascii.size() - 1), Bad(Why::Length)},
        {"ascii without colon", Ascii, WithByte(ascii, 0, ';'), Bad(Why::Framing)},
        {"ascii without cr lf", Ascii, WithByte(ascii, ascii.size() - 2, '\n'), Bad(Why::Framing)},
        {"ascii not a hex digit", Ascii, WithByte(ascii, 5, 'G'), Bad(Why::Framing)},
        {"ascii wrong lrc", Ascii, WithByte(ascii, 16, 'B'), Bad(Why::Checksum)},
        {"ascii echo of the request", Ascii, Text(":010300000002FA\r\n"), Bad(Why::Length)},
        {"ascii other unit", Ascii, AsciiFrame(Hex("02 03 04 00 0A 00 14")), Bad(Why::Unit)},
        {"ascii more pairs than the buffer", Ascii, Text(manyPairs.c_str()), Bad(Why::Length)},
        {"ascii rtu bytes", Ascii, rtu, Bad(Why::Length)},

        {"tcp reply", Tcp, tcp, Data},
        {"tcp reply with a transaction identifier", Tcp, WithByte(tcp, 1, 0x2A), Data},
        {"tcp exception", Tcp, Hex("00 00 00 00 00 03 01 83 02"), Exception},
        {"tcp empty read", Tcp, {}, Bad(Why::Length)},
        {"tcp eight bytes", Tcp, Truncated(tcp, 8), Bad(Why::Length)},
        {"tcp length field short", Tcp, WithByte(tcp, 5, 0x06), Bad(Why::Framing)},
        {"tcp length field high byte", Tcp, WithByte(tcp, 4, 0x01), Bad(Why::Framing)},
        {"tcp trailing byte", Tcp, Appended(tcp, 0x00), Bad(Why::Length)},
        {"tcp echo of the request", Tcp, Hex("00 00 00 00 00 06 01 03 00 00 00 02"), Bad(Why::Length)},
        {"tcp other unit", Tcp, TcpFrame(Hex("02 03 04 00 0A 00 14")), Bad(Why::Unit)},
        {"tcp byte count not as asked", Tcp, TcpFrame(Hex("01 03 03 00 0A 00 14")), Bad(Why::ByteCount)},
        {"tcp exception with a wrong length field", Tcp, Hex("00 00 00 00 00 04 01 83 02"), Bad(Why::Framing)},
    };
}

// Every frame is handed over in a buffer of exactly its length, so that the sanitizer build
// catches a read past its end.
TEST_F(ParseReplyTest, AcceptsOnlyTheAnswerToTheOpenRequest)
{
    for (const ReplyCase &c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        // Clears the counters and lines of the case before, which ExpectOutcome relies on.
        SetUp();
        const uint32_t slot = OpenTwoWordRequest(c.protocol);
        // Asked before Parse, while the slot state is still as OpenRequest left it; the call
        // itself changes nothing.
        EXPECT_EQ(Rejection(slot, c.frame), c.outcome.rejection);
        Parse(slot, c.frame);
        ExpectOutcome(slot, c.outcome);
    }
}

TEST_F(ParseReplyTest, BadFrameLeavesTheRequestOpenForTheRightReply)
{
    const uint32_t slot = OpenTwoWordRequest(Rtu);
    // The last CRC byte is 3F instead of 3E.
    Parse(slot, Hex("01 03 04 00 0A 00 14 DA 3F"));
    EXPECT_TRUE(hooks.nextRequests.empty());
    Parse(slot, Hex("01 03 04 00 0A 00 14 DA 3E"));
    EXPECT_EQ(BadFrameLines(), 1);
    EXPECT_EQ(Statistics.Received[0].load(), 2u);
    EXPECT_EQ(Statistics.BadFrames[0].load(), 1u);
    EXPECT_EQ(Statistics.Correct[0].load(), 1u);
    // One entry, although two frames came in: the bad one did not ask for the next request.
    EXPECT_EQ(hooks.nextRequests, std::vector<uint32_t>{slot});
    EXPECT_EQ(CurrentValues[0][1].load(), 2.0f);
}

TEST_F(ParseReplyTest, FrameWithNoOpenRequestWritesNothing)
{
    const uint32_t slot = OpenTwoWordRequest(Rtu);
    SlotStates[slot].SlotBusy = false; // the list has ended
    Parse(slot, Hex("01 03 04 00 0A 00 14 DA 3E"));
    // Without an open request there is no device to charge, so the frame is not even counted as
    // received.
    EXPECT_EQ(Statistics.Received[0].load(), 0u);
    EXPECT_EQ(Statistics.BadFrames[0].load(), 0u);
    EXPECT_TRUE(hooks.lines.empty());
    EXPECT_EQ(CurrentValues[0][0].load(), Untouched);
    EXPECT_EQ(ValueDirty[0][0].load(), 0);
    EXPECT_TRUE(hooks.nextRequests.empty());
}

TEST_F(ParseReplyTest, LateReplyToThePreviousRequestWritesNothing)
{
    // Registers 0 and 1 are read together; the gap up to 7 puts the third value into a second
    // request.
    AddDevice(Rtu, 0, 1, {{0, 0, 0}, {0, 0, 1}, {0, 0, 7}});
    OpenRequest(0, 1); // the second request, one register at 7, is open
    CurrentValues[0][2].store(Untouched);
    // An intact answer, but to two registers: its 9 bytes do not match the 7 that one register
    // needs, so it is refused on length.
    Parse(0, Hex("01 03 04 00 0A 00 14 DA 3E"));
    EXPECT_EQ(Statistics.BadFrames[0].load(), 1u);
    EXPECT_EQ(CurrentValues[0][2].load(), Untouched);
    EXPECT_EQ(ValueDirty[0][0].load(), 0);
    Parse(0, RtuFrame(Hex("01 03 02 00 2A")));
    // 0x2A is 42, stored without a decimal shift as this device sets no Dot.
    EXPECT_EQ(CurrentValues[0][2].load(), 42.0f);
    EXPECT_EQ(ValueDirty[0][0].load(), 0);
    EXPECT_EQ(ValueDirty[0][2].load(), 1);
}

TEST_F(ParseReplyTest, ThirtyTwoBitValuesFollowTheDeviceOrders)
{
    struct {
        uint32_t byteOrder, wordOrder;
        // The registers hold 0x000A and 0x0014. With word order 0 the second one is the high word:
        // 0x0014000A is 1310730, or 131073.0 with one decimal. With word order 1 the first one is:
        // 0x000A0014 is 655380, or 65538.0.
        float expected;
    } const cases[] = {{0, 0, 131073.0f}, {0, 1, 65538.0f}};
    for (const auto &c : cases) {
        SetUp();
        ComponentRecord &device = AddDevice(Rtu, 0, 1, {{2, 0, 0}});
        device.Dot[0] = 1;
        device.Byte = c.byteOrder;
        device.Register = c.wordOrder;
        OpenRequest(0);
        Parse(0, Hex("01 03 04 00 0A 00 14 DA 3E"));
        EXPECT_EQ(CurrentValues[0][0].load(), c.expected) << "word order " << c.wordOrder;
    }
}

TEST_F(ParseReplyTest, NineValuesAreReadAtTheirOffsetsInEveryFraming)
{
    // The byte count 0x24 is 36, nine REAL values of four bytes.
    std::vector<uint8_t> pdu = Hex("11 04 24");
    for (uint32_t k = 0; k < 9; ++k) {
        // The values run from 0.25 to 12.25 in steps of 1.5. A float holds them exactly, so the
        // test can compare for equality.
        const uint32_t bits = std::bit_cast<uint32_t>(1.5f * static_cast<float>(k) + 0.25f);
        // The high byte goes first, which is the layout that Register = 1 on the device below
        // reads back.
        for (int shift = 24; shift >= 0; shift -= 8)
            pdu.push_back(static_cast<uint8_t>(bits >> shift));
    }
    // Indexed by protocol number in the loop, so the order must stay RTU, ASCII, TCP.
    const std::vector<uint8_t> frames[] = {RtuFrame(pdu), AsciiFrame(pdu), TcpFrame(pdu)};
    for (uint32_t protocol = Rtu; protocol <= Tcp; ++protocol) {
        SCOPED_TRACE(protocol);
        SetUp();
        AddDevice(0, 0, 0, {}); // device 0 stays unpolled: the values land on device 1
        const uint32_t slot = protocol == Tcp ? EthSlot : 2;
        AddDevice(protocol, slot, 17, NineReals()).Register = 1;
        OpenRequest(slot);
        Parse(slot, frames[protocol]);
        for (uint32_t v = 0; v < 9; ++v) {
            EXPECT_EQ(CurrentValues[1][v].load(), 1.5f * static_cast<float>(v) + 0.25f) << v;
            EXPECT_EQ(ValueDirty[1][v].load(), 1);
        }
        EXPECT_EQ(Statistics.Correct[1].load(), 1u);
    }
}

TEST_F(ParseReplyTest, CountersGoToTheDeviceOfTheSlotsRequest)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}, {0, 0, 1}});
    AddDevice(Rtu, 1, 1, {{0, 0, 0}, {0, 0, 1}});
    OpenRequest(0);
    // Opening this one rebuilds the queues but keeps the state of slot 0, so both requests now
    // wait for a reply. A counter tied to the last sent request would charge device 1 for slot 0's
    // frame.
    OpenRequest(1); // sent after the request of slot 0
    Parse(0, Hex("01 03 04 00 0A 00 14 DA 3E"));
    Parse(1, Hex("01 03 04 00 0A 00 14 DA 3F"));
    EXPECT_EQ(Statistics.Received[0].load(), 1u);
    EXPECT_EQ(Statistics.Correct[0].load(), 1u);
    EXPECT_EQ(Statistics.Received[1].load(), 1u);
    EXPECT_EQ(Statistics.BadFrames[1].load(), 1u);
    EXPECT_EQ(Statistics.Correct[1].load(), 0u);
    // The bad frame's line comes last and carries the number of its slot.
    EXPECT_EQ(hooks.lines.back().first, 1u);
}

TEST_F(ParseReplyTest, FrameTimeLineWhenAsked)
{
    const uint32_t slot = OpenTwoWordRequest(Rtu);
    SlotStates[slot].FrameTicks = 12;
    Parse(slot, Hex("01 03 04 00 0A 00 14 DA 3E"));
    EXPECT_TRUE(hooks.lines.empty());
    Project.trans_time = 1;
    // The first reply was accepted, so the request is opened again. FrameTicks still holds 12,
    // since OpenRequest does not reset it as SendRequest does.
    OpenRequest(slot);
    Parse(slot, Hex("01 03 04 00 0A 00 14 DA 3E"));
    ASSERT_EQ(hooks.lines.size(), 1u);
    // Twelve ticks of 10 ms each.
    EXPECT_EQ(hooks.lines[0].second, "Czas transmisji (ramka): 120ms");
}

} // namespace
} // namespace zorva::test

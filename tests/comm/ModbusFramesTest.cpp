#include "CommFixture.h"

#include "comm/ModbusFraming.h"

#include <vector>

namespace zorva::test {
namespace {

constexpr uint32_t Rtu = 0, Ascii = 1, Tcp = 2;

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
        SetUp();
        AddDevice(c.protocol, c.slot, c.address, c.values);
        ASSERT_EQ(BuildRequestQueues(), 1u);
        SendRequest(RequestQueues[c.slot].Entries[0], c.slot, hooks);
        ASSERT_EQ(hooks.sent.size(), 1u);
        EXPECT_EQ(hooks.sent[0].slot, c.slot);
        EXPECT_EQ(hooks.sent[0].device, 0u);
        EXPECT_EQ(hooks.sent[0].frame, c.frame);
        const SlotState &state = SlotStates[c.slot];
        EXPECT_EQ(std::vector<uint8_t>(state.TxBuffer, state.TxBuffer + state.TxLength), c.frame);
    }
}

TEST_F(ModbusFramesTest, SendRequestChargesEverySendToItsDevice)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    AddDevice(Rtu, 0, 2, {{0, 0, 0}});
    BuildRequestQueues();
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
    hooks.lines.clear();
    SendRequest(RequestQueues[2].Entries[0], 2, hooks);
    ASSERT_EQ(hooks.lines.size(), 1u);
    EXPECT_EQ(hooks.lines[0].first, 2u);
    EXPECT_TRUE(hooks.lines[0].second.startsWith("TX [017]: 0x3A 0x30 0x31 0x30 0x33 "));
    EXPECT_TRUE(hooks.lines[0].second.endsWith("0x46 0x41 0x0D 0x0A "));
}

TEST_F(ModbusFramesTest, EchoLineLengthHasThreeDigits)
{
    const std::vector<uint8_t> bytes(1005, 0xAB);
    EXPECT_EQ(FrameEchoLine(u"RX", bytes.data(), 0), "RX [000]: ");
    EXPECT_EQ(FrameEchoLine(u"RX", bytes.data(), 1), "RX [001]: 0xAB ");
    EXPECT_TRUE(FrameEchoLine(u"RX", bytes.data(), 1005).startsWith("RX [005]: 0xAB 0xAB "));
}

TEST_F(ModbusFramesTest, ExpectedReplyLengthIsKnownFromTheRequest)
{
    const ReadRequest two{1, 3, 0, 2};
    const ReadRequest eighteen{17, 4, 300, 18};
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Rtu), two), 9u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Ascii), two), 19u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Tcp), two), 13u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Rtu), eighteen), 41u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Ascii), eighteen), 83u);
    EXPECT_EQ(ExpectedReplyLength(*FramingFor(Tcp), eighteen), 45u);
    EXPECT_EQ(FramingFor(3), nullptr);
}

} // namespace
} // namespace zorva::test

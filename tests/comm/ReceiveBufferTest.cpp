/*
 * Feeds bytes into a slot through ComAfterReceive and runs its end-of-frame countdown by hand, to
 * check where one frame ends and the next begins. Each arrival restarts the countdown from the
 * slot's FrameGap, and the tick that runs it out hands over everything gathered so far as one
 * frame. Most tests do both on one thread; the last one appends and takes on two threads at once.
 */
#include "CommFixture.h"

#include <thread>
#include <vector>

namespace zorva::test {
namespace {

class ReceiveBufferTest : public CommTest {
protected:
    // Runs the end-of-frame countdown of the slot for `ticks` ticks; the frames that ended.
    std::vector<std::vector<uint8_t>> Tick(uint32_t slot, int ticks)
    {
        std::vector<std::vector<uint8_t>> frames;
        SlotState &state = SlotStates[slot];
        // A tick that ends a frame returns its length, possibly zero, and an empty frame is still
        // recorded. The bytes are copied out at once because later frames reuse the same
        // FrameBuffer.
        for (int i = 0; i < ticks; ++i)
            if (const auto length = state.Rx.CountDownEndOfFrame(state.FrameBuffer))
                frames.emplace_back(state.FrameBuffer, state.FrameBuffer + *length);
        return frames;
    }
};

TEST_F(ReceiveBufferTest, ChunksCloserThanTheGapFormOneFrame)
{
    SlotStates[1].FrameGap = 3;
    const std::vector<uint8_t> first = Hex("01 03 04 00");
    const std::vector<uint8_t> second = Hex("0A 00 14 DA 3E");
    ComAfterReceive(1, first.data(), 4);
    EXPECT_TRUE(Tick(1, 2).empty());
    ComAfterReceive(1, second.data(), 5);
    // Four ticks have now passed since the first chunk, more than the gap of 3, so this holds only
    // because the second chunk restarted the count.
    EXPECT_TRUE(Tick(1, 2).empty());
    const auto frames = Tick(1, 5);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], Hex("01 03 04 00 0A 00 14 DA 3E"));
}

TEST_F(ReceiveBufferTest, APauseLongerThanTheGapSplitsTheReply)
{
    const std::vector<uint8_t> bytes = Hex("01 03 04 00 0A 00 14 DA 3E");
    ComAfterReceive(0, bytes.data(), 4);
    const auto head = Tick(0, 2);
    ComAfterReceive(0, bytes.data() + 4, 5);
    const auto tail = Tick(0, 2);
    ASSERT_EQ(head.size(), 1u);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(head[0].size(), 4u);
    EXPECT_EQ(tail[0].size(), 5u);
}

TEST_F(ReceiveBufferTest, BytesBeyondTheCapacityAreDropped)
{
    const std::vector<uint8_t> bytes(1000, 0x55);
    ComAfterReceive(0, bytes.data(), 1000);
    ComAfterReceive(0, bytes.data(), 100);
    ComAfterReceive(0, bytes.data(), 1);
    // 1101 bytes arrived before this first tick; what fitted is still delivered, as one frame.
    const auto frames = Tick(0, 2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), ReceiveBuffer::Capacity);
}

TEST_F(ReceiveBufferTest, DisarmedCountdownKeepsTheBytesForTheNextFrame)
{
    const std::vector<uint8_t> bytes = Hex("AA BB");
    ComAfterReceive(0, bytes.data(), 1);
    SlotStates[0].Rx.ArmEndOfFrame(0); // the reply timed out
    EXPECT_TRUE(Tick(0, 5).empty());
    ComAfterReceive(0, bytes.data() + 1, 1);
    // The second byte armed the countdown again, and the frame starts with the byte kept from
    // before.
    const auto frames = Tick(0, 2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], Hex("AA BB"));
}

TEST_F(ReceiveBufferTest, EthernetWaitEndsWithAnEmptyTake)
{
    SlotStates[EthSlot].Rx.ArmEndOfFrame(3);
    EXPECT_TRUE(Tick(EthSlot, 2).empty());
    const auto frames = Tick(EthSlot, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].empty());
    const uint8_t byte = 1;
    ComAfterReceive(EthSlot, &byte, 1); // not a serial slot
    EXPECT_TRUE(Tick(EthSlot, 10).empty());
}

// The receive thread appends while the timer thread takes frames: every byte arrives once and in
// order (also run under ThreadSanitizer).
class ReceiveBufferThreaded : public ReceiveBufferTest {};

TEST_F(ReceiveBufferThreaded, NoByteIsLostBetweenTheReceiveAndTimerThreads)
{
    SlotStates[0].FrameGap = 1;
    std::vector<uint8_t> sent(ReceiveBuffer::Capacity);
    // The i / 256 term shifts the pattern by one every 256 bytes (index 0 gives 0, index 256 gives
    // 1), so a lost or repeated block of 256 shows up too.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        // Chunk sizes cycle from 1 to 7, and the last one is cut to what remains.
        for (size_t at = 0, chunk = 1; at < sent.size(); at += chunk, chunk = chunk % 7 + 1)
            ComAfterReceive(0, sent.data() + at, static_cast<uint32_t>(std::min(chunk, sent.size() - at)));
        done = true;
    });
    std::vector<uint8_t> received;
    while (true) {
        // Read before the tick: once it is true the receiver makes no more calls, so the re-arming
        // below cannot overlap with them.
        const bool last = done.load();
        for (const auto &frame : Tick(0, 1))
            received.insert(received.end(), frame.begin(), frame.end());
        if (last && received.size() >= sent.size())
            break;
        if (last)
            ComAfterReceive(0, nullptr, 0); // re-arms for what is left
    }
    receiver.join();
    EXPECT_EQ(received, sent);
}

} // namespace
} // namespace zorva::test

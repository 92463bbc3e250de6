/*
 * Drives the Ethernet slot against a real TCP server on the loopback address, both in the test's
 * own thread. The first tests call EthernetSlot directly: connect and send, accept at the far end,
 * read what comes back. The later ones go through RunningTransmission, which takes the device from
 * the global Project and looks its address up with a resolver that the test supplies. Elapsed time
 * is part of what is tested, with lower bounds for the pauses and wide upper bounds that a
 * blocking lookup of a minute would break.
 */
#include "comm/EthernetSlot.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "platform/HostLookup.h"

#include "peers/LoopbackPorts.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace zorva {
namespace {

using Clock = std::chrono::steady_clock;

// Twelve bytes: a six-byte header whose last two bytes give the length 6, then unit 1, function 3,
// start 0 and two registers.
const uint8_t Request[] = {0, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 2};
const QHostAddress Local(QHostAddress::LocalHost);

ComponentRecord Device(uint32_t port)
{
    ComponentRecord device{};
    CopyStringToWideBuffer(device.IPAddress, QStringLiteral("127.0.0.1"));
    device.Port = port;
    return device;
}

class EthernetSlotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost)); }

    // The far end of the connection the slot has just made, with what it received.
    std::unique_ptr<QTcpSocket> Accept(QByteArray *received)
    {
        // No event loop runs here, so the blocking wait is what lets the server take the
        // connection; after 2 seconds without one the caller gets null.
        if (!m_server.waitForNewConnection(2000))
            return nullptr;
        std::unique_ptr<QTcpSocket> peer(m_server.nextPendingConnection());
        // The server is the parent of the sockets it hands out; without that parent the unique_ptr
        // is the sole owner.
        peer->setParent(nullptr);
        // TCP may deliver the request in pieces, so reading goes on until 12 bytes are there or 2
        // seconds pass with nothing new.
        while (received->size() < qsizetype(sizeof Request) && peer->waitForReadyRead(2000))
            *received += peer->readAll();
        return peer;
    }

    QTcpServer m_server;
    EthernetSlot m_slot;
};

TEST_F(EthernetSlotTest, EveryRequestHasItsOwnConnectionOnTheLow16BitsOfThePort)
{
    // Setting bit 16 leaves the low half as it was: port 50000 becomes 115536, whose low 16 bits
    // are 50000 again.
    const ComponentRecord device = Device(m_server.serverPort() + 0x10000u);
    for (int request = 0; request < 2; ++request) {
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(m_slot.EthConnect(Local, device, 2, Request, sizeof Request));
        EXPECT_GE(Clock::now() - start, EthernetSlot::PauseBeforeConnect);
        QByteArray received;
        const std::unique_ptr<QTcpSocket> peer = Accept(&received);
        ASSERT_TRUE(peer);
        EXPECT_EQ(received, QByteArray(reinterpret_cast<const char *>(Request), sizeof Request));
    }
    // Two requests gave two accepted connections, and no further one may be waiting.
    EXPECT_FALSE(m_server.hasPendingConnections());
}

TEST_F(EthernetSlotTest, AReadTakesWhatHasArrivedUpTo1024Bytes)
{
    ASSERT_TRUE(m_slot.EthConnect(Local, Device(m_server.serverPort()), 2, Request, sizeof Request));
    QByteArray received;
    const std::unique_ptr<QTcpSocket> peer = Accept(&received);
    ASSERT_TRUE(peer);
    std::vector<uint8_t> buffer(2048, 0);
    // Nothing has been sent yet: a read of zero bytes still counts as a success, unlike the failed
    // read at the end of this test.
    EXPECT_EQ(m_slot.EthReadReply(buffer.data(), 1024), 0u);

    peer->write(QByteArray(1500, 'x'));
    ASSERT_TRUE(peer->waitForBytesWritten(2000));
    EXPECT_EQ(m_slot.EthReadReply(buffer.data(), 1024), 1024u);
    EXPECT_EQ(buffer[1023], 'x');
    // The byte after the limit keeps its zero, so the read did not write past the 1024 bytes it
    // was allowed.
    EXPECT_EQ(buffer[1024], 0);

    // With the connection gone and nothing left, the read itself fails.
    m_slot.EthDisconnect();
    EXPECT_FALSE(m_slot.EthReadReply(buffer.data(), 1024));
}

TEST_F(EthernetSlotTest, AnUnansweredConnectGivesUpAfterTheGap)
{
    test::StalledListener stalled;
    ASSERT_TRUE(stalled.Start());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(m_slot.EthConnect(Local, Device(stalled.port()), 50, Request, sizeof Request));
    // The lower bound sits 5 ms under the sum of 20 ms and 500 ms.
    const auto elapsed = Clock::now() - start;
    // 20 ms, then a connect timeout of 50 ticks of 10 ms: not the system's own of minutes.
    EXPECT_GE(elapsed, std::chrono::milliseconds(515));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A resolver that stands for a name server that never answers: no query leaves the machine. It
// gives up after far longer than anything here may wait for it.
QHostAddress HangingResolver(const QString &)
{
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return {};
}

QHostAddress UnknownName(const QString &)
{
    return {};
}

// Drops the lines it is given; it is here because RunningTransmission takes a sink.
class CountingLines : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &) override {}
};

TEST_F(EthernetSlotTest, EveryAddressComesBackWithinTheConnectTimeoutAndNoLookupBlocks)
{
    const struct {
        const char *text;
        HostLookup::Resolver resolver;
        bool connects;
    } cases[] = {
        {"127.0.0.1", {}, true},
        {"  127.0.0.1 ", {}, true},
        {"", {}, false},
        {"no-such-device", UnknownName, false},
        {"slow-name-server", HangingResolver, false},
    };
    for (const auto &c : cases) {
        NewProject();
        Project.DeviceCount = 1;
        ComponentRecord &device = Project.Components[0];
        // The assignment replaces the whole record, so the slot and the address under test must be
        // set after it.
        device = Device(m_server.serverPort());
        device.Slot = EthSlot;
        CopyStringToWideBuffer(device.IPAddress, QString::fromUtf8(c.text));
        CountingLines lines;
        // Declared after the sink, so it is destroyed before it at the end of each case.
        RunningTransmission links(lines, TransmissionHooks{});
        SlotStates[EthSlot].FrameGap = 5;
        links.LookUpAddresses(c.resolver);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(links.EthConnect(0, Request, sizeof Request), c.connects) << c.text;
        // 20 ms before the connect and its timeout of 50 ms; never the lookup's minute.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << c.text;
        links.EthDisconnect();
        while (m_server.hasPendingConnections())
            delete m_server.nextPendingConnection();
    }
    // Project is global; the last case's device must not stay behind for other tests.
    NewProject();
}

TEST_F(EthernetSlotTest, AStopReturnsPromptlyWhileALookupIsPending)
{
    NewProject();
    Project.DeviceCount = 1;
    Project.PoolingTime = 1;
    ComponentRecord &device = Project.Components[0];
    device = Device(m_server.serverPort());
    device.Slot = EthSlot;
    device.Count = 1;
    device.Timeout = 10;
    CopyStringToWideBuffer(device.IPAddress, QStringLiteral("slow-name-server"));
    CountingLines lines;
    RunningTransmission links(lines, TransmissionHooks{});
    SlotStates[EthSlot].FrameGap = 5;
    SlotStates[EthSlot].SlotConnected = true;
    // Reads the device set up above, so it has to come after the fields are filled in and before
    // polling starts.
    BuildRequestQueues();
    links.LookUpAddresses(HangingResolver);
    links.StartTimer();
    // Polling goes on: the device times out while its name is looked up.
    test::WaitUntil([] { return Statistics.Timeouts[0].load() > 0; });
    EXPECT_GT(Statistics.Timeouts[0].load(), 0u);
    // The clock starts once a timeout has been counted, so the stop alone is measured, while the
    // resolver still sleeps out its minute.
    const Clock::time_point start = Clock::now();
    links.StopTimer();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)); // not the lookup's minute
    ResetCommRuntime();
    NewProject();
}

} // namespace
} // namespace zorva

#include "comm/EthernetSlot.h"

#include "peers/LoopbackPorts.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace zorva {
namespace {

using Clock = std::chrono::steady_clock;

const uint8_t Request[] = {0, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 2};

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
        if (!m_server.waitForNewConnection(2000))
            return nullptr;
        std::unique_ptr<QTcpSocket> peer(m_server.nextPendingConnection());
        peer->setParent(nullptr);
        while (received->size() < qsizetype(sizeof Request) && peer->waitForReadyRead(2000))
            *received += peer->readAll();
        return peer;
    }

    QTcpServer m_server;
    EthernetSlot m_slot;
};

TEST_F(EthernetSlotTest, EveryRequestHasItsOwnConnectionOnTheLow16BitsOfThePort)
{
    const ComponentRecord device = Device(m_server.serverPort() + 0x10000u);
    for (int request = 0; request < 2; ++request) {
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(m_slot.EthConnect(device, 2, Request, sizeof Request));
        EXPECT_GE(Clock::now() - start, EthernetSlot::PauseBeforeConnect);
        QByteArray received;
        const std::unique_ptr<QTcpSocket> peer = Accept(&received);
        ASSERT_TRUE(peer);
        EXPECT_EQ(received, QByteArray(reinterpret_cast<const char *>(Request), sizeof Request));
    }
    EXPECT_FALSE(m_server.hasPendingConnections());
}

TEST_F(EthernetSlotTest, AReadTakesWhatHasArrivedUpTo1024Bytes)
{
    ASSERT_TRUE(m_slot.EthConnect(Device(m_server.serverPort()), 2, Request, sizeof Request));
    QByteArray received;
    const std::unique_ptr<QTcpSocket> peer = Accept(&received);
    ASSERT_TRUE(peer);
    std::vector<uint8_t> buffer(2048, 0);
    EXPECT_EQ(m_slot.EthReadReply(buffer.data(), 1024), 0u);

    peer->write(QByteArray(1500, 'x'));
    ASSERT_TRUE(peer->waitForBytesWritten(2000));
    EXPECT_EQ(m_slot.EthReadReply(buffer.data(), 1024), 1024u);
    EXPECT_EQ(buffer[1023], 'x');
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
    EXPECT_FALSE(m_slot.EthConnect(Device(stalled.port()), 5, Request, sizeof Request));
    const auto elapsed = Clock::now() - start;
    // 20 ms, then a connect timeout of 5 ticks of 10 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(65));
    EXPECT_LT(elapsed, std::chrono::milliseconds(250));
}

} // namespace
} // namespace zorva

#include "platform/TcpClient.h"

#include "peers/LoopbackPorts.h"
#include "peers/ModbusPeer.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <thread>

namespace zorva {
namespace {

using namespace std::chrono_literals;
using test::ModbusPeer;
using Clock = std::chrono::steady_clock;

const QString kLoopback = QStringLiteral("127.0.0.1");
// Read holding registers 0..1 of unit 1, transaction 1.
const QByteArray kRequest = QByteArray::fromHex("000100000006010300000002");
const QByteArray kReply = QByteArray::fromHex("000100000007010304000a0014");

// Runs the body on a thread without an event loop, as the transmission timer's is.
void OnWorkerThread(const std::function<void()> &body)
{
    std::thread worker(body);
    worker.join();
}

// Reads until count bytes have come or the time is up.
QByteArray ReadUpTo(TcpClient &client, qsizetype count, int timeoutMs = 3000)
{
    QByteArray all;
    const QDeadlineTimer deadline(timeoutMs);
    while (all.size() < count && !deadline.hasExpired()) {
        QByteArray part;
        if (!client.Read(&part, count - all.size(), int(deadline.remainingTime())))
            break;
        all += part;
    }
    return all;
}

class TcpClientThreaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::RegisterMap registers;
        registers[1].holding = {{0, 10}, {1, 20}};
        test::ReplyHooks hooks;
        hooks.corrupt = {2};
        ASSERT_TRUE(m_peer.Start(ModbusPeer::Framing::Tcp, registers, hooks)) << m_peer.errorText().toStdString();
    }

    ModbusPeer m_peer;
};

TEST_F(TcpClientThreaded, ExchangesModbusFramesOnAThreadWithoutEventLoop)
{
    TcpClient client;
    OnWorkerThread([&] {
        ASSERT_TRUE(client.Connect(kLoopback, m_peer.port(), 1000)) << client.ErrorText().toStdString();
        EXPECT_TRUE(client.IsConnected());
        ASSERT_TRUE(client.Write(kRequest)) << client.ErrorText().toStdString();
        EXPECT_EQ(ReadUpTo(client, kReply.size()), kReply);

        // Every request makes its own connection; the slave breaks the length of its second reply.
        ASSERT_TRUE(client.Connect(kLoopback, m_peer.port(), 1000)) << client.ErrorText().toStdString();
        ASSERT_TRUE(client.Write(kRequest));
        QByteArray broken = kReply;
        broken[5] = char(kReply[5] + 1);
        EXPECT_EQ(ReadUpTo(client, kReply.size()), broken);
    });
    // The stop of transmission closes the connection on the main thread once the timer's is gone.
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
    QByteArray bytes;
    EXPECT_FALSE(client.Read(&bytes, 1024, 0));
    EXPECT_FALSE(client.Write(kRequest));
}

TEST_F(TcpClientThreaded, ReadTakesAtMostWhatIsAskedAndWaitsAtMostItsWait)
{
    OnWorkerThread([&] {
        TcpClient client;
        ASSERT_TRUE(client.Connect(kLoopback, m_peer.port(), 1000));

        QByteArray bytes;
        const auto start = Clock::now();
        EXPECT_TRUE(client.Read(&bytes, 1024, 100)) << "nothing arrived is not an error";
        const auto waited = Clock::now() - start;
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_GE(waited, 90ms);
        EXPECT_LT(waited, 1000ms);

        ASSERT_TRUE(client.Write(kRequest));
        EXPECT_EQ(ReadUpTo(client, 5), kReply.left(5));
        EXPECT_EQ(ReadUpTo(client, kReply.size() - 5), kReply.mid(5)) << "what was not taken stays";
    });
}

// A reply left unread (its request was given up) never reaches the next request, which connects
// anew: what the new connection reads is its own reply alone.
TEST_F(TcpClientThreaded, AReplyNotReadIsDroppedWithItsConnection)
{
    OnWorkerThread([&] {
        TcpClient client;
        ASSERT_TRUE(client.Connect(kLoopback, m_peer.port(), 1000));
        ASSERT_TRUE(client.Write(kRequest));
        ASSERT_TRUE(test::WaitUntil([&] { return test::UnreadOnConnectionTo(m_peer.port()) >= kReply.size(); }));
        ASSERT_TRUE(client.Connect(kLoopback, m_peer.port(), 1000)) << client.ErrorText().toStdString();
        QByteArray bytes;
        EXPECT_TRUE(client.Read(&bytes, 1024, 100));
        EXPECT_TRUE(bytes.isEmpty());
        // The slave breaks the length of its second reply: that one, and nothing of the first.
        ASSERT_TRUE(client.Write(kRequest));
        QByteArray broken = kReply;
        broken[5] = char(kReply[5] + 1);
        EXPECT_EQ(ReadUpTo(client, kReply.size()), broken);
        EXPECT_TRUE(client.Read(&bytes, 1024, 100));
        EXPECT_TRUE(bytes.isEmpty());
    });
}

TEST(TcpClientConnectThreaded, ClosedPortFailsAtOnce)
{
    const quint16 port = test::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    OnWorkerThread([&] {
        TcpClient client;
        // Far sooner than the connect's limit, however loaded the machine.
        const auto start = Clock::now();
        EXPECT_FALSE(client.Connect(kLoopback, port, 60000));
        EXPECT_LT(Clock::now() - start, 20s);
        EXPECT_FALSE(client.ErrorText().isEmpty());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(client.Write(kRequest));
    });
}

// A peer that answers and closes at once, on IPv4 and on IPv6 loopback: what it sent is still read,
// then the read fails and the client counts as not connected.
TEST(TcpClientCloseThreaded, WhatAPeerSentBeforeClosingIsReadThenTheReadFails)
{
    for (const QHostAddress &loopback : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(loopback.toString().toStdString());
        QTcpServer server;
        if (!server.listen(loopback)) {
            ASSERT_NE(loopback, QHostAddress(QHostAddress::LocalHost));
            continue; // no IPv6 here
        }
        TcpClient client;
        std::thread worker([&] { ASSERT_TRUE(client.Connect(loopback, server.serverPort(), 1000)); });
        ASSERT_TRUE(server.waitForNewConnection(2000));
        worker.join();
        QTcpSocket *peer = server.nextPendingConnection();
        peer->write(kReply);
        peer->flush();
        peer->disconnectFromHost();
        if (peer->state() != QAbstractSocket::UnconnectedState)
            peer->waitForDisconnected(1000);

        OnWorkerThread([&] {
            EXPECT_EQ(ReadUpTo(client, kReply.size()), kReply);
            QByteArray bytes;
            EXPECT_FALSE(client.Read(&bytes, 1024, 100));
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_FALSE(client.IsConnected());
            EXPECT_FALSE(client.Write(kRequest));
        });
    }
}

TEST(TcpClientConnectThreaded, SilentPeerRunsIntoTheConnectTimeout)
{
    test::StalledListener listener;
    ASSERT_TRUE(listener.Start());
    OnWorkerThread([&] {
        TcpClient client;
        const auto start = Clock::now();
        EXPECT_FALSE(client.Connect(kLoopback, listener.port(), 200));
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 190ms);
        EXPECT_LT(waited, 1500ms);
        EXPECT_FALSE(client.ErrorText().isEmpty());
        EXPECT_FALSE(client.IsConnected());
    });
}

} // namespace
} // namespace zorva

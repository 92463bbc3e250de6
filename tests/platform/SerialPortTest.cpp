#include "platform/IniFile.h"
#include "platform/SerialPort.h"

#include "TestSupport.h"
#include "Waits.h"
#include "peers/ModbusPeer.h"
#include "peers/PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace zorva {
namespace {

using namespace std::chrono_literals;
using test::ModbusPeer;
using test::PtyPair;

// Collects what a port's thread hands over, for the test thread to wait on.
class Received {
public:
    SerialPort::ReceiveHandler Handler()
    {
        return [this](const char *bytes, qsizetype count) {
            std::lock_guard lock(m_mutex);
            m_bytes.append(bytes, count);
            ++m_calls;
            m_changed.notify_all();
        };
    }

    // What has arrived once there are at least count bytes, or when the time is up.
    QByteArray WaitFor(qsizetype count, std::chrono::milliseconds timeout = 3s)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return m_bytes.size() >= count; });
        return m_bytes;
    }

    // What has arrived once it ends with tail, or when the time is up.
    QByteArray WaitForTail(const QByteArray &tail, std::chrono::milliseconds timeout = 3s)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return m_bytes.endsWith(tail); });
        return m_bytes;
    }

    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_bytes;
    int m_calls = 0;
};

SerialSettings LineSettings(const QString &device)
{
    SerialSettings settings;
    settings.device = device;
    settings.baudRate = 19200;
    return settings;
}

QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

std::chrono::microseconds ProcessCpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval &t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

// A pty whose master end the test reads itself: a byte the port writes is there as soon as the
// write returns, with no relay between.
class BarePty {
public:
    BarePty()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios settings{};
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || tcgetattr(m_master, &settings) != 0)
            return;
        cfmakeraw(&settings);
        if (tcsetattr(m_master, TCSANOW, &settings) == 0)
            m_device = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~BarePty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    BarePty(const BarePty &) = delete;
    BarePty &operator=(const BarePty &) = delete;

    // Empty when the pty could not be made.
    QString device() const { return m_device; }
    // What arrives at the master, once it ends with tail or when the time is up.
    QByteArray ReadUntilTail(const QByteArray &tail, std::chrono::milliseconds timeout = 10s) const
    {
        QByteArray bytes;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!bytes.endsWith(tail)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{m_master, POLLIN, 0};
            if (left <= 0ms || ::poll(&fd, 1, static_cast<int>(left.count())) != 1)
                break;
            bytes += ReadAll();
        }
        return bytes;
    }
    // Everything waiting at the master, without waiting for more.
    QByteArray ReadAll() const
    {
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, got);
        return bytes;
    }
    bool Write(const QByteArray &bytes) const { return ::write(m_master, bytes.constData(), bytes.size()) == bytes.size(); }

private:
    int m_master;
    QString m_device;
};

TEST(SerialPortWrite, TheFrameIsOnTheLineWhenWriteReturnsWhileThePortThreadIsBusy)
{
    BarePty pty;
    ASSERT_FALSE(pty.device().isEmpty());
    // The port's thread is held inside its receive callback until the frame has been checked.
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool release = false;
    SerialPort port;
    ASSERT_TRUE(port.Open(LineSettings(pty.device()), [&](const char *, qsizetype) {
        std::unique_lock lock(mutex);
        inCallback = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    })) << port.ErrorText().toStdString();
    ASSERT_TRUE(pty.Write("x"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inCallback; }));
    }

    // The pty's own hand-over to its far end takes a moment of the kernel's; the port's thread
    // stays held all the while.
    const QByteArray frame = QByteArray::fromHex("010300000002c40b");
    EXPECT_TRUE(port.Write(frame));
    EXPECT_EQ(pty.ReadUntilTail(frame), frame) << "the frame waits for the port's thread";

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    port.Close();
}

TEST(SerialPortWrite, AFullOutputBufferFailsTheWriteAndDropsWhatWaitsThere)
{
    BarePty pty;
    ASSERT_FALSE(pty.device().isEmpty());
    SerialPort port;
    ASSERT_TRUE(port.Open(LineSettings(pty.device()), [](const char *, qsizetype) {})) << port.ErrorText().toStdString();
    // 17 bytes, the longest request, so that the buffer's end falls inside a frame. Nobody reads
    // the far end, as with a stalled line.
    const QByteArray frame(":010300000002FA\r\n");
    ASSERT_EQ(frame.size(), 17);
    int written = 0;
    while (written < 1'000'000 && port.Write(frame))
        ++written;
    ASSERT_LT(written, 1'000'000) << "the line never filled";
    EXPECT_GT(written, 0);
    EXPECT_TRUE(port.IsOpen());

    // What had reached the far end before the buffer filled stays. What had not left then would
    // leave late, before any later frame: it is dropped, so less than the frames written arrives,
    // and the next frame follows what had arrived.
    const QByteArray next(":020300000002F9\r\n");
    EXPECT_TRUE(port.Write(next));
    const QByteArray arrived = pty.ReadUntilTail(next);
    ASSERT_TRUE(arrived.endsWith(next)) << arrived.size() << " bytes";
    const QByteArray before = arrived.chopped(next.size());
    EXPECT_LT(before.size(), written * frame.size());
    EXPECT_EQ(before, frame.repeated(written + 1).left(before.size()));
}

class SerialPortThreaded : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pty.Start()) << m_pty.errorText().toStdString(); }

    PtyPair m_pty;
};

TEST_F(SerialPortThreaded, BytesPassBothWaysWholeAndInOrder)
{
    Received atFirst;
    Received atSecond;
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.Open(LineSettings(m_pty.first()), atFirst.Handler())) << first.ErrorText().toStdString();
    ASSERT_TRUE(second.Open(LineSettings(m_pty.second()), atSecond.Handler())) << second.ErrorText().toStdString();

    // More than the 8,192-byte read buffer, written from a thread other than the owner's, as the
    // timer thread does, each piece once the line has passed the one before (a write never waits
    // for room on the line).
    const QByteArray big = Pattern(3 * SerialPort::kBufferSize + 123);
    std::thread writer([&] {
        for (qsizetype at = 0; at < big.size(); at += 1000) {
            EXPECT_TRUE(first.Write(big.mid(at, 1000)));
            atSecond.WaitFor(std::min(at + 1000, big.size()));
        }
    });
    writer.join();
    EXPECT_EQ(atSecond.WaitFor(big.size()), big);

    const QByteArray reply = QByteArray::fromHex("010304000a0014da3e");
    ASSERT_TRUE(second.Write(reply));
    EXPECT_EQ(atFirst.WaitFor(reply.size()), reply);
}

TEST_F(SerialPortThreaded, NoCallbackAfterCloseAndThePortOpensAgain)
{
    Received atFirst;
    Received again;
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.Open(LineSettings(m_pty.first()), atFirst.Handler()));
    ASSERT_TRUE(second.Open(LineSettings(m_pty.second()), [](const char *, qsizetype) {}));
    ASSERT_TRUE(second.Write("ab"));
    ASSERT_EQ(atFirst.WaitFor(2), "ab");

    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(first.Write("lost"));
    const int callsAtClose = atFirst.Calls();
    ASSERT_TRUE(second.Write("after close"));

    // A stop and a new start of transmission open the same device again. Once what was written
    // after the close has come through, it has come too late for the closed port's callback.
    ASSERT_TRUE(first.Open(LineSettings(m_pty.first()), again.Handler())) << first.ErrorText().toStdString();
    ASSERT_TRUE(second.Write("cd"));
    EXPECT_TRUE(again.WaitForTail("cd").endsWith("cd"));
    EXPECT_EQ(atFirst.Calls(), callsAtClose);
}

TEST_F(SerialPortThreaded, ADeviceThatGoesAwayLeavesThePortThreadIdle)
{
    Received received;
    SerialPort port;
    ASSERT_TRUE(port.Open(LineSettings(m_pty.first()), received.Handler()));
    // A writer goes on writing while the device goes away, as the timer's thread would.
    std::atomic<bool> refused{false};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!port.Write("frame")) {
                refused = true;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    m_pty.Stop(); // as when a USB adapter is pulled out
    writer.join();
    EXPECT_TRUE(refused) << "writes still taken after the device went away";
    ASSERT_TRUE(test::WaitUntil([&] { return !port.IsOpen(); }));
    EXPECT_FALSE(port.Write("frame"));
    const auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms) << "the port thread spins on the failing device";
    EXPECT_EQ(received.Calls(), 0);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortThreaded, OpenFailsForAMissingDeviceOrASettingTheLineCannotTake)
{
    test::ScopedWorkFolder folder;
    test::WriteWholeFile(folder.file("plain-file"), "not a tty");
    struct Case {
        const char *name;
        QString device;
        int dataBits;
        SerialStopBits stopBits;
    };
    const Case cases[] = {
        {"missing device", folder.file("ttyMissing"), 8, SerialStopBits::One},
        {"not a terminal", folder.file("plain-file"), 8, SerialStopBits::One},
        {"no device given", QString(), 8, SerialStopBits::One},
        {"4 data bits", m_pty.first(), 4, SerialStopBits::One},
        {"9 data bits", m_pty.first(), 9, SerialStopBits::One},
        {"1.5 stop bits", m_pty.first(), 8, SerialStopBits::OneAndHalf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SerialSettings settings = LineSettings(c.device);
        settings.dataBits = c.dataBits;
        settings.stopBits = c.stopBits;
        SerialPort port;
        EXPECT_FALSE(port.Open(settings, [](const char *, qsizetype) {}));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.ErrorText().isEmpty());
        EXPECT_FALSE(port.Write("x"));
    }

    // The settings a pty can take open; a failed open before does not spoil the next one.
    SerialPort port;
    SerialSettings settings = LineSettings(m_pty.first());
    settings.dataBits = 4;
    ASSERT_FALSE(port.Open(settings, [](const char *, qsizetype) {}));
    settings.dataBits = 7;
    settings.stopBits = SerialStopBits::Two;
    EXPECT_TRUE(port.Open(settings, [](const char *, qsizetype) {})) << port.ErrorText().toStdString();
}

// The request and reply bytes are written out by hand, so the slave we did not write checks them.
TEST(ModbusPeerThreaded, SerialSlaveAnswersRtuAndAsciiRequests)
{
    struct Case {
        const char *name;
        ModbusPeer::Framing framing;
        QByteArray request;
        QByteArray reply; // empty: no reply is due
    };
    const Case cases[] = {
        {"RTU holding 0..1 of unit 1", ModbusPeer::Framing::Rtu, QByteArray::fromHex("010300000002c40b"),
         QByteArray::fromHex("010304000a0014da3e")},
        {"RTU input 3 of unit 2", ModbusPeer::Framing::Rtu, QByteArray::fromHex("020400030001c1f9"),
         QByteArray::fromHex("0204020007bcf2")},
        {"RTU read past the end", ModbusPeer::Framing::Rtu, QByteArray::fromHex("010300050001940b"),
         QByteArray::fromHex("018302c0f1")},
        {"RTU unit not served", ModbusPeer::Framing::Rtu, QByteArray::fromHex("050300000001858e"), {}},
        {"ASCII holding 0..1 of unit 1", ModbusPeer::Framing::Ascii, ":010300000002FA\r\n",
         ":010304000A0014DA\r\n"},
    };
    test::RegisterMap registers;
    registers[1].holding = {{0, 10}, {1, 20}};
    registers[2].input = {{3, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModbusPeer peer;
        ASSERT_TRUE(peer.Start(c.framing, registers)) << peer.errorText().toStdString();
        Received received;
        SerialPort port;
        ASSERT_TRUE(port.Open(LineSettings(peer.devicePath()), received.Handler())) << port.ErrorText().toStdString();
        ASSERT_TRUE(port.Write(c.request));
        if (c.reply.isEmpty())
            EXPECT_EQ(received.WaitFor(1, 500ms), QByteArray());
        else
            EXPECT_EQ(received.WaitFor(c.reply.size()), c.reply);
    }
}

TEST(ModbusPeerThreaded, HooksBreakOneReplyAndDelayAnother)
{
    test::RegisterMap registers;
    registers[1].holding = {{0, 10}, {1, 20}};
    test::ReplyHooks hooks;
    hooks.corrupt = {1};
    hooks.delayMs = {{3, 400}};
    ModbusPeer peer;
    ASSERT_TRUE(peer.Start(ModbusPeer::Framing::Rtu, registers, hooks)) << peer.errorText().toStdString();
    SerialPort port;
    Received received;
    ASSERT_TRUE(port.Open(LineSettings(peer.devicePath()), received.Handler()));

    const QByteArray request = QByteArray::fromHex("010300000002c40b");
    const QByteArray good = QByteArray::fromHex("010304000a0014da3e");
    QByteArray broken = good;
    broken[8] = char(0x3e ^ 0xff);

    ASSERT_TRUE(port.Write(request));
    EXPECT_EQ(received.WaitFor(9), broken);
    ASSERT_TRUE(port.Write(request)); // the retry is answered as it should be
    EXPECT_EQ(received.WaitFor(18), broken + good);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.Write(request));
    EXPECT_EQ(received.WaitFor(19, 200ms).size(), 18) << "the late reply came early";
    EXPECT_EQ(received.WaitFor(27), broken + good + good);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 400ms);
}

TEST(SerialDevicePath, ConfiguredPathElseTheNumberedSystemPort)
{
    EXPECT_EQ(SerialDevicePath(1, QString()), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(99, QString()), "/dev/ttyS98");
    EXPECT_EQ(SerialDevicePath(3, QStringLiteral("/dev/ttyUSB0")), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(3, QStringLiteral("  ")), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath(0, QString()), QString());

    test::ScopedWorkFolder folder;
    test::WriteWholeFile(folder.file("config.ini"), "[Ports]\ncom2=/dev/ttyUSB1\nCOM3=\n");
    const IniFile config(folder.file("config.ini"));
    EXPECT_EQ(SerialDevicePath(2, config), "/dev/ttyUSB1");
    EXPECT_EQ(SerialDevicePath(3, config), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath(1, config), "/dev/ttyS0");
}

} // namespace
} // namespace zorva

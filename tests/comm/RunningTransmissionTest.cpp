// The transmission's threads without a window: the 10 ms timer, a serial port's receive thread and
// the main thread, against real slaves. Run under ThreadSanitizer in CI.

#include "CommFixture.h"
#include "Warnings.h"

#include "comm/RunningTransmission.h"
#include "peers/ModbusPeer.h"
#include "peers/PtyPair.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace zorva::test {
namespace {

class RecordedLines : public TerminalSink {
public:
    void AddTerminalLine(uint32_t slot, const QString &line) override
    {
        const std::lock_guard lock(m_mutex);
        m_lines.emplace_back(slot, line);
    }
    std::vector<std::pair<uint32_t, QString>> Lines()
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, QString>> m_lines;
};

// Whether a descriptor of this process is open on the character device: a serial port's line,
// seen from outside the port.
bool DescriptorOpenOn(dev_t device)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        struct stat target {};
        if (::stat(entry.path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == device)
            return true;
    }
    return false;
}

bool Pump(const std::function<bool()> &condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class PollingLinksThreaded : public CommTest {};

TEST_F(PollingLinksThreaded, TheTimerPollsASerialAndTheEthernetSlotAndHandsOverToTheMainThread)
{
    RegisterMap registers;
    registers[1].holding = {{0, 10}, {1, 20}};
    ModbusPeer rtu, tcp;
    ASSERT_TRUE(rtu.Start(ModbusPeer::Framing::Rtu, registers)) << rtu.errorText().toStdString();
    ASSERT_TRUE(tcp.Start(ModbusPeer::Framing::Tcp, registers)) << tcp.errorText().toStdString();

    Project.PoolingTime = 1;
    Project.trans_echo = 3;
    // Timeouts generous enough for slaves on a loaded machine.
    AddDevice(0, 0, 1, {{0, 0, 0}, {0, 0, 1}}).Timeout = 300;
    ComponentRecord &eth = AddDevice(2, EthSlot, 1, {{0, 0, 1}});
    eth.Timeout = 300;
    CopyStringToWideBuffer(eth.IPAddress, QStringLiteral("127.0.0.1"));
    eth.Port = tcp.port();

    RecordedLines lines;
    std::vector<uint32_t> shown;
    bool offMainThread = false;
    // The values' change marks are taken on the timer's thread as the replies come, as the
    // dispatcher judges them; the drawing follows on the main thread.
    std::atomic<int> taken{0};
    std::atomic<bool> takenOnMainThread{false};
    int draws = 0;
    TransmissionHooks hooks;
    hooks.valuesTaken = [&] {
        takenOnMainThread = takenOnMainThread || IsMainThread();
        for (auto &row : ValueDirty)
            for (auto &mark : row)
                if (mark.exchange(0, std::memory_order_acquire) != 0)
                    ++taken;
    };
    hooks.drawValues = [&] {
        offMainThread |= !IsMainThread();
        ++draws;
    };
    hooks.showProgress = [&](uint32_t position) {
        offMainThread |= !IsMainThread();
        shown.push_back(position);
    };
    RunningTransmission links(lines, std::move(hooks));

    // Gaps of 200 ms and 500 ms: a slave and its pty that a loaded machine leaves waiting that
    // long between the bytes of a reply are rare, and no reply is then cut or missed.
    SlotStates[0].FrameGap = 20;
    SlotStates[EthSlot].FrameGap = 50;
    ASSERT_TRUE(links.OpenSerial(0, SerialSettings{rtu.devicePath()}));
    SlotStates[0].SlotConnected = true;
    SlotStates[EthSlot].SlotConnected = true;
    BuildRequestQueues();
    links.LookUpAddresses();
    links.StartTimer();
    const bool polled = Pump([] { return Statistics.Correct[1].load() >= 2; }, 60000);
    links.StopTimer();
    links.CloseSerial(0);
    links.CloseEthernet();
    ASSERT_TRUE(polled);

    EXPECT_EQ(CurrentValues[0][0].load(), 10.0f);
    EXPECT_EQ(CurrentValues[0][1].load(), 20.0f);
    EXPECT_EQ(CurrentValues[1][0].load(), 20.0f);
    // A slave the machine holds up past a gap or a timeout costs a retry, never a request: each
    // send ended in a reply taken or in its timeout, the stop leaving at most the last one open.
    for (uint32_t device : {0u, 1u}) {
        const uint32_t ended = Statistics.Correct[device].load() + Statistics.Timeouts[device].load();
        EXPECT_LE(ended, Statistics.Sent[device].load()) << "device " << device;
        EXPECT_LE(Statistics.Sent[device].load(), ended + 1) << "device " << device;
    }
    // Every value the parsing marked was taken before the timer stopped, and drawn after.
    EXPECT_GE(taken.load(), 3);
    EXPECT_FALSE(takenOnMainThread);
    EXPECT_TRUE(Pump([&draws] { return draws >= 1; }, 10000));

    const auto recorded = lines.Lines();
    ASSERT_GE(recorded.size(), 4u);
    EXPECT_EQ(recorded[0], std::make_pair(0u, QStringLiteral("TX [008]: 0x01 0x03 0x00 0x00 0x00 0x02 0xC4 0x0B ")));
    EXPECT_EQ(recorded[1].second.left(9), QStringLiteral("RX [009]:"));

    // What the connection asked for and is still waiting for its display interval shows the state
    // after the stop.
    EXPECT_TRUE(Pump([&shown] { return !shown.empty() && shown.back() == 0u; }, 10000));
    EXPECT_FALSE(offMainThread);
}

TEST_F(PollingLinksThreaded, APortWhoseDeviceWentAwayIsOpenedAgainWhenItIsBack)
{
    RegisterMap registers;
    registers[1].holding = {{0, 10}};
    ModbusPeer rtu;
    ASSERT_TRUE(rtu.Start(ModbusPeer::Framing::Rtu, registers)) << rtu.errorText().toStdString();
    Project.PoolingTime = 1;
    AddDevice(0, 0, 1, {{0, 0, 0}}).Timeout = 50;
    RecordedLines lines;
    RunningTransmission links(lines, TransmissionHooks{});
    SlotStates[0].FrameGap = 3;
    ASSERT_TRUE(links.OpenSerial(0, SerialSettings{rtu.devicePath()}));
    SlotStates[0].SlotConnected = true;
    BuildRequestQueues();
    links.StartTimer();
    EXPECT_TRUE(Pump([] { return Statistics.Correct[0].load() >= 1; }, 15000));

    // The adapter is pulled out: the far end of the pty goes, and with it our end.
    rtu.Stop();
    EXPECT_TRUE(Pump([] { return Statistics.Timeouts[0].load() >= 1; }, 15000));
    // It comes back under the same path: polling resumes without a restart.
    const uint32_t before = Statistics.Correct[0].load();
    ASSERT_TRUE(rtu.Start(ModbusPeer::Framing::Rtu, registers)) << rtu.errorText().toStdString();
    const bool resumed = Pump([before] { return Statistics.Correct[0].load() > before; }, 20000);
    links.StopTimer();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(links.CloseSerial(0));
}

TEST_F(PollingLinksThreaded, AStopOfAPortWhoseDeviceIsGoneReportsTheDisconnectError)
{
    ModbusPeer rtu;
    ASSERT_TRUE(rtu.Start(ModbusPeer::Framing::Rtu, RegisterMap{})) << rtu.errorText().toStdString();
    RecordedLines lines;
    RunningTransmission links(lines, TransmissionHooks{});
    ASSERT_TRUE(links.OpenSerial(0, SerialSettings{rtu.devicePath()}));
    struct stat line {};
    ASSERT_EQ(::stat(QFile::encodeName(rtu.devicePath()).constData(), &line), 0);
    ASSERT_TRUE(DescriptorOpenOn(line.st_rdev));
    Project.Slots[0].active = 1;
    SlotStates[0].SlotConnected = true;
    rtu.Stop();
    // The port's thread notices the far end going, and closes the line.
    ASSERT_TRUE(Pump([&line] { return !DescriptorOpenOn(line.st_rdev); }, 60000));
    const std::vector<SlotEvent> events = links.Stop();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SlotEvent::Kind::DisconnectError);
    EXPECT_EQ(events[0].text, QStringLiteral("COM Slot 1: Błąd rozłączenia"));
    EXPECT_FALSE(SlotStates[0].SlotConnected);
}

TEST_F(PollingLinksThreaded, ATickThatThrowsIsLoggedAndTheTimerGoesOn)
{
    RecordedLines lines;
    const CapturedWarnings log;
    std::atomic<int> seconds{0};
    TransmissionHooks hooks;
    // The one-second duty throws every time it runs.
    hooks.alarmSecond = [&seconds] {
        ++seconds;
        throw std::runtime_error("duty fails");
    };
    RunningTransmission links(lines, std::move(hooks));
    links.StartTimer();
    const QString failed = QStringLiteral("A transmission tick failed: duty fails");
    const bool survived = Pump([&] { return log.With(failed).size() >= 3; }, 15000);
    const bool running = links.TimerRunning();
    links.StopTimer();
    EXPECT_TRUE(survived) << log.All().toStdString();
    EXPECT_TRUE(running);
    // Each throw is logged once.
    EXPECT_EQ(log.With(failed).size(), seconds.load());
}

TEST_F(PollingLinksThreaded, AFrameTheLineDoesNotTakeIsSaidOnTheSlotsPage)
{
    const QString refused = QStringLiteral("Błąd wysyłania ramki");
    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    const auto refusals = [&refused](RecordedLines &lines) {
        int count = 0;
        for (const auto &[slot, line] : lines.Lines())
            count += slot == 1 && line == refused;
        return count;
    };

    // A port that cannot be opened again.
    {
        RecordedLines lines;
        RunningTransmission links(lines, TransmissionHooks{});
        ASSERT_FALSE(links.OpenSerial(1, SerialSettings{QStringLiteral("/nonexistent/tty")}));
        links.SendSerial(1, frame, sizeof frame);
        EXPECT_EQ(refusals(lines), 1);
    }

    // An open line whose far end takes nothing: once its buffers are full, every frame is refused.
    PtyPair pair;
    ASSERT_TRUE(pair.Start()) << pair.errorText().toStdString();
    RecordedLines lines;
    RunningTransmission links(lines, TransmissionHooks{});
    ASSERT_TRUE(links.OpenSerial(1, SerialSettings{pair.first()}));
    int sends = 0;
    for (; sends < 200000 && refusals(lines) == 0; ++sends)
        links.SendSerial(1, frame, sizeof frame);
    EXPECT_EQ(refusals(lines), 1);
    EXPECT_GT(sends, 1);
    EXPECT_TRUE(links.CloseSerial(1));
}

} // namespace
} // namespace zorva::test

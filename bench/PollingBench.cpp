// The polling figures against pymodbus: the cycle time of 50 devices on one pty slot, of 20 devices
// on the Ethernet slot and of 200 Ethernet devices at the default settings, each divided by its
// floor, and the CPU the transmission alone takes while it runs with nothing to poll and while it
// polls 200 devices over loopback TCP (the whole program's share is program_bench's).
// The floor is the least a cycle can take on the 10 ms tick grid: a reply is taken at a tick, one
// frame gap after its last byte, so a reply shorter than a tick costs no time of its own.
// Plain timing main; run from a Release build.

#include "BenchMeasures.h"
#include "comm/EthernetSlot.h"
#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"
#include "platform/SerialPort.h"
#include "platform/TcpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>


using namespace zorva;
using namespace zorva::bench;
using Clock = std::chrono::steady_clock;
using test::ModbusPeer;

namespace {

constexpr double TickMs = 10.0;
constexpr int FrameGapTicks = 2; // tim_com and tim_eth "10 ms"

// One serial request: the reply's last byte comes `replyMs` after the frame left at a tick; the
// frame is taken `gap` ticks after the tick before that byte.
double SerialRequestFloorMs(double replyMs, int gapTicks)
{
    return TickMs * (std::floor(replyMs / TickMs) + gapTicks);
}

// One Ethernet request: the tick that sends it pauses before the connect and connects, so the
// ticks it overran are skipped; the reply is read `gap` ticks after the tick that sent it.
double EthernetRequestFloorMs(double connectMs, int gapTicks)
{
    const double pause = std::chrono::duration<double, std::milli>(EthernetSlot::PauseBeforeConnect).count();
    return TickMs * (std::ceil((pause + connectMs) / TickMs) + gapTicks - 1);
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The main thread's event loop, as the program runs it.
void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keeps the cycle times the sequence reports at the end of each cycle.
class CycleTimes : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &line) override
    {
        static const QRegularExpression sequence(QStringLiteral("^Czas transmisji \\(sekwencja\\): (\\d+)ms$"));
        const QRegularExpressionMatch match = sequence.match(line);
        const std::lock_guard lock(m_mutex);
        if (match.hasMatch())
            m_cycles.push_back(match.captured(1).toDouble());
        else if (line == QLatin1String("Timeout") || line == QLatin1String("Błąd CRC"))
            ++m_faults;
    }
    std::vector<double> Cycles()
    {
        const std::lock_guard lock(m_mutex);
        return m_cycles;
    }
    int Faults()
    {
        const std::lock_guard lock(m_mutex);
        return m_faults;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_cycles;
    int m_faults = 0;
};

void ResetProject(uint32_t poolingTime)
{
    std::memset(&Project, 0, sizeof Project);
    Project.PoolingTime = poolingTime;
    Project.BufforTime = 86399;
    Project.ftp_time = 86399;
    Project.trans_time = 1;
    for (SlotState &state : SlotStates) {
        state.SlotConnected = false;
        state.SlotBusy = false;
        state.ReplyTimeoutCountdown = 0;
        state.FrameGap = 2;
        state.Rx.Clear();
    }
    ClearStatistics();
}

void AddDevices(uint32_t count, uint32_t protocol, uint32_t slot, quint16 port)
{
    for (uint32_t d = 0; d < count; ++d) {
        ComponentRecord &device = Project.Components[Project.DeviceCount++];
        device.Count = 1;
        device.Protocol = protocol;
        device.Slot = slot;
        device.Address = d + 1;
        device.Timeout = 100;
        CopyStringToWideBuffer(device.IPAddress, QStringLiteral("127.0.0.1"));
        device.Port = port;
    }
}

test::RegisterMap Units(uint32_t count)
{
    test::RegisterMap registers;
    for (uint32_t unit = 1; unit <= count; ++unit)
        registers[static_cast<quint8>(unit)].holding = {{0, static_cast<quint16>(unit)}};
    return registers;
}

// The slave's answer time on the pty: from the request written to its reply complete.
double SerialReplyMs(const QString &device)
{
    std::mutex mutex;
    std::condition_variable arrived;
    QByteArray received;
    SerialPort port;
    if (!port.Open(SerialSettings{device}, [&](const char *bytes, qsizetype count) {
            const std::lock_guard lock(mutex);
            received.append(bytes, count);
            arrived.notify_all();
        }))
        return -1;
    const QByteArray request = QByteArray::fromHex("010300000001840A");
    std::vector<double> samples;
    for (int i = 0; i < 20; ++i) {
        std::unique_lock lock(mutex);
        received.clear();
        const Clock::time_point start = Clock::now();
        port.Write(request);
        arrived.wait_for(lock, std::chrono::seconds(1), [&] { return received.size() >= 7; });
        samples.push_back(Milliseconds(Clock::now() - start));
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port.Close();
    return Median(samples);
}

double ConnectMs(quint16 port)
{
    std::vector<double> samples;
    TcpClient client;
    for (int i = 0; i < 20; ++i) {
        const Clock::time_point start = Clock::now();
        client.Connect(QStringLiteral("127.0.0.1"), port, 1000);
        samples.push_back(Milliseconds(Clock::now() - start));
        client.Disconnect();
    }
    return Median(samples);
}

struct Run {
    std::vector<double> cycles;
    int faults;
    double cpuShare; // of one core
};

// Transmission on the slots given for `ms` milliseconds of the main thread's event loop.
Run Transmit(std::initializer_list<uint32_t> slots, const QString &serialDevice, int ms)
{
    CycleTimes sink;
    RunningTransmission links(sink, TransmissionHooks{});
    for (uint32_t slot : slots) {
        if (slot != EthSlot && !links.OpenSerial(slot, SerialSettings{serialDevice}))
            std::printf("cannot open %s\n", qPrintable(serialDevice));
        SlotStates[slot].SlotConnected = true;
    }
    BuildRequestQueues();
    const double cpuBefore = CpuMilliseconds() / 1000.0;
    const Clock::time_point start = Clock::now();
    links.LookUpAddresses();
    links.StartTimer();
    RunEventLoop(ms);
    links.StopTimer();
    const double cpu = CpuMilliseconds() / 1000.0 - cpuBefore;
    const double wall = Milliseconds(Clock::now() - start) / 1000.0;
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot)
        links.CloseSerial(slot);
    links.CloseEthernet();
    return {sink.Cycles(), sink.Faults(), cpu / wall};
}

void ReportRatio(const char *what, const Run &run, double floorMs, double limit)
{
    if (run.cycles.empty()) {
        std::printf("%-44s no whole cycle\n", what);
        return;
    }
    const double cycle = Median(run.cycles);
    const double ratio = cycle / floorMs;
    std::printf("%-44s cycle %7.1f ms  floor %7.1f ms  ratio %.3f (limit %.2f, %zu cycles, %d faults) %s  [load %s]\n",
                what, cycle, floorMs, ratio, limit, run.cycles.size(), run.faults, ratio <= limit ? "ok" : "OVER",
                LoadAverage().c_str());
}

void ReportCpu(const char *what, double share, double limitPercent)
{
    std::printf("%-44s CPU %6.2f %% of one core (limit %.0f %%) %s  [load %s]\n", what, share * 100.0, limitPercent,
                share * 100.0 < limitPercent ? "ok" : "OVER", LoadAverage().c_str());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    {
        ModbusPeer rtu;
        if (!rtu.Start(ModbusPeer::Framing::Rtu, Units(50))) {
            std::printf("no RTU slave: %s\n", qPrintable(rtu.errorText()));
            return 1;
        }
        const double reply = SerialReplyMs(rtu.devicePath());
        ResetProject(2);
        AddDevices(50, 0, 0, 0);
        const Run run = Transmit({0}, rtu.devicePath(), 7000);
        std::printf("pymodbus RTU reply on the pty: %.2f ms\n", reply);
        ReportRatio("50 devices, one pty slot (RTU)", run, 50 * SerialRequestFloorMs(reply, FrameGapTicks), 1.2);
    }
    {
        ModbusPeer tcp;
        if (!tcp.Start(ModbusPeer::Framing::Tcp, Units(200))) {
            std::printf("no TCP slave: %s\n", qPrintable(tcp.errorText()));
            return 1;
        }
        const double connect = ConnectMs(tcp.port());
        std::printf("loopback TCP connect: %.3f ms\n", connect);
        ResetProject(2);
        AddDevices(20, 2, EthSlot, tcp.port());
        const Run run = Transmit({EthSlot}, QString(), 7000);
        ReportRatio("20 devices, Ethernet slot (TCP)", run, 20 * EthernetRequestFloorMs(connect, FrameGapTicks), 1.2);

        // The settings of a new project: a 15 s period, the Ethernet gap "30 ms" (five ticks).
        NewProject();
        ClearStatistics();
        Project.trans_time = 1;
        AddDevices(200, 2, EthSlot, tcp.port());
        const int defaultGap = static_cast<int>(Project.tim_eth) + 2;
        SlotStates[EthSlot].FrameGap = defaultGap; // as the start of transmission sets it
        const Run defaults = Transmit({EthSlot}, QString(), 31000);
        const double floor = 200 * EthernetRequestFloorMs(connect, defaultGap);
        ReportRatio("200 devices, Ethernet slot, default settings", defaults, floor, 1.05);
        if (!defaults.cycles.empty())
            std::printf("%-44s cycle %.1f s of the %u s period %s\n", "", Median(defaults.cycles) / 1000.0,
                        Project.PoolingTime, Median(defaults.cycles) < Project.PoolingTime * 1000.0 ? "ok" : "OVER");

        // A cycle of 200 takes some 8 s: with a period of 1 s the slot never rests.
        ResetProject(1);
        AddDevices(200, 2, EthSlot, tcp.port());
        const Run busy = Transmit({EthSlot}, QString(), 9000);
        ReportCpu("polling 200 devices over loopback TCP", busy.cpuShare, 5);
    }
    {
        ResetProject(1);
        const Run idle = Transmit({EthSlot}, QString(), 5000);
        ReportCpu("transmission running, nothing to poll", idle.cpuShare, 1);
    }
    return 0;
}

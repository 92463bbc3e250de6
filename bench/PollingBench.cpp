// The polling figures against pymodbus: the cycle time of 50 devices on one pty slot, of 20 devices
// on the Ethernet slot and of 200 Ethernet devices at the settings of a new project, each divided by
// its floor computed on the tick grid (the gaps and the pause, not a measured run), and the CPU the transmission alone takes while it runs with nothing to
// poll and while it polls 200 devices over loopback TCP (the whole program's share is
// program_bench's). Plain timing main; run from a Release build.

#include "BenchMeasures.h"
#include "PollingSupport.h"

#include "platform/SerialPort.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace zorva;
using namespace zorva::polling;
using test::ModbusPeer;

namespace {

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

void ReportCpu(const char *what, double share, double limitPercent)
{
    std::printf("%-44s CPU %6.2f %% of one core (limit %.0f %%) %s  [load %s]\n", what, share * 100.0, limitPercent,
                share * 100.0 < limitPercent ? "ok" : "OVER", bench::LoadAverage().c_str());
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
        // The floor holds for a reply shorter than a tick.
        std::printf("pymodbus RTU reply on the pty: %.2f ms\n", reply);
        ReportRatio("50 devices, one pty slot (RTU)", run, SerialCycleFloorMs(50, FrameGapTicks), 1.2);
    }
    {
        ModbusPeer tcp;
        if (!tcp.Start(ModbusPeer::Framing::Tcp, Units(200))) {
            std::printf("no TCP slave: %s\n", qPrintable(tcp.errorText()));
            return 1;
        }
        ResetProject(2);
        AddDevices(20, 2, EthSlot, tcp.port());
        const Run run = Transmit({EthSlot}, QString(), 7000);
        ReportRatio("20 devices, Ethernet slot (TCP)", run, EthernetCycleFloorMs(20, FrameGapTicks), 1.2);

        // The settings of a new project: a 15 s period, the Ethernet gap "30 ms" (five ticks).
        ResetProject(1);
        NewProject();
        Project.trans_time = 1;
        AddDevices(200, 2, EthSlot, tcp.port());
        const int defaultGap = static_cast<int>(Project.tim_eth) + 2;
        SlotStates[EthSlot].FrameGap = defaultGap; // as the start of transmission sets it
        const Run defaults = Transmit({EthSlot}, QString(), 47000);
        const double floor = EthernetCycleFloorMs(200, defaultGap);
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

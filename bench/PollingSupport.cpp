/*
 * Builds a project of Modbus devices in the global Project, runs the transmission on it for a set
 * time and judges the median cycle against a floor computed from the tick grid. ResetProject comes
 * first, then AddDevices, then Transmit, since all three work on the same Project and SlotStates.
 * Transmit returns the cycles and faults its sink gathered with the CPU share, and ReportRatio
 * prints the verdict.
 */
#include "PollingSupport.h"

#include "BenchMeasures.h"
#include "comm/EthernetSlot.h"
#include "platform/SerialPort.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zorva::polling {

using test::ModbusPeer;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // Needs at least one sample. An even count gives the upper middle one: 3 for 1, 2, 3, 4.
    return samples[samples.size() / 2];
}

double SerialCycleFloorMs(uint32_t requests, int gapTicks)
{
    return requests * TickMs * gapTicks;
}

double EthernetRequestFloorMs(int gapTicks)
{
    // The pause's whole ticks and, by the connect, one deadline more are passed: the next tick is
    // floor(pause) + 1 ticks on, and the read gap - 1 ticks after it.
    const double pauseTicks = std::chrono::duration<double, std::milli>(EthernetSlot::PauseBeforeConnect).count() / TickMs;
    // The + 1 and the - 1 cancel out: a 20 ms pause is two ticks, so a gap of 2 gives 40 ms and a
    // gap of 5 gives 70 ms.
    return TickMs * (std::floor(pauseTicks) + gapTicks);
}

double EthernetCycleFloorMs(uint32_t requests, int gapTicks)
{
    // 20 requests at a gap of 2 give 20 * 40 - 10 = 790 ms; without the zero case, no requests
    // would give -10.
    return requests == 0 ? 0 : requests * EthernetRequestFloorMs(gapTicks) - TickMs;
}

// The main thread's event loop, as the program runs it.
void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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
        // Transmit leaves the gap alone, so a caller wanting another sets it between this call and
        // Transmit.
        state.FrameGap = 2;
        state.Rx.Clear();
    }
    ClearStatistics();
}

void AddDevices(uint32_t count, uint32_t protocol, uint32_t slot, quint16 port)
{
    for (uint32_t d = 0; d < count; ++d) {
        // Appends, so the caller keeps the total within Components; addresses start at 1 again on
        // each call.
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

// Transmission on the slots given for `ms` milliseconds of the main thread's event loop.
Run Transmit(std::initializer_list<uint32_t> slots, const QString &serialDevice, int ms, TransmissionHooks hooks)
{
    // Declared before the links, so it is destroyed after them.
    CycleTimes sink;
    RunningTransmission links(sink, std::move(hooks));
    for (uint32_t slot : slots) {
        if (slot != EthSlot && !links.OpenSerial(slot, SerialSettings{serialDevice}))
            std::printf("cannot open %s\n", qPrintable(serialDevice));
        SlotStates[slot].SlotConnected = true;
    }
    BuildRequestQueues();
    const double cpuBefore = bench::CpuMilliseconds() / 1000.0;
    const Clock::time_point start = Clock::now();
    links.LookUpAddresses();
    links.StartTimer();
    RunEventLoop(ms);
    links.StopTimer();
    const double cpu = bench::CpuMilliseconds() / 1000.0 - cpuBefore;
    const double wall = Milliseconds(Clock::now() - start) / 1000.0;
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot)
        links.CloseSerial(slot);
    links.CloseEthernet();
    // 0.25 s of processor time in 5 s gives a share of 0.05.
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
    // A fault outranks any ratio. With a floor of 1000 ms and a limit of 1.2, 990 ms is below the
    // floor, 1100 ms is ok and 1250 ms is over.
    const char *verdict = run.faults > 0 ? "FAULTS" : ratio < 0.999 ? "BELOW FLOOR" : ratio <= limit ? "ok" : "OVER";
    std::printf("%-44s cycle %7.1f ms  floor %7.1f ms  ratio %.3f (limit %.2f, %zu cycles, %d faults) %s  [load %s]\n",
                what, cycle, floorMs, ratio, limit, run.cycles.size(), run.faults, verdict, bench::LoadAverage().c_str());
}

} // namespace zorva::polling

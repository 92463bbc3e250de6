// late_reply_bench: serial slaves that answer late, add noise, break replies or share an address,
// each on its own pty pair with the raw slave bench/late_slave.py, polled by the running
// transmission for a set time. Register r of every unit holds 100 + r, so a value sampled once a
// second (as the online file records it) is right, missing, or the value of another register:
// wrong. The request times come from the slave's log; the neighbours on COM Slot 2 and the Ethernet
// slot (pymodbus slaves) are timed by their replies taken. Run by hand:
//   late_reply_bench [seconds per run] [only the scenarios whose name holds this]

#include "PollingSupport.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "peers/PtyPair.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorva::polling {
namespace {

// A device with two requests of one shape: two WORDs at its first register, two at 50 past it.
struct Station {
    uint32_t unit;
    uint32_t firstRegister;
    int lateMs; // -1: mute
};

struct Scenario {
    std::string name;
    uint32_t protocol; // 0 RTU, 1 ASCII
    uint32_t repeat;
    uint32_t timeoutTicks;
    std::vector<Station> stations;
    int glitchEvery = 0;
    bool noise = false;
    int seconds = 15;
    // Two good devices on COM Slot 2 and two on the Ethernet slot, each on a pymodbus slave.
    bool otherSlots = false;
};

struct Outcome {
    int samples = 0;
    int wrong = 0;
    int overflows = 0; // "Przepelnienie nadawania"
    std::map<std::pair<uint32_t, uint32_t>, std::vector<double>> requests; // (unit, start) -> seconds
    std::vector<std::pair<std::string, double>> otherPeriods; // device, mean period in seconds
};

class Lines : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &line) override
    {
        if (line == QLatin1String("Przepelnienie nadawania"))
            ++overflows;
    }
    std::atomic<int> overflows{0};
};

uint32_t RegisterOf(const Station &station, uint32_t value)
{
    return station.firstRegister + (value < 2 ? value : 48 + value);
}

Outcome RunScenario(const Scenario &scenario)
{
    Outcome outcome;
    test::PtyPair pair;
    if (!pair.Start()) {
        std::printf("no pty pair: %s\n", qPrintable(pair.errorText()));
        return outcome;
    }
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("slave.log"));
    QStringList arguments = {QStringLiteral(ZORVA_BENCH_DIR "/late_slave.py"), QStringLiteral("--serial"),
                             pair.second(), QStringLiteral("--framer"),
                             scenario.protocol == 0 ? QStringLiteral("rtu") : QStringLiteral("ascii"),
                             QStringLiteral("--log"), log};
    for (const Station &station : scenario.stations) {
        for (const uint32_t start : {station.firstRegister, station.firstRegister + 50})
            arguments << QStringLiteral("--unit") << QStringLiteral("%1@%2:%3").arg(station.unit).arg(start).arg(station.lateMs);
    }
    if (scenario.glitchEvery > 0)
        arguments << QStringLiteral("--glitch-every") << QString::number(scenario.glitchEvery);
    if (scenario.noise)
        arguments << QStringLiteral("--noise");
    QProcess slave;
    slave.start(QStringLiteral("python3"), arguments);
    if (!slave.waitForStarted(30000) || !slave.waitForReadyRead(30000)) {
        std::printf("the slave did not start\n");
        return outcome;
    }

    ResetProject(1);
    for (const Station &station : scenario.stations) {
        ComponentRecord &device = Project.Components[Project.DeviceCount++];
        device.Count = 4;
        device.Protocol = scenario.protocol;
        device.Slot = 0;
        device.Address = station.unit;
        device.Timeout = scenario.timeoutTicks;
        device.Repeat = scenario.repeat;
        for (uint32_t v = 0; v < 4; ++v)
            device.ModbusRegister[v] = RegisterOf(station, v);
    }
    for (uint32_t d = 0; d < Project.DeviceCount; ++d)
        for (uint32_t v = 0; v < MaxValues; ++v)
            CurrentValues[d][v].store(NoValue);

    test::ModbusPeer secondSlot, ethernet;
    const uint32_t firstOther = Project.DeviceCount;
    if (scenario.otherSlots) {
        if (!secondSlot.Start(test::ModbusPeer::Framing::Rtu, Units(2)) || !ethernet.Start(test::ModbusPeer::Framing::Tcp, Units(2))) {
            std::printf("the other slots' slaves did not start\n");
            return outcome;
        }
        for (const uint32_t slot : {1u, static_cast<uint32_t>(EthSlot)}) {
            AddDevices(2, slot == EthSlot ? 2 : 0, slot, ethernet.port());
            for (uint32_t d = Project.DeviceCount - 2; d < Project.DeviceCount; ++d)
                Project.Components[d].Timeout = scenario.timeoutTicks;
        }
        for (uint32_t d = firstOther; d < Project.DeviceCount; ++d)
            CurrentValues[d][0].store(NoValue);
    }

    Lines lines;
    RunningTransmission links(lines, TransmissionHooks{});
    if (!links.OpenSerial(0, SerialSettings{pair.first()}))
        std::printf("cannot open %s\n", qPrintable(pair.first()));
    SlotStates[0].SlotConnected = true;
    if (scenario.otherSlots) {
        if (!links.OpenSerial(1, SerialSettings{secondSlot.devicePath()}))
            std::printf("cannot open %s\n", qPrintable(secondSlot.devicePath()));
        SlotStates[1].SlotConnected = true;
        SlotStates[EthSlot].SlotConnected = true;
    }
    BuildRequestQueues();
    links.LookUpAddresses();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (uint32_t d = 0; d < scenario.stations.size(); ++d) {
            for (uint32_t v = 0; v < 4; ++v) {
                const float value = CurrentValues[d][v].load();
                ++outcome.samples;
                outcome.wrong += value != NoValue && value != static_cast<float>(100 + RegisterOf(scenario.stations[d], v));
            }
        }
    });
    links.StartTimer();
    sampler.start(1000);
    RunEventLoop(scenario.seconds * 1000);
    sampler.stop();
    links.StopTimer();
    links.CloseSerial(0);
    links.CloseSerial(1);
    links.CloseEthernet();
    for (uint32_t d = firstOther; d < Project.DeviceCount; ++d) {
        const uint32_t correct = Statistics.Correct[d].load();
        outcome.otherPeriods.emplace_back((Project.Components[d].Slot == EthSlot ? "ETH unit " : "COM Slot 2 unit ")
                                              + std::to_string(Project.Components[d].Address),
                                          correct > 0 ? scenario.seconds / static_cast<double>(correct) : 0.0);
    }
    outcome.overflows = lines.overflows.load();
    slave.terminate();
    slave.waitForFinished(3000);

    QFile file(log);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3)
                outcome.requests[{fields[1].toUInt(), fields[2].toUInt()}].push_back(fields[0].toDouble());
        }
    }
    return outcome;
}

// The median and the longest time between two requests of the station's first register, and the
// fewest requests to it in any 5 s from its first.
struct Periods {
    double median = 0, longest = 0;
    int fewestIn5s = 0;
    size_t requests = 0;
    double first = 0, last = 0;
};

Periods PeriodsOf(const Outcome &outcome, const Station &station)
{
    Periods periods;
    const auto found = outcome.requests.find({station.unit, station.firstRegister});
    if (found == outcome.requests.end())
        return periods;
    const std::vector<double> &times = found->second;
    periods.requests = times.size();
    periods.first = times.front();
    periods.last = times.back();
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    if (!gaps.empty()) {
        periods.median = Median(gaps);
        periods.longest = *std::max_element(gaps.begin(), gaps.end());
    }
    periods.fewestIn5s = 1 << 30;
    for (double from = times.front(); from + 5.0 <= times.back(); from += 1.0)
        periods.fewestIn5s = std::min<int>(periods.fewestIn5s, static_cast<int>(std::count_if(
            times.begin(), times.end(), [from](double t) { return t >= from && t < from + 5.0; })));
    return periods;
}

void Report(const Scenario &scenario, const Outcome &outcome)
{
    size_t sends = 0;
    for (const auto &[request, times] : outcome.requests)
        sends += times.size();
    std::printf("%-34s wrong %3d of %4d samples, overflows %d, %zu frames sent\n", scenario.name.c_str(), outcome.wrong,
                outcome.samples, outcome.overflows, sends);
    for (const Station &station : scenario.stations) {
        const Periods periods = PeriodsOf(outcome, station);
        std::printf("    unit %u @%u late %5d ms: %zu requests from %.1f to %.1f s, period median %.2f s, longest "
                    "%.2f s, fewest asks in 5 s %d\n",
                    station.unit, station.firstRegister, station.lateMs, periods.requests, periods.first, periods.last,
                    periods.median, periods.longest, periods.fewestIn5s);
    }
    for (const auto &[device, period] : outcome.otherPeriods)
        std::printf("    %s: mean period %.2f s\n", device.c_str(), period);
    std::fflush(stdout);
}

} // namespace
} // namespace zorva::polling

int main(int argc, char **argv)
{
    using namespace zorva::polling;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 15;
    constexpr uint32_t Timeout = 30; // ticks: 300 ms
    std::vector<Scenario> scenarios;
    for (const uint32_t protocol : {0u, 1u}) {
        const std::string framing = protocol == 0 ? "rtu" : "ascii";
        for (const uint32_t repeat : {1u, 2u}) {
            for (const auto &[times, late] : {std::pair{"1.3", 390}, {"1.5", 450}, {"3", 900}, {"4", 1200}}) {
                const std::string name = framing + " late " + times + "xT repeat " + std::to_string(repeat);
                scenarios.push_back({name, protocol, repeat, Timeout, {{1, 0, late}}, 0, false, seconds});
                scenarios.push_back({name + " behaving", protocol, repeat, Timeout, {{1, 0, 0}}, 0, false, seconds});
            }
        }
    }
    // One device 1.3 x Timeout late among four good ones, against the same with it mute.
    for (const int late : {390, -1}) {
        Scenario scenario{late < 0 ? "neighbours, first one mute" : "neighbours, first one late 1.3xT", 0, 1, Timeout,
                          {{1, 0, late}}, 0, false, seconds, true};
        for (uint32_t unit = 2; unit <= 5; ++unit)
            scenario.stations.push_back({unit, 0, 0});
        scenarios.push_back(scenario);
    }
    // With a Timeout of 200 ms the mute device's two requests and their retries fit in the period.
    scenarios.push_back({"mute before good, T 200 ms", 0, 1, 20, {{1, 0, -1}, {2, 0, 0}}, 0, false, seconds});
    scenarios.push_back({"mute before good, T 300 ms", 0, 1, Timeout, {{1, 0, -1}, {2, 0, 0}}, 0, false, seconds});
    scenarios.push_back({"glitch every 12th reply, T 1 s", 0, 1, 100, {{1, 0, 0}}, 12, false, 46});
    scenarios.push_back({"noise, two devices", 0, 1, Timeout, {{1, 0, 0}, {2, 0, 0}}, 0, true, 2 * seconds});
    scenarios.push_back({"one address, one device late 1.3xT", 0, 1, Timeout, {{1, 4, 0}, {1, 0, 390}}, 0, false, seconds});
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Scenario &scenario : scenarios) {
        if (scenario.name.find(only) != std::string::npos)
            Report(scenario, RunScenario(scenario));
    }
    return 0;
}

// The whole program's figures, each in a process of its own: the frame with every view, the
// dispatcher and the transmission of 200 devices of nine values polling a pymodbus slave over
// loopback TCP.
//   poll:  the processor share of the whole program (all threads) and its resident memory while it
//          polls, with the slot never resting (period 1 s) and with the settings of a new project;
//   chart: the whole program's resident memory with the chart's window of eleven days full at one
//          recording a second.
// Each line carries the machine's load. Plain timing main; run from a Release build without
// arguments (it starts itself once per figure).

#include "BenchSupport.h"

#include "DeviceBuilder.h"
#include "PollingSupport.h"
#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"
#include "project/Main.h"
#include "project/Open.h"
#include "record/Myproject.h"
#include "views/Charts.h"

#include <QProcess>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace zorva;
using namespace zorva::bench;
using zorva::polling::RunEventLoop;

namespace {

constexpr double Day = 86400.0;

uint64_t CorrectReplies()
{
    uint64_t sum = 0;
    for (const std::atomic<uint32_t> &count : Statistics.Correct)
        sum += count.load();
    return sum;
}

test::RegisterMap NineRegisters(uint32_t units)
{
    test::RegisterMap registers;
    for (uint32_t unit = 1; unit <= units; ++unit) {
        for (quint16 reg = 0; reg < 9; ++reg)
            registers[static_cast<quint8>(unit)].holding[reg] = static_cast<quint16>(unit * 10 + reg);
    }
    return registers;
}

// A new project of 200 TCP devices of nine values, saved and opened by the program's own commands
// so that every view is built as an operator's open builds it.
bool OpenBenchProject(quint16 port, bool defaults)
{
    NewProject();
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Bench"));
    Project.Slots[0].active = 0;
    Project.ethslot1_active = 1;
    if (!defaults) {
        Project.PoolingTime = 1;
        Project.tim_eth = 0;
    }
    std::vector<test::TestValue> values;
    for (uint32_t reg = 0; reg < 9; ++reg)
        values.push_back({0, 0, reg});
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        ComponentRecord &device = test::AppendTcpDevice(Project, d + 1, port, values);
        const ComponentRecord shape = test::MakeDevice({}, static_cast<int>(d));
        std::memcpy(device.ValueName, shape.ValueName, sizeof device.ValueName);
        std::memcpy(device.Unit, shape.Unit, sizeof device.Unit);
        for (uint32_t v = 0; v < MaxValues; ++v)
            device.ShowEnable[v] = 1;
        device.Left = static_cast<int32_t>(10 + (d % 20) * 60);
        device.Top = static_cast<int32_t>(10 + (d / 20) * 60);
    }
    FMain->SaveProjectButtonClick();
    FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
    FOpen->OpenButtonClick();
    QCoreApplication::processEvents();
    return Project.DeviceCount == MaxDevices;
}

int RunPoll(BenchProgram &program, bool defaults)
{
    test::ModbusPeer slave;
    if (!slave.Start(test::ModbusPeer::Framing::Tcp, NineRegisters(MaxDevices))) {
        std::fprintf(stderr, "no TCP slave: %s\n", qPrintable(slave.errorText()));
        return 1;
    }
    if (!OpenBenchProject(slave.port(), defaults)) {
        std::fprintf(stderr, "the project was not opened\n");
        return 1;
    }
    FMain->Controls().StartStopTransmision->click();
    if (!FMain->TransmissionOn) {
        std::fprintf(stderr, "transmission did not start\n");
        return 1;
    }
    RunEventLoop(3000); // connected, first replies in
    const uint64_t repliesBefore = CorrectReplies();
    const double cpuBefore = CpuMilliseconds();
    const Clock::time_point start = Clock::now();
    const uint64_t passesBefore = FMain->Dispatcher.PassCount();
    RunEventLoop(30000);
    const double wall = Milliseconds(Clock::now() - start);
    const double cpu = CpuMilliseconds() - cpuBefore;
    const uint64_t replies = CorrectReplies() - repliesBefore;
    const uint64_t passes = FMain->Dispatcher.PassCount() - passesBefore;
    FMain->Controls().StartStopTransmision->click();
    const double share = cpu / wall * 100.0;
    std::printf("whole program polling 200 x 9 over TCP, %s: CPU %.2f %% of one core (limit 5 %%) %s; %llu replies, "
                "%llu dispatcher passes in %.0f s; RSS %.0f MB  [load %s]\n",
                defaults ? "settings of a new project" : "period 1 s, gap 10 ms", share, share < 5.0 ? "ok" : "OVER",
                static_cast<unsigned long long>(replies), static_cast<unsigned long long>(passes), wall / 1000.0,
                ResidentKilobytes() / 1024.0, LoadAverage().c_str());
    if (!program.Dialogs().Calls().empty())
        std::printf("  message: %s\n", qPrintable(program.Dialogs().Calls().front().text));
    return 0;
}

int RunChart(BenchProgram &program)
{
    if (!OpenBenchProject(1, true))
        return 1;
    Project.ChartDays = 11;
    SetupCharts(*FMain->Controls().Chart, Project);
    const long before = ResidentKilobytes();
    const DateTimeValue first = 45356.0; // 2024-03-05 00:00
    const int steps = static_cast<int>(11 * Day) + 3600;
    const Clock::time_point start = Clock::now();
    for (int s = 0; s < steps; ++s) {
        AddChartStep(*FMain->Controls().Chart, Project, first + s / Day, [s](uint32_t d, uint32_t v) {
            return static_cast<float>((s + d * 7 + v * 13) % 600) / 10.0f;
        });
        if (s % 3600 == 0)
            QCoreApplication::processEvents();
    }
    const double fill = Milliseconds(Clock::now() - start);
    FMain->Controls().ButtonChart->click();
    RunEventLoop(500);
    const long full = ResidentKilobytes();
    std::printf("whole program, 200 x 9, chart window 11 d full at 1 s (%d steps, %.0f s to fill): RSS %.0f MB "
                "(limit 300 MB) %s; %.0f MB before the chart filled  [load %s]\n",
                steps, fill / 1000.0, full / 1024.0, full < 300 * 1024 ? "ok" : "OVER", before / 1024.0,
                LoadAverage().c_str());
    (void)program;
    return 0;
}

int RunAll(const char *self)
{
    for (const char *figure : {"poll-busy", "poll-defaults", "chart"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(self), {QString::fromLatin1(figure)});
        if (!run.waitForFinished(-1) || run.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", figure);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 1) {
        QCoreApplication app(argc, argv);
        return RunAll(argv[0]);
    }
    const std::string figure = argv[1];
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;
    if (figure == "poll-busy")
        return RunPoll(program, false);
    if (figure == "poll-defaults")
        return RunPoll(program, true);
    if (figure == "chart")
        return RunChart(program);
    std::fprintf(stderr, "usage: %s [poll-busy | poll-defaults | chart]\n", argv[0]);
    return 2;
}

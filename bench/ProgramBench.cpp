// The whole program's figures, each in a process of its own: the frame with every view (the window
// shown), the dispatcher and the transmission of 200 devices of nine values polling a pymodbus slave
// over loopback TCP.
//   poll:        the processor share of the whole program (all threads) and its resident memory
//                while it polls, with the slot never resting (period 1 s) and with the settings of
//                a new project;
//   per-request: the processor time per request of the whole program at the gap of a new project
//                and a period of 1 s (one request every 70 ms throughout), side by side with
//                mbpoll polling the same slave's same registers at the same rate, and the bare
//                master of paced_client with the program's pacing; quiet, and with the machine
//                loaded; and quiet once more, measured after the first minute (per-request-steady):
//                by then every device has been polled four times, so the window holds no first
//                drawing of a value and nearly no first laying out of a progress text;
//   idle:        the whole program with transmission on and nothing to poll; quiet and loaded;
//   chart:       the whole program's resident memory with the chart's window of eleven days full
//                at one recording a second.
// The load is `stress-ng --cpu 10` at nice 10 (as the builds on the machine run). Each line carries
// the machine's load. Plain timing main; run from a Release build without arguments (it starts
// itself once per figure), or with the names of the figures to run.

#include "BenchSupport.h"

#include "DeviceBuilder.h"
#include "PollingSupport.h"
#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"
#include "project/Main.h"
#include "project/Open.h"
#include "record/Myproject.h"
#include "views/Charts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

using namespace zorva;
using namespace zorva::bench;
using zorva::polling::RunEventLoop;

namespace {

constexpr double Day = 86400.0;

uint64_t Sum(const std::atomic<uint32_t> (&counts)[MaxDevices])
{
    uint64_t sum = 0;
    for (const std::atomic<uint32_t> &count : counts)
        sum += count.load();
    return sum;
}

uint64_t CorrectReplies()
{
    return Sum(Statistics.Correct);
}

// The processor time of another process so far, in milliseconds (the scheduler's own count).
double ProcessCpuMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').front().toDouble() / 1e6;
}

// A child program, stopped as by Ctrl-C when this goes.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Start(const QString &program, const QStringList &arguments)
    {
        m_process.start(program, arguments);
        return m_process.waitForStarted(5000);
    }
    QProcess &Process() { return m_process; }
    const QProcess &Process() const { return m_process; }

private:
    QProcess m_process;
};

// Ten busy processes at nice 10 for as long as it lives.
class MachineLoad {
public:
    // `nice` starts even where stress-ng is missing and then ends at once: a load that is not still
    // running a second later never started, and the figure is not taken as loaded.
    bool Start()
    {
        if (!m_child.Start(QStringLiteral("nice"), {QStringLiteral("-n"), QStringLiteral("10"), QStringLiteral("stress-ng"),
                                                    QStringLiteral("--cpu"), QStringLiteral("10"), QStringLiteral("--quiet")}))
            return false;
        return !m_child.Process().waitForFinished(1000);
    }

private:
    Child m_child;
};

// Another master polling the same slave beside the program, as a process of its own. Its output
// goes line by line to a file, counted when asked, so that reading it costs the measured program
// nothing.
class SideMaster {
public:
    // mbpoll polling unit 1's nine holding registers every `rateMs`; it keeps its connection.
    bool StartMbpoll(quint16 port, int rateMs)
    {
        m_requestMark = "-- Polling slave";
        m_answerMark = "[0]:";
        return Start(QStringLiteral("stdbuf"),
                     {QStringLiteral("-oL"), QStringLiteral("mbpoll"), QStringLiteral("-m"), QStringLiteral("tcp"),
                      QStringLiteral("-p"), QString::number(port), QStringLiteral("-a"), QStringLiteral("1"),
                      QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("0"), QStringLiteral("-c"),
                      QStringLiteral("9"), QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-l"),
                      QString::number(rateMs), QStringLiteral("127.0.0.1")});
    }
    // The bare master with the program's pacing (paced_client beside this bench).
    bool StartPaced(quint16 port, int rateMs, uint32_t units)
    {
        m_requestMark = "request to";
        m_answerMark = "answered";
        return Start(QCoreApplication::applicationDirPath() + QStringLiteral("/paced_client"),
                     {QString::number(port), QString::number(rateMs), QString::number(units)});
    }
    // The requests so far, and those answered.
    std::pair<int64_t, int64_t> Polls()
    {
        QFile output(m_output.fileName());
        if (!output.open(QIODevice::ReadOnly))
            return {0, 0};
        const QByteArray text = output.readAll();
        return {text.count(m_requestMark), text.count(m_answerMark)};
    }
    double CpuMilliseconds() const { return ProcessCpuMilliseconds(m_child.Process().processId()); }

private:
    bool Start(const QString &program, const QStringList &arguments)
    {
        if (!m_output.open())
            return false;
        m_child.Process().setStandardOutputFile(m_output.fileName());
        return m_child.Start(program, arguments);
    }

    QTemporaryFile m_output;
    Child m_child;
    const char *m_requestMark = "";
    const char *m_answerMark = "";
};

// A side master's requests and processor time over the measured stretch.
struct SideFigures {
    uint64_t requests = 0;
    uint64_t answered = 0;
    double cpu = 0;
};

class SideMeasure {
public:
    explicit SideMeasure(SideMaster &master)
        : m_master(master)
        , m_before(master.Polls())
        , m_cpuBefore(master.CpuMilliseconds())
    {
    }
    SideFigures Stop()
    {
        const auto [requests, answered] = m_master.Polls();
        const auto since = [](int64_t now, int64_t before) {
            return static_cast<uint64_t>(std::max<int64_t>(now - before, 0));
        };
        return {since(requests, m_before.first), since(answered, m_before.second),
                m_master.CpuMilliseconds() - m_cpuBefore};
    }

private:
    SideMaster &m_master;
    std::pair<int64_t, int64_t> m_before;
    double m_cpuBefore;
};

test::RegisterMap NineRegisters(uint32_t units)
{
    test::RegisterMap registers;
    for (uint32_t unit = 1; unit <= units; ++unit) {
        for (quint16 reg = 0; reg < 9; ++reg)
            registers[static_cast<quint8>(unit)].holding[reg] = static_cast<quint16>(unit * 10 + reg);
    }
    return registers;
}

enum class Settings {
    NewProject, // as a new project has them: a period of 15 s, the Ethernet gap "30 ms"
    Busy,       // a period of 1 s and the gap "10 ms": the slot never rests
    Steady,     // the gap of a new project with a period of 1 s: one request every 70 ms throughout
};

// A new project of TCP devices of nine values, saved and opened by the program's own commands so
// that every view is built as an operator's open builds it.
bool OpenBenchProject(quint16 port, Settings settings, uint32_t devices)
{
    NewProject();
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Bench"));
    Project.Slots[0].active = 0;
    Project.ethslot1_active = 1;
    if (settings != Settings::NewProject)
        Project.PoolingTime = 1;
    if (settings == Settings::Busy)
        Project.tim_eth = 0;
    std::vector<test::TestValue> values;
    for (uint32_t reg = 0; reg < 9; ++reg)
        values.push_back({0, 0, reg});
    for (uint32_t d = 0; d < devices; ++d) {
        ComponentRecord &device = test::AppendTcpDevice(Project, d + 1, port, values);
        const ComponentRecord shape = test::MakeDevice({}, static_cast<int>(d));
        std::memcpy(device.ValueName, shape.ValueName, sizeof device.ValueName);
        std::memcpy(device.Unit, shape.Unit, sizeof device.Unit);
        // No thresholds, as a new device has them: the figures are of polling, not of an alarm
        // raised for every value.
        for (auto threshold : {&ComponentRecord::Alarm1LO, &ComponentRecord::Alarm1HI, &ComponentRecord::Alarm2LO,
                               &ComponentRecord::Alarm2HI})
            std::memcpy(device.*threshold, shape.*threshold, sizeof(device.*threshold));
        for (uint32_t v = 0; v < MaxValues; ++v)
            device.ShowEnable[v] = 1;
        device.Left = static_cast<int32_t>(10 + (d % 20) * 60);
        device.Top = static_cast<int32_t>(10 + (d / 20) * 60);
    }
    FMain->SaveProjectButtonClick();
    FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
    FOpen->OpenButtonClick();
    QCoreApplication::processEvents();
    return Project.DeviceCount == devices;
}

// The project opened, the window shown, the machine loaded when a load is given, transmission on.
bool StartBenchRun(quint16 port, Settings settings, uint32_t devices, MachineLoad *load = nullptr)
{
    if (!OpenBenchProject(port, settings, devices)) {
        std::fprintf(stderr, "the project was not opened\n");
        return false;
    }
    ShowMainWindow();
    if (load && !load->Start()) {
        std::fprintf(stderr, "stress-ng did not start\n");
        return false;
    }
    FMain->Controls().StartStopTransmision->click();
    if (FMain->TransmissionOn)
        return true;
    std::fprintf(stderr, "transmission did not start\n");
    return false;
}

int RunPoll(BenchProgram &program, bool defaults)
{
    test::ModbusPeer slave;
    if (!slave.Start(test::ModbusPeer::Framing::Tcp, NineRegisters(MaxDevices))) {
        std::fprintf(stderr, "no TCP slave: %s\n", qPrintable(slave.errorText()));
        return 1;
    }
    if (!StartBenchRun(slave.port(), defaults ? Settings::NewProject : Settings::Busy, MaxDevices))
        return 1;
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

double PerRequest(double milliseconds, uint64_t requests)
{
    return requests > 0 ? milliseconds / static_cast<double>(requests) : 0;
}

// The whole program's processor time per request, and beside it at the same rate against the same
// slave, over the same 30 s: mbpoll, which keeps its connection, and the bare master with the
// program's pacing (a connection per request), the least that pacing costs on this machine.
int RunPerRequest(bool loaded, bool steady)
{
    test::ModbusPeer slave;
    if (!slave.Start(test::ModbusPeer::Framing::Tcp, NineRegisters(MaxDevices))) {
        std::fprintf(stderr, "no TCP slave: %s\n", qPrintable(slave.errorText()));
        return 1;
    }
    MachineLoad load;
    if (!StartBenchRun(slave.port(), Settings::Steady, MaxDevices, loaded ? &load : nullptr))
        return 1;
    // One request per connection every 70 ms (the pause, the connect, the gap of "30 ms").
    const int rateMs = static_cast<int>(polling::EthernetRequestFloorMs(static_cast<int>(Project.tim_eth) + 2));
    SideMaster mbpoll;
    SideMaster paced;
    if (!mbpoll.StartMbpoll(slave.port(), rateMs) || !paced.StartPaced(slave.port(), rateMs, MaxDevices)) {
        std::fprintf(stderr, "mbpoll or paced_client did not start\n");
        return 1;
    }
    RunEventLoop(steady ? 63000 : 3000);
    const uint64_t sentBefore = Sum(Statistics.Sent);
    const uint64_t correctBefore = CorrectReplies();
    const double cpuBefore = CpuMilliseconds();
    const ThreadShares threadsBefore = ThreadMilliseconds("transmission");
    SideMeasure mbpollMeasure(mbpoll);
    SideMeasure pacedMeasure(paced);
    const Clock::time_point start = Clock::now();
    RunEventLoop(30000);
    const double seconds = Milliseconds(Clock::now() - start) / 1000.0;
    const double cpu = CpuMilliseconds() - cpuBefore;
    const ThreadShares threadsAfter = ThreadMilliseconds("transmission");
    const SideFigures mbpollFigures = mbpollMeasure.Stop();
    const SideFigures pacedFigures = pacedMeasure.Stop();
    const uint64_t sent = Sum(Statistics.Sent) - sentBefore;
    const uint64_t correct = CorrectReplies() - correctBefore;
    const std::string machine = LoadAverage();
    FMain->Controls().StartStopTransmision->click();

    const double ours = PerRequest(cpu, sent);
    const double mbpollEach = PerRequest(mbpollFigures.cpu, mbpollFigures.requests);
    const double pacedEach = PerRequest(pacedFigures.cpu, pacedFigures.requests);
    const auto ratio = [ours](double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
    const double mainThread = threadsAfter.main - threadsBefore.main;
    const double transmission = threadsAfter.named - threadsBefore.named;
    std::printf("CPU per request, %s, one TCP request every %d ms, 9 registers, %.0f s side by side:\n"
                "  whole program: %.3f ms per request (%llu requests, %llu answered, %.1f/s, CPU %.2f %% of a core)\n"
                "    main thread %.3f ms, transmission thread %.3f ms, the rest %.3f ms; the main thread woke "
                "%.1f times a second\n"
                "  mbpoll:        %.3f ms per request (%llu requests, %llu answered; keeps its connection)\n"
                "  paced master:  %.3f ms per request (%llu requests, %llu answered; a connection per request, "
                "as the program)\n"
                "  ratio to mbpoll %.2f (goal 3) %s; to the paced master %.2f  [load %s]\n",
                loaded ? "loaded (stress-ng --cpu 10, nice 10)" : steady ? "quiet, after the first minute" : "quiet",
                rateMs, seconds, ours,
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(correct), sent / seconds,
                cpu / seconds / 10.0, PerRequest(mainThread, sent), PerRequest(transmission, sent),
                PerRequest(cpu - mainThread - transmission, sent),
                static_cast<double>(threadsAfter.mainSleeps - threadsBefore.mainSleeps) / seconds, mbpollEach,
                static_cast<unsigned long long>(mbpollFigures.requests),
                static_cast<unsigned long long>(mbpollFigures.answered), pacedEach,
                static_cast<unsigned long long>(pacedFigures.requests),
                static_cast<unsigned long long>(pacedFigures.answered),
                ratio(mbpollEach), mbpollEach <= 0 ? "NO FIGURE" : ours <= 3 * mbpollEach ? "ok" : "OVER",
                ratio(pacedEach), machine.c_str());
    return 0;
}

// Transmission on with nothing to poll: the Ethernet slot enabled, no device.
int RunIdle(bool loaded)
{
    MachineLoad load;
    if (!StartBenchRun(1, Settings::NewProject, 0, loaded ? &load : nullptr))
        return 1;
    RunEventLoop(3000);
    const double cpuBefore = CpuMilliseconds();
    const Clock::time_point start = Clock::now();
    RunEventLoop(30000);
    const double wall = Milliseconds(Clock::now() - start);
    const double share = (CpuMilliseconds() - cpuBefore) / wall * 100.0;
    const std::string machine = LoadAverage();
    FMain->Controls().StartStopTransmision->click();
    const double limit = loaded ? 1.0 : 0.3;
    std::printf("whole program, transmission on, nothing to poll, %s: CPU %.3f %% of one core (goal %.1f %%) %s  "
                "[load %s]\n",
                loaded ? "loaded (stress-ng --cpu 10, nice 10)" : "quiet", share, limit, share < limit ? "ok" : "OVER",
                machine.c_str());
    return 0;
}

int RunChart(BenchProgram &program)
{
    if (!OpenBenchProject(1, Settings::NewProject, MaxDevices))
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
    ShowMainWindow();
    const long full = ResidentKilobytes();
    std::printf("whole program, 200 x 9, chart window 11 d full at 1 s (%d steps, %.0f s to fill): RSS %.0f MB "
                "(limit 300 MB) %s; %.0f MB before the chart filled  [load %s]\n",
                steps, fill / 1000.0, full / 1024.0, full < 300 * 1024 ? "ok" : "OVER", before / 1024.0,
                LoadAverage().c_str());
    (void)program;
    return 0;
}

int RunAll(const char *self, const QStringList &figures)
{
    for (const QString &figure : figures) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(self), {QStringLiteral("--figure"), figure});
        if (!run.waitForFinished(-1) || run.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(figure));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--figure") != 0) {
        QCoreApplication app(argc, argv);
        QStringList figures = app.arguments().mid(1);
        if (figures.isEmpty())
            figures = {QStringLiteral("poll-busy"),   QStringLiteral("poll-defaults"),
                       QStringLiteral("per-request"), QStringLiteral("per-request-loaded"),
                       QStringLiteral("per-request-steady"),
                       QStringLiteral("idle"),        QStringLiteral("idle-loaded"),
                       QStringLiteral("chart")};
        return RunAll(argv[0], figures);
    }
    const std::string figure = argv[2];
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;
    if (figure == "poll-busy")
        return RunPoll(program, false);
    if (figure == "poll-defaults")
        return RunPoll(program, true);
    if (figure == "per-request" || figure == "per-request-loaded" || figure == "per-request-steady")
        return RunPerRequest(figure == "per-request-loaded", figure == "per-request-steady");
    if (figure == "idle" || figure == "idle-loaded")
        return RunIdle(figure == "idle-loaded");
    if (figure == "chart")
        return RunChart(program);
    std::fprintf(stderr, "usage: %s [poll-busy | poll-defaults | per-request | per-request-loaded | "
                         "per-request-steady | idle | "
                         "idle-loaded | chart]...\n",
                 argv[0]);
    return 2;
}

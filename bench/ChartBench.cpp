// The time chart's figures with 200 devices of nine values (1,800 lines), each figure in a process
// of its own so that memory freed by earlier work does not hide what the chart holds:
//   fill:  the window filled with a step a second (synthetic times): the recording step's time and
//          the resident memory once the window is full, for windows from an hour to eleven days;
//   draw:  the full chart shown at 1920 x 1080, by line width and style: the whole picture drawn
//          (as when shown or resized), and a recording step with its refresh and repaint;
//   widget: the full chart in a window of its own, painted through the platform's events: shown
//          again after another view, and maximised, each until its paint has ended (wall clock).
// Each line carries the machine's load (/proc/loadavg) as it was printed. Plain timing main; run
// from a Release build without arguments (it starts itself once per figure). It exits with 1 when a
// figure goes over its limit, once every figure is measured, and with 2 when one fails to run.
//
// The budget that the chart's drawing of its lines (src/views/chart/) is held to, as measured here
// with 1,800 lines in a window of eleven days and an hour, the plot 1920 x 1080, in a Release build
// (2026-12-17, 8 cores with a load of 3 to 18 from other work):
// - memory, the window full: 169 MB resident for the whole program, 113 MB of it the store
//   (limit 300 MB);
// - the whole drawing with its repaint (shown, resized, a line hidden): median 22 to 84 ms by
//   readings and line width; processor time of all threads 67 to 274 ms (limit 150 ms, which wavy
//   readings in 1- to 3-pixel lines of all styles, 274, 219 and 169 ms, and in 9-pixel dotted and
//   dashed ones, 154 and 155 ms, go over, as do sawtooth readings in 1-pixel lines over an hour's
//   window, 177 ms);
// - a recording step with its refresh and repaint: median 13 to 30 ms, the refresh alone 7 to 19 ms
//   (limit 200 ms, which the slowest of 600 steps passed at loads over 15);
// - the widget, 1-pixel lines of all styles: shown again median 34 to 41 ms with wavy readings,
//   23 ms with sawtooth ones; maximised median 153 to 225 ms with wavy readings, 77 ms with
//   sawtooth ones (aim 100 ms). On the machine at rest (load 1): shown again 15 to 17 ms,
//   maximised 81 to 89 ms with wavy readings; drawing the first resize at once instead of after
//   the throttle's wait did not shorten it.
// Wavy readings in 1-pixel lines of all styles again, once the drawing was made cheaper, on an
// 8-core machine at rest (2026-12-17, load 1 to 2): the whole drawing's processor time of all
// threads median 170 and 223 ms in two runs (197 to 238 ms in three before), wall clock 37 to
// 50 ms; a step with its refresh and repaint median 10 to 13 ms; the widget shown again median 11
// to 13 ms, maximised 52 to 69 ms. Between runs of one build the processor time moves by some
// 15 %; the drawing's count of instructions fell by a tenth.
// Then with a run's points chosen without branches, points placed two at a time, a thin dashed
// line's dashes marked as found, blocks tried two segments at a time and a cut's first part taken
// from the segment's end (same machine, load 1): processor time median 162 ms after the first of
// those, 145 ms in three runs after the others (least 138, most 158), wall clock median 31 to
// 33 ms; a step with its refresh and repaint median 9 to 10 ms; the widget shown again median
// 11.6 ms, maximised 59.2 ms.
// The same code measured again later on the same machine (2026-12-17 and 2026-12-18): processor
// time median 150, 177 and 169 ms at load 1 to 1.4, then 160 ms at load 1, and 150 and 172 ms at
// load 3 (least of any drawing 143 ms, most 207 ms): the figure swings by more than the limit
// leaves it.
// The same code on a 16-core AMD EPYC virtual machine (2026-12-18, load 0.9 to 2.7): median 208,
// 209 and 183 ms; with the bench held to one core (taskset) 185 ms, to four cores 201 ms. The
// widget there: shown again median 8.1 ms, maximised 60.8 ms.
// Then with a thin dashed line's rows found from the same cut as its pieces (same machine, load 0.7
// to 1.7): median 167, 185, 187, 173, 188, 192 and 190 ms (least 152, most 209); drawn in turn
// with the code before in one process, 2.3 and 2.6 % less. Wall clock median 35 to 39 ms; a step
// with its refresh and repaint median 8.4 to 11.6 ms; the widget shown again median 8.6 ms,
// maximised 50.1 ms.
// The same code again later that day, in runs minutes apart (load 0.8 to 1.9): median 186, 183,
// 194, 150, 179 and 187 ms (least 139, most 228); with the drawing held to four threads, median
// 183, 152, 177 and 155 ms, its wall clock median 47 ms.
// Then with a thin dashed line's piece marking all its dashes unless it crosses a covered run for
// five periods of its pattern (same machine, 2026-12-18, load 1 to 1.9), run in turn with the build
// before it: median 191, 190 and 185 ms against 202, 196 and 206 ms, the wall clock median 38 to
// 62 ms against 48 to 66 ms. The build before had read 168 to 193 ms on the same host that morning.

#include "BenchSupport.h"

#include "record/Myproject.h"
#include "views/Charts.h"
#include "views/chart/PlotLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QStringList>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zorva;
using namespace zorva::bench;

namespace {

// The budget's limits.
constexpr long MemoryLimitMegabytes = 300;
constexpr double DrawingCpuLimitMs = 150.0;
constexpr double StepLimitMs = 200.0;
// The limits of the other figures: the longest recording step while the window fills, and the
// longest whole drawing.
constexpr double FillStepLimitMs = 50.0;
constexpr double WholeDrawLimitMs = 200.0;
// What the chart's widget aims at when shown again or maximised; printed, not held to.
constexpr double WidgetAimMs = 100.0;

// A figure's exit code when it went over its limit.
constexpr int OverLimit = 1;

constexpr double Day = 86400.0;
// The first step: 2024-03-05 00:00 in the platform's day count.
constexpr DateTimeValue FirstStep = 45356.0;

double Megabytes(long kilobytes)
{
    return kilobytes / 1024.0;
}

// Sawtooth readings that cover the whole range in a few steps: at a window of days every pixel
// column of every line spans most of the value axis (the worst the drawing meets).
float Saw(int step, uint32_t d, uint32_t v)
{
    return static_cast<float>((step * 7 + static_cast<int>(d * 13 + v * 31)) % 250) - 50.0f;
}

// Readings as measured values look: each line at its own level, a slow swing, a little noise, and
// now and then a one-step peak.
float Wave(int step, uint32_t d, uint32_t v)
{
    const uint32_t line = d * MaxValues + v;
    uint32_t noise = static_cast<uint32_t>(step) * 2654435761u ^ line * 40503u;
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    const double level = -80.0 + (line % 50) * 5.5;
    const double swing = 10.0 * std::sin(step / (3600.0 * 6.0 + line * 7.0) * 6.283185307);
    const double peak = (step + static_cast<int>(line) * 97) % 10800 == 0 ? 60.0 : 0.0;
    return static_cast<float>(level + swing + (noise % 1000) / 1000.0 * 3.0 - 1.5 + peak);
}

using Readings = float (*)(int step, uint32_t d, uint32_t v);

// The report line of a figure held to its limit by its longest sample; whether it kept to it.
bool Within(const char *what, const std::vector<double> &samples, double limit)
{
    Report(what, samples, limit);
    return *std::max_element(samples.begin(), samples.end()) < limit;
}

// Every device with nine values; the lines' width and style by the caller (style -1: the four in turn).
std::unique_ptr<ProjectRecord> LargestProject(uint32_t days, uint32_t seconds, uint32_t width, int style)
{
    auto project = std::make_unique<ProjectRecord>();
    project->UseChart = 1;
    project->ChartYMin = -100.0f;
    project->ChartYMax = 200.0f;
    project->ChartDays = days;
    project->ChartSize = seconds;
    project->DeviceCount = MaxDevices;
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        ComponentRecord &c = project->Components[d];
        c.Count = MaxValues;
        CopyStringToWideBuffer(c.Name, QStringLiteral("Urządzenie %1").arg(d + 1));
        for (uint32_t v = 0; v < MaxValues; ++v) {
            CopyStringToWideBuffer(c.ValueName[v], QStringLiteral("Wartość %1").arg(v + 1));
            CopyStringToWideBuffer(c.Unit[v], QStringLiteral("bar"));
            c.ChartColor[v] = 0x101010u * (v + 1) + d;
            c.ChartSize[v] = width - 1;
            c.ChartType[v] = style < 0 ? (d + v) % 4 : static_cast<uint32_t>(style);
        }
    }
    return project;
}

struct Figure {
    uint32_t days;
    uint32_t seconds;
    Readings readings = Saw;
    uint32_t width = 1;
    int style = 0;
};

Figure Parse(char **argv)
{
    Figure f;
    f.days = static_cast<uint32_t>(std::stoul(argv[2]));
    f.seconds = static_cast<uint32_t>(std::stoul(argv[3]));
    if (argv[4])
        f.readings = std::strcmp(argv[4], "wave") == 0 ? Wave : Saw;
    if (argv[4] && argv[5] && argv[6]) {
        f.width = static_cast<uint32_t>(std::stoul(argv[5]));
        f.style = std::stoi(argv[6]);
    }
    return f;
}

// Steps a second until the window is full, then an hour more so that it slides; the time of
// every step, those once the window is full apart. Returns the number of the next step.
int Fill(TimeChart &chart, const ProjectRecord &project, Readings readings, std::vector<double> *filling,
         std::vector<double> *sliding)
{
    const int window = static_cast<int>(project.ChartDays * Day) + static_cast<int>(project.ChartSize);
    int s = 0;
    for (; s <= window + 3600; ++s) {
        const double ms = Once([&] {
            AddChartStep(chart, project, FirstStep + s / Day,
                         [&](uint32_t d, uint32_t v) { return readings(s, d, v); });
        });
        if (filling)
            (s <= window ? *filling : *sliding).push_back(ms);
    }
    return s;
}

std::string WindowName(const Figure &f)
{
    return std::to_string(f.days) + " d + " + std::to_string(f.seconds) + " s";
}

// The figure's window, readings, line width and style, as its report lines name them.
std::string FigureName(const Figure &f)
{
    static const char *const styles[] = {"solid", "dot", "dash", "dash-dot"};
    char name[120];
    std::snprintf(name, sizeof name, "window %s, %s, %u px, %s", WindowName(f).c_str(),
                  f.readings == Wave ? "wave" : "saw", f.width, f.style < 0 ? "all styles" : styles[f.style]);
    return name;
}

int RunFill(const Figure &f)
{
    const long before = ResidentKilobytes();
    const std::unique_ptr<ProjectRecord> project = LargestProject(f.days, f.seconds, 1, 0);
    TimeChart chart;
    chart.resize(1920, 1080);
    SetupCharts(chart, *project);
    const long built = ResidentKilobytes();
    std::vector<double> filling;
    std::vector<double> sliding;
    Fill(chart, *project, f.readings, &filling, &sliding);
    const long full = ResidentKilobytes();
    const double hours = (f.days * Day + f.seconds) / 3600.0;
    char what[160];
    std::snprintf(what, sizeof what, "step, 1,800 lines, window %s filling (%zu steps)", WindowName(f).c_str(),
                  filling.size());
    bool ok = Within(what, filling, FillStepLimitMs);
    const auto slowest = std::max_element(filling.begin(), filling.end());
    std::printf("  load %s; slowest: step %td\n", LoadAverage().c_str(), slowest - filling.begin());
    std::snprintf(what, sizeof what, "step, 1,800 lines, window %s full (%zu steps)", WindowName(f).c_str(),
                  sliding.size());
    ok = Within(what, sliding, FillStepLimitMs) && ok;
    std::printf("  load %s\n", LoadAverage().c_str());
    const ChartStore &store = chart.Store();
    const bool memoryOk = full < MemoryLimitMegabytes * 1024;
    std::printf("RSS, window %s full: %.0f MB (before the chart %.0f MB, lines built %.0f MB); store %.1f MB in "
                "%lld buckets of %.0f s; %.2f MB per hour of window (limit %ld MB) %s\n  load %s\n",
                WindowName(f).c_str(), Megabytes(full), Megabytes(before), Megabytes(built),
                store.MemoryBytes() / 1048576.0, static_cast<long long>(store.BucketCount()), store.BucketWidth(),
                Megabytes(full - built) / hours, MemoryLimitMegabytes, memoryOk ? "ok" : "OVER",
                LoadAverage().c_str());
    return ok && memoryOk ? 0 : OverLimit;
}

// The chart at the size, set up for the project and shown, then filled while hidden (as when another
// view is shown). Returns the number of the next step.
int FillHidden(TimeChart &chart, const ProjectRecord &project, const Figure &f, int width, int height)
{
    chart.resize(width, height);
    chart.show();
    QCoreApplication::processEvents();
    SetupCharts(chart, project);
    chart.hide();
    return Fill(chart, project, f.readings, nullptr, nullptr);
}

// The whole picture is drawn when the chart is shown or resized; while it is shown, each recording
// step redraws the columns that changed: those of the new step and, now and then, those of the
// buckets that leave the window and of the picture moving on by a column.
int RunDraw(const Figure &f)
{
    const std::unique_ptr<ProjectRecord> project = LargestProject(f.days, f.seconds, f.width, f.style);
    TimeChart chart;
    int step = FillHidden(chart, *project, f, 1920, 1080);
    chart.show();
    QCoreApplication::processEvents();
    std::vector<double> whole;
    std::vector<double> wholeCpu;
    for (int i = 0; i < 9; ++i) {
        // A pixel wider or narrower: every line is drawn afresh at the new width.
        chart.resize(i % 2 == 0 ? 1921 : 1920, 1080);
        const double before = CpuMilliseconds();
        whole.push_back(Once([&] {
            RefreshChart(chart);
            chart.grab();
        }));
        wholeCpu.push_back(CpuMilliseconds() - before);
        QCoreApplication::processEvents();
    }
    // Ten minutes of steps, each refreshed and repainted as soon as it is stored.
    std::vector<double> stepped;
    std::vector<double> steppedCpu;
    std::vector<double> refreshes;
    std::vector<double> columns;
    for (int i = 0; i < 600; ++i, ++step) {
        const double before = CpuMilliseconds();
        const double stored = Once([&] {
            AddChartStep(chart, *project, FirstStep + step / Day,
                         [&](uint32_t d, uint32_t v) { return f.readings(step, d, v); });
        });
        refreshes.push_back(Once([&] { RefreshChart(chart); }));
        const double repainted = Once([&] { chart.grab(); });
        stepped.push_back(stored + refreshes.back() + repainted);
        steppedCpu.push_back(CpuMilliseconds() - before);
        columns.push_back(chart.LastDrawnColumns());
        QCoreApplication::processEvents();
    }
    char what[200];
    std::snprintf(what, sizeof what, "whole redraw + repaint, %s", FigureName(f).c_str());
    bool ok = Within(what, whole, WholeDrawLimitMs);
    std::sort(wholeCpu.begin(), wholeCpu.end());
    const bool cpuOk = wholeCpu[wholeCpu.size() / 2] < DrawingCpuLimitMs;
    std::printf("  load %s; processor time of all threads, median %.0f ms, least %.0f ms, most %.0f ms (limit %.0f ms) "
                "%s\n",
                LoadAverage().c_str(), wholeCpu[wholeCpu.size() / 2], wholeCpu.front(), wholeCpu.back(),
                DrawingCpuLimitMs, cpuOk ? "ok" : "OVER");
    std::snprintf(what, sizeof what, "step + refresh + repaint, %s", FigureName(f).c_str());
    ok = Within(what, stepped, StepLimitMs) && ok;
    for (std::vector<double> *samples : {&steppedCpu, &refreshes, &columns})
        std::sort(samples->begin(), samples->end());
    std::printf("  load %s; refresh alone median %.1f ms; columns drawn median %.0f, max %.0f; processor time of "
                "all threads, median %.1f ms, max %.0f ms; RSS %.0f MB\n",
                LoadAverage().c_str(), refreshes[refreshes.size() / 2], columns[columns.size() / 2], columns.back(),
                steppedCpu[steppedCpu.size() / 2], steppedCpu.back(), Megabytes(ResidentKilobytes()));
    return ok && cpuOk ? 0 : OverLimit;
}

// Counts the plot's paints and notes, as each one starts, the columns the chart last drew.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TimeChart &chart)
        : m_chart(chart)
    {
        chart.Plot()->installEventFilter(this);
    }

    // Processes events until a paint of the plot has ended that `done` accepts as it starts; false
    // after ten seconds without one.
    bool Until(const std::function<bool(int drawnColumns)> &done)
    {
        m_done = &done;
        m_painted = false;
        QElapsedTimer waited;
        waited.start();
        while (!m_painted && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        m_done = nullptr;
        return m_painted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_done && (*m_done)(m_chart.LastDrawnColumns()))
            m_painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    TimeChart &m_chart;
    const std::function<bool(int)> *m_done = nullptr;
    bool m_painted = false;
};

// The chart as the program shows it: a window of its own, painted by the platform's events. Shown
// again after another view while a minute of steps came in, the time from show() until the plot's
// paint has ended (the lines are drawn as it paints); and maximised from 1280 x 720 to
// 1920 x 1080, the time from the resize until the plot is painted with its lines drawn at the new
// width (the chart waits a throttled moment before it draws them). Wall-clock time.
int RunWidget(const Figure &f)
{
    const std::unique_ptr<ProjectRecord> project = LargestProject(f.days, f.seconds, f.width, f.style);
    TimeChart chart;
    int step = FillHidden(chart, *project, f, 1280, 720);
    PaintWatch watch(chart);
    const auto anyPaint = [](int) { return true; };
    chart.show();
    if (!watch.Until(anyPaint))
        return 2;
    std::vector<double> shown;
    std::vector<double> maximised;
    for (int i = 0; i < 9; ++i) {
        chart.hide();
        QCoreApplication::processEvents();
        for (int s = 0; s < 60; ++s, ++step) {
            AddChartStep(chart, *project, FirstStep + step / Day,
                         [&](uint32_t d, uint32_t v) { return f.readings(step, d, v); });
        }
        bool painted = false;
        shown.push_back(Once([&] {
            chart.show();
            painted = watch.Until(anyPaint);
        }));
        const int small = chart.LastDrawnColumns();
        maximised.push_back(Once([&] {
            chart.resize(1920, 1080);
            painted = watch.Until([&](int columns) { return columns > small; }) && painted;
        }));
        const int large = chart.LastDrawnColumns();
        chart.resize(1280, 720);
        painted = watch.Until([&](int columns) { return columns < large; }) && painted;
        if (!painted)
            return 2;
    }
    for (auto [what, samples] : {std::pair{"widget shown again until painted", &shown},
                                 std::pair{"widget maximised until painted", &maximised}}) {
        std::sort(samples->begin(), samples->end());
        std::printf("%s, %s: median %.1f ms, least %.1f ms, most %.1f ms (aim %.0f ms, %zu runs) [load %s]\n", what,
                    FigureName(f).c_str(), (*samples)[samples->size() / 2], samples->front(), samples->back(),
                    WidgetAimMs, samples->size(), LoadAverage().c_str());
    }
    return 0;
}

// Each figure in a process of its own; the figures over their limit are listed at the end.
int RunAll(const char *self)
{
    std::vector<QStringList> figures;
    for (const char *window : {"0 3600", "0 21600", "1 0", "3 0", "11 3600"})
        figures.push_back(QStringList{QStringLiteral("fill")} + QString::fromLatin1(window).split(' '));
    const auto draw = [&](const char *window, const char *data, int width, int style) {
        figures.push_back(QStringList{QStringLiteral("draw")} + QString::fromLatin1(window).split(' ') +
                          QStringList{QString::fromLatin1(data), QString::number(width), QString::number(style)});
    };
    for (int width : {1, 2, 3})
        draw("0 3600", "saw", width, -1);
    for (const char *data : {"wave", "saw"}) {
        for (int width = 1; width <= 9; ++width)
            draw("11 3600", data, width, -1);
        for (int style = 0; style < 4; ++style)
            draw("11 3600", data, 9, style);
    }
    for (const char *data : {"wave", "saw"}) {
        figures.push_back(QStringList{QStringLiteral("widget"), QStringLiteral("11"), QStringLiteral("3600"),
                                      QString::fromLatin1(data), QStringLiteral("1"), QStringLiteral("-1")});
    }
    QStringList over;
    for (const QStringList &arguments : figures) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(self), arguments);
        const bool finished = run.waitForFinished(-1) && run.exitStatus() == QProcess::NormalExit;
        if (finished && run.exitCode() == OverLimit) {
            over.push_back(arguments.join(u' '));
        } else if (!finished || run.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(arguments.join(u' ')));
            return 2;
        }
    }
    for (const QString &figure : over)
        std::printf("over its limit: %s\n", qPrintable(figure));
    return over.isEmpty() ? 0 : OverLimit;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 1)
        return RunAll(argv[0]);
    if (argc >= 4 && std::strcmp(argv[1], "fill") == 0)
        return RunFill(Parse(argv));
    if (argc >= 7 && std::strcmp(argv[1], "draw") == 0)
        return RunDraw(Parse(argv));
    if (argc >= 7 && std::strcmp(argv[1], "widget") == 0)
        return RunWidget(Parse(argv));
    std::fprintf(stderr, "usage: %s [fill DAYS SECONDS [saw|wave] | draw|widget DAYS SECONDS saw|wave WIDTH STYLE]\n",
                 argv[0]);
    return 2;
}

/*
 * Times work on a steady clock, prints it against a limit, and brings the program up for such
 * timing. A BenchProgram comes first, since it holds the application object; its Start creates the
 * forms and gets past the modal window by a timer. ShowMainWindow and UseLargestProject act on the
 * globals FMain and Project.
 */
#include "BenchSupport.h"

#include "project/Main.h"
#include "project/MainStyle.h"
#include "record/Myproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zorva::bench {

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Once(const std::function<void()> &work)
{
    const Clock::time_point start = Clock::now();
    work();
    return Milliseconds(Clock::now() - start);
}

std::vector<double> Time(int runs, const std::function<void()> &step, const std::function<void()> &before)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        samples.push_back(Once(step));
    }
    return samples;
}

void Report(const char *what, std::vector<double> samples, double limit, const char *unit)
{
    std::sort(samples.begin(), samples.end());
    // Needs at least one sample. With an even number this is the upper of the two middle ones: of
    // 20, the eleventh smallest.
    const double median = samples[samples.size() / 2];
    std::printf("%-60s median %9.3f %s  max %9.3f %s  (limit %g %s, %zu runs) %s  [load %s]\n", what, median, unit,
                samples.back(), unit, limit, unit, samples.size(), samples.back() < limit ? "ok" : "OVER",
                LoadAverage().c_str());
}

namespace {

// Called in m_app's initialiser, so that the platform is set before the application object is
// built; a value already in the environment is kept.
int &OffscreenArgc(int &argc)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return argc;
}

} // namespace

BenchProgram::BenchProgram(int &argc, char **argv) : m_app(OffscreenArgc(argc), argv)
{
    ApplyProgramStyle(m_app);
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(m_work.path());
}

BenchProgram::~BenchProgram() = default;

bool BenchProgram::Start(const std::function<bool()> &ready)
{
    const QString instance = QStringLiteral("zorva-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTimer watch;
    watch.setInterval(0);
    // With `ready` given, an open modal window alone does not end the watch.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (ready ? !ready() : !modal)
            return;
        if (modal)
            modal->close();
        watch.stop();
    });
    // Started before Create(), so that it can also fire inside a modal window's own event loop
    // before Create() returns.
    watch.start();
    m_forms = std::make_unique<ProgramForms>(StartSettings{m_programFolder.path(), instance});
    if (!m_forms->Create()) {
        std::fprintf(stderr, "the program did not start\n");
        return false;
    }
    // Only the watch ends this loop, so its condition has to hold at some point.
    while (watch.isActive())
        QCoreApplication::processEvents();
    return true;
}

void ShowMainWindow()
{
    FMain->showMaximized();
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    FMain->grab();
}

void UseLargestProject()
{
    NewProject();
    Project.DeviceCount = MaxDevices;
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        ComponentRecord &c = Project.Components[d];
        c.Count = MaxValues;
        CopyStringToWideBuffer(c.Name, QStringLiteral("Urządzenie %1").arg(d + 1));
        for (uint32_t v = 0; v < MaxValues; ++v) {
            CopyStringToWideBuffer(c.ValueName[v], QStringLiteral("Wartość %1").arg(v + 1));
            CopyStringToWideBuffer(c.Unit[v], QStringLiteral("bar"));
            c.Dot[v] = v % 3;
            // The step of 0x101010 is larger than any device index, so no two lines share a
            // colour: index 5 with value 0 gives 0x101015.
            c.ChartColor[v] = 0x101010u * (v + 1) + d;
        }
    }
}

} // namespace zorva::bench

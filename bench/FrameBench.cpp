// The frame's figures: program start to its first dispatcher pass in an empty folder, and opening
// and saving a project file. Plain timing main; run from a Release build.

#include "platform/Dialogs.h"
#include "project/Main.h"
#include "project/MainApplication.h"
#include "project/MainForms.h"
#include "project/MainStyle.h"
#include "project/Myproject.h"
#include "project/Open.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using namespace zorva;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(const char *what, std::vector<double> samples, double limit)
{
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    std::printf("%-40s median %8.2f ms  max %8.2f ms  (limit %.0f ms, %zu runs) %s\n", what, median, samples.back(),
                limit, samples.size(), samples.back() < limit ? "ok" : "OVER");
}

std::vector<double> Time(int runs, const std::function<void()> &step)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        step();
        samples.push_back(Milliseconds(Clock::now() - start));
        // The program returns to its event loop between two commands; so does the bench.
        QCoreApplication::processEvents();
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    const Clock::time_point started = Clock::now();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ProgramApplication app(argc, argv);
    ApplyProgramStyle(app);
    QApplication::setQuitOnLastWindowClosed(false);
    ScriptedDialogs dialogs; // no message box may wait for an answer

    QTemporaryDir work;
    QTemporaryDir programFolder;
    QDir::setCurrent(work.path());
    const QString instance = QStringLiteral("zorva-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // With no project the list is shown modally at start; the first pass runs inside its loop.
    Clock::time_point firstPass;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!FMain || FMain->Dispatcher.PassCount() == 0)
            return;
        firstPass = Clock::now();
        watch.stop();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    watch.start();
    ProgramForms forms({programFolder.path(), instance});
    if (!forms.Create()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    while (watch.isActive())
        QCoreApplication::processEvents();
    Report("start to the first dispatcher pass", {Milliseconds(firstPass - started)}, 1000);

    constexpr int Runs = 50;
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Bench"));
    Project.DeviceCount = 200;
    for (ComponentRecord &device : Project.Components)
        device.Count = 9;
    FMain->SaveProjectButtonClick();
    Report("save command (folders and main.proj)", Time(Runs, [] { FMain->SaveProjectButtonClick(); }), 20);
    NewProject(); // the open below must replace it
    Report("open: check and read main.proj", Time(Runs, [] {
               static ProjectRecord record;
               CheckProjectFile(QStringLiteral("Projects/Bench/main.proj"), record,
                                ProgramVersionNumber(FMain->VersionMajor, FMain->VersionMinor));
           }),
           20);
    // The whole command rebuilds every view of 1,800 values: held to the panels' own figure.
    Report("open command (check, read, rebuild)", Time(10, [] {
               FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
               FOpen->OpenButtonClick();
           }),
           1500);
    // Where the open command's time goes: the view rebuilds, each on its own.
    std::vector<double> destroyed, created;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point start = Clock::now();
        DestroyComponentPanels();
        DestroyShowBoxes();
        destroyed.push_back(Milliseconds(Clock::now() - start));
        QCoreApplication::processEvents();
        start = Clock::now();
        CreateAllComponentPanels();
        created.push_back(Milliseconds(Clock::now() - start));
        QCoreApplication::processEvents();
    }
    Report("  destroy panels and indicators", destroyed, 1500);
    Report("  CreateAllComponentPanels", created, 1500);
    const std::pair<const char *, void (*)()> rebuilds[] = {
        {"  BuildProjectTree", BuildProjectTree},     {"  LayoutShowBoxes", LayoutShowBoxes},
        {"  SetupCharts", SetupCharts},               {"  SetupProjectTables", SetupProjectTables},
        {"  SetupAlarmTable", SetupAlarmTable},
    };
    for (const auto &[what, rebuild] : rebuilds)
        Report(what, Time(5, rebuild), 1500);
    if (WideBufferToString(Project.ProjectName) != QStringLiteral("Bench") || Project.DeviceCount != 200) {
        std::fprintf(stderr, "the project was not opened\n");
        return 1;
    }
    if (!dialogs.Calls().empty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(dialogs.Calls().front().text));
        return 1;
    }
    return 0;
}

// The frame's figures: program start to its first dispatcher pass in an empty folder, and opening
// and saving a project file. Plain timing main; run from a Release build.

#include "BenchSupport.h"

#include "project/Main.h"
#include "record/Myproject.h"
#include "config/Options.h"
#include "project/Open.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace zorva;
using namespace zorva::bench;

namespace {

// The program returns to its event loop between two commands; so does the bench.
std::vector<double> TimeCommand(int runs, const std::function<void()> &step)
{
    return Time(runs, step, [] { QCoreApplication::processEvents(); });
}

} // namespace

int main(int argc, char **argv)
{
    const Clock::time_point started = Clock::now();
    BenchProgram program(argc, argv);
    // With no project the list is shown modally at start; the first pass runs inside its loop.
    Clock::time_point firstPass;
    if (!program.Start([&firstPass] {
            if (!FMain || FMain->Dispatcher.PassCount() == 0)
                return false;
            firstPass = Clock::now();
            return true;
        }))
        return 1;
    Report("start to the first dispatcher pass", {Milliseconds(firstPass - started)}, 1000);

    constexpr int Runs = 50;
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Bench"));
    Project.DeviceCount = 200;
    for (ComponentRecord &device : Project.Components)
        device.Count = 9;
    FMain->SaveProjectButtonClick();
    Report("save command (folders and main.proj)", TimeCommand(Runs, [] { FMain->SaveProjectButtonClick(); }), 20);
    NewProject(); // the open below must replace it
    Report("open: check and read main.proj", TimeCommand(Runs, [] {
               static ProjectRecord record;
               CheckProjectFile(QStringLiteral("Projects/Bench/main.proj"), record,
                                ProgramVersionNumber(FMain->VersionMajor, FMain->VersionMinor));
           }),
           20);
    // The whole command rebuilds every view of 1,800 values: held to the panels' own figure.
    Report("open command (check, read, rebuild)", TimeCommand(10, [] {
               FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
               FOpen->OpenButtonClick();
           }),
           1500);
    // Where the open command's time goes: the view rebuilds, each on its own.
    std::vector<double> destroyed, created;
    for (int i = 0; i < 5; ++i) {
        destroyed.push_back(Once([] {
            DestroyComponentPanels();
            DestroyShowBoxes();
        }));
        QCoreApplication::processEvents();
        created.push_back(Once(CreateAllComponentPanels));
        QCoreApplication::processEvents();
    }
    Report("  destroy panels and indicators", destroyed, 1500);
    Report("  CreateAllComponentPanels", created, 1500);
    const std::pair<const char *, void (*)()> rebuilds[] = {
        {"  BuildProjectTree", BuildProjectTree},
        {"  LayoutShowBoxes", LayoutShowBoxes},
        {"  SetupCharts", +[] { SetupCharts(*FMain->Controls().Chart, Project); }},
        {"  SetupProjectTables", SetupProjectTables},
        {"  SetupAlarmTable", SetupAlarmTable},
    };
    for (const auto &[what, rebuild] : rebuilds)
        Report(what, TimeCommand(5, rebuild), 1500);
    if (WideBufferToString(Project.ProjectName) != QStringLiteral("Bench") || Project.DeviceCount != 200) {
        std::fprintf(stderr, "the project was not opened\n");
        return 1;
    }
    // "Nowy..." on the open 200 x 9 project: the project goes at once, the views are built once.
    // The options dialog it shows is closed again before the next run.
    std::vector<double> fresh;
    for (int i = 0; i < 5; ++i) {
        FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
        FOpen->OpenButtonClick();
        QCoreApplication::processEvents();
        fresh.push_back(Once([] { FOpen->BitBtn1Click(); }));
        FOptions->hide();
        QCoreApplication::processEvents();
    }
    Report("\"Nowy...\" on a 200 x 9 project", fresh, 1000);
    if (Project.DeviceCount != 0) {
        std::fprintf(stderr, "the new project was not made\n");
        return 1;
    }
    if (!program.Dialogs().Calls().empty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(program.Dialogs().Calls().front().text));
        return 1;
    }
    return 0;
}

// The views' figures with a full project (200 devices of nine values): building every panel and
// indicator box, one dispatcher pass that redraws every value, a pass with nothing to redraw, and
// the resident memory. Plain timing main; run from a Release build.

#include "BenchSupport.h"

#include "comm/Transmision.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"

#include <QLabel>

#include <cstdio>
#include <functional>
#include <vector>

using namespace zorva;
using namespace zorva::bench;

namespace {

// Nine values of every size and font; every tenth value above its alarm I threshold.
void FillProject()
{
    // Only devices below DeviceCount are set up here. The loop fills them all, so every view built
    // later has the full 200 to show.
    NewProject();
    Project.DeviceCount = MaxDevices;
    Project.Alarm1Time = 0;
    Project.Alarm2Time = 0;
    Project.AlarmComTime = 0;
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        ComponentRecord &c = Project.Components[d];
        c.Count = MaxValues;
        c.Size = d % 3;
        c.FontSize = d % 4;
        c.PanelWidth = 15;
        // Ten devices to a row, 200 apart across and 100 down: device 57 gets Left 1400 and Top
        // 500.
        c.Left = static_cast<int32_t>(d % 10) * 200;
        c.Top = static_cast<int32_t>(d / 10) * 100;
        CopyStringToWideBuffer(c.Name, QStringLiteral("Urządzenie %1").arg(d + 1));
        for (uint32_t s = 0; s < DisplayStateCount; ++s) {
            c.Panel[s] = 0x000000;
            c.Description[s] = c.ValueSmall[s] = 0xFFFFFF - 0x101010 * s;
            c.ValueBig[s] = 0x0000FF * s;
        }
        for (uint32_t v = 0; v < MaxValues; ++v) {
            CopyStringToWideBuffer(c.ValueName[v], QStringLiteral("Wartość %1").arg(v + 1));
            CopyStringToWideBuffer(c.Unit[v], QStringLiteral("°C"));
            c.Dot[v] = v % 3;
            c.ShowEnable[v] = 1;
            // All four thresholds are cleared first and Alarm1HI is set afterwards; the other way
            // round this loop would wipe the 1000 that the alarm readings have to exceed.
            for (float *threshold : {c.Alarm1LO, c.Alarm1HI, c.Alarm2LO, c.Alarm2HI})
                threshold[v] = NoValue;
            c.Alarm1Hysteresis[v] = 0;
            c.Alarm2Hysteresis[v] = 0;
            c.Alarm1HI[v] = 1000;
        }
    }
}

// Gives every value a new reading and marks it for redrawing. The alarm pattern moves by one place
// with each run, so values keep entering and leaving the alarm: in run 0 device 1 has value 1 at
// 1500 (9 + 1 = 10), in run 1 it is value 0 (9 + 0 + 1).
void MarkEveryValue(int run)
{
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        for (uint32_t v = 0; v < MaxValues; ++v) {
            const bool alarm = (d * MaxValues + v + static_cast<uint32_t>(run)) % 10 == 0;
            CurrentValues[d][v].store(alarm ? 1500.0f + static_cast<float>(run) : 20.0f + 0.25f * static_cast<float>(run + v));
            // The mark follows the stored reading, so whoever finds the mark also finds the new
            // number.
            ValueDirty[d][v].store(1);
        }
    }
}

void DestroyAll()
{
    DestroyComponentPanels();
    DestroyShowBoxes();
    // Objects handed to deleteLater would otherwise wait for the event loop. Delivering those
    // deletions here keeps them inside the timed teardown and out of the next build.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;
    const long startKilobytes = ResidentKilobytes();

    FillProject();
    ClearAlarmStates();
    // The last argument runs untimed before each sample, so every build starts with no panels
    // left. The teardown figure below swaps the two roles.
    Report("CreateAllComponentPanels, 200 x 9", Time(5, CreateAllComponentPanels, DestroyAll), 1500);
    Report("LayoutShowBoxes, 200 x 9", Time(5, LayoutShowBoxes), 1500);
    Report("DestroyComponentPanels and DestroyShowBoxes", Time(3, DestroyAll, CreateAllComponentPanels),
           1500);
    // Every view the open command builds: panels, boxes, the tree and the current-value table.
    CreateAllComponentPanels();
    // The teardown samples end with everything destroyed, so the views are built again for the
    // redraw figures.
    LayoutShowBoxes();
    BuildProjectTree();
    SetupProjectTables();
    QCoreApplication::processEvents();

    // Shared by both redraw figures, so the second continues the pattern instead of repeating
    // readings already drawn.
    int run = 0;
    Report("judging and drawing 1,800 values", Time(20, [] {
                                                               FMain->Dispatcher.JudgeTakenValues();
                                                               FMain->Dispatcher.DrawJudgedValues();
                                                           },
                                                           [&run] { MarkEveryValue(run++); }),
           50);
    // Handles what the first figure left in the event queue, so that the next one, which times
    // processEvents too, is not charged for it.
    QCoreApplication::processEvents();
    Report("  the same, then the indicators and the paint", Time(
               20,
               [] {
                   FMain->Dispatcher.JudgeTakenValues();
                   FMain->Dispatcher.DrawJudgedValues();
                   QCoreApplication::processEvents();
               },
               [&run] { MarkEveryValue(run++); }),
           50);
    // No preparation step here, so nothing is marked between passes. Samples come in milliseconds
    // and are scaled to match the limit of 50 us: 0.02 becomes 20.
    std::vector<double> idle = Time(200, [] { FMain->ApplicationIdle(); });
    for (double &sample : idle)
        sample *= 1000.0;
    Report("dispatcher pass with nothing marked", idle, 50, "us");

    ShowMainWindow();
    const long kilobytes = ResidentKilobytes();
    // Exceeding the limit only prints OVER; the exit code stays the same.
    std::printf("%-46s %9.1f MB (frame alone, not shown, %.1f MB; limit 300 MB) %s\n",
                "whole program's resident memory, window shown",
                kilobytes / 1024.0, startKilobytes / 1024.0, kilobytes < 300 * 1024 ? "ok" : "OVER");

    // A missing label means the figures above timed panels that do not exist, so the run fails.
    if (FMain->findChild<QLabel *>(QStringLiteral("ValValue9199")) == nullptr) {
        std::fprintf(stderr, "the panels were not built\n");
        return 1;
    }
    return 0;
}

// The grids' and the chart's figures with 200 devices of nine values: a recording step into a full
// online buffer of 10,000 rows, and a chart of 1,800 series fed once a second over a full hour's
// window, with the memory it holds. Plain timing main; run from a Release build.

#include "BenchSupport.h"

#include "comm/Transmision.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "views/Charts.h"
#include "views/Tables.h"

#include <QTableView>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace zorva;
using namespace zorva::bench;

namespace {

long RssMegabytes()
{
    return ResidentKilobytes() / 1024;
}

// New readings for every value, as polling would leave them.
void NewReadings(int step)
{
    for (uint32_t d = 0; d < MaxDevices; ++d)
        for (uint32_t v = 0; v < MaxValues; ++v)
            CurrentValues[d][v].store(static_cast<float>((step * 7 + d * 13 + v * 31) % 250) - 50.0f);
}

DateTimeValue StepTime(int step)
{
    return 45356.0 + step / 86400.0;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;
    FMain->resize(1400, 900);
    FMain->show();
    QCoreApplication::processEvents();

    // Online buffer: 10,000 rows of 1,800 values, chart off.
    UseLargestProject();
    Project.BufferSize = 10000;
    Project.UseChart = 0;
    SetupProjectTables();
    int step = 0;
    const double fill = Once([&] {
        for (; step < 10000; ++step) {
            NewReadings(step);
            AddOnlineBufferRow(StepTime(step));
        }
    });
    std::printf("filling the online buffer, 10,000 steps: %.0f ms, RSS %ld MB\n", fill, RssMegabytes());
    std::vector<double> full;
    for (int i = 0; i < 200; ++i, ++step) {
        NewReadings(step);
        full.push_back(Once([&] { AddOnlineBufferRow(StepTime(step)); }));
    }
    Report("online step, full buffer of 10,000 x 1,800", full, 20);
    FMain->Controls().ButtonTable->click();
    FMain->Controls().ProjectTable->grab(); // the first paint also lays out and caches the fonts
    std::printf("online grid repaint while shown: %.1f ms\n", Once([] { FMain->Controls().ProjectTable->grab(); }));

    // Chart: 1,800 series fed once a second; a small buffer keeps the grid out of the figure.
    Project.BufferSize = 100;
    Project.UseChart = 1;
    Project.ChartSize = 3600;
    SetupProjectTables();
    FMain->Controls().ButtonMap->click(); // the chart page is not shown while it is fed
    QCoreApplication::processEvents();
    std::printf("SetupCharts, 1,800 series over none: %.0f ms\n",
                Once([] { SetupCharts(*FMain->Controls().Chart, Project); }));
    std::vector<double> rebuilds;
    for (int i = 0; i < 5; ++i)
        rebuilds.push_back(Once([] { SetupCharts(*FMain->Controls().Chart, Project); }));
    Report("SetupCharts, 1,800 series replacing 1,800", rebuilds, 100);
    std::vector<double> filling;
    std::vector<double> steady;
    std::vector<long> rss;
    for (int s = 0; s < 3 * 3600; ++s) {
        NewReadings(s);
        const double ms = Once([&] { AddOnlineBufferRow(StepTime(s)); });
        (s < 3600 ? filling : steady).push_back(ms);
        if (s % 1800 == 1799)
            rss.push_back(RssMegabytes());
    }
    Report("chart step while its window fills (3,600 steps)", filling, 50);
    Report("chart step with a full window (7,200 steps)", steady, 50);
    std::printf("RSS every 1,800 steps (MB):");
    for (long mb : rss)
        std::printf(" %ld", mb);
    std::printf("  [window full from step 3,600; stored steps %lld]\n",
                static_cast<long long>(StoredChartSteps(*FMain->Controls().Chart)));

    // Shown and full: the refresh thins 1,800 x 3,600 points to the plot's width and draws them;
    // the repaint puts the drawing on the widget with the legend.
    FMain->Controls().ButtonChart->click();
    QCoreApplication::processEvents();
    std::vector<double> refreshes;
    std::vector<double> repaints;
    std::vector<double> both;
    for (int i = 0; i < 5; ++i) {
        NewReadings(3 * 3600 + i);
        AddOnlineBufferRow(StepTime(3 * 3600 + i));
        const double refresh = Once([] { RefreshChart(*FMain->Controls().Chart); });
        const double repaint = Once([] { FMain->Controls().Chart->grab(); });
        refreshes.push_back(refresh);
        repaints.push_back(repaint);
        both.push_back(refresh + repaint);
    }
    Report("chart shown and full: refresh", refreshes, 500);
    Report("chart shown and full: repaint", repaints, 500);
    Report("chart shown and full: refresh + repaint", both, 500);
    std::printf("RSS with the chart shown and full: %ld MB\n", RssMegabytes());
    // Shown, with a step every 100 ms for 5 s and the event loop running in between as in the
    // program: the throttled refreshes take at most about half of the main thread.
    std::vector<double> shownSteps;
    double busy = 0.0;
    const Clock::time_point begin = Clock::now();
    for (int s = 0; Clock::now() - begin < std::chrono::seconds(5); ++s) {
        NewReadings(s);
        shownSteps.push_back(Once([&] { AddOnlineBufferRow(StepTime(3 * 3600 + 5 + s)); }));
        busy += shownSteps.back();
        const Clock::time_point due = begin + std::chrono::milliseconds(100 * (s + 1));
        while (Clock::now() < due) {
            busy += Once([] { QCoreApplication::processEvents(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Report("chart step while shown", shownSteps, 50);
    std::printf("main thread busy while shown, a step every 100 ms: %.0f%%\n",
                100.0 * busy / Milliseconds(Clock::now() - begin));
    std::printf("SetupCharts replacing 1,800 full series while shown: %.0f ms; RSS %ld MB\n",
                Once([] { SetupCharts(*FMain->Controls().Chart, Project); }), RssMegabytes());

    // The same hour with wide lines of every style: 2 and 3 pixels, solid, dotted, dashed, dash-dot.
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        for (uint32_t v = 0; v < MaxValues; ++v) {
            Project.Components[d].ChartSize[v] = 1 + v % 2;
            Project.Components[d].ChartType[v] = (v + d) % 4;
        }
    }
    SetupCharts(*FMain->Controls().Chart, Project);
    for (int s = 0; s < 3600; ++s) {
        NewReadings(s);
        AddOnlineBufferRow(StepTime(4 * 3600 + s));
    }
    std::vector<double> wide;
    for (int i = 0; i < 3; ++i)
        wide.push_back(Once([] { RefreshChart(*FMain->Controls().Chart); }) + Once([] { FMain->Controls().Chart->grab(); }));
    Report("shown and full, wide lines of all styles: refresh + repaint", wide, 5000);
    return program.Dialogs().Calls().empty() ? 0 : 1;
}

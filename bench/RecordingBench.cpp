// The recording figures with 200 devices of nine values: one recording step on the main thread
// (the online buffer row and the CSV line built and handed to the I/O worker), and the worker
// keeping up with an event logged every 10 ms from another thread (alarm file line and event
// table row). Plain timing main; run from a Release build.

#include "BenchSupport.h"

#include "comm/Transmision.h"
#include "platform/CodePage.h"
#include "platform/IoWorker.h"
#include "platform/WholeFile.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"
#include "recording/RecordFiles.h"
#include "views/Tables.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zorva;
using namespace zorva::bench;

namespace {

void UseRecordingProject()
{
    UseLargestProject();
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Pomiary"));
    Project.BufferSize = 1000;
    Project.UseChart = 0;
    Project.FileOnlineTrig = 1;
    Project.FileOnlineCut = 1;
    Project.FileAlarmsTrig = 1;
    Project.FileAlarmsCut = 1;
    Project.FileEventsTrig = 1;
    for (const char *folder : {"DataOnline", "DataAlarms", "DataEvents"})
        QDir().mkpath(ProjectFolderPath(QStringLiteral("Pomiary")) + u'/' + QString::fromLatin1(folder));
}

void NewReadings(int step)
{
    for (uint32_t d = 0; d < MaxDevices; ++d)
        for (uint32_t v = 0; v < MaxValues; ++v)
            CurrentValues[d][v].store(step % 17 == 0 && v == 3 ? NoValue
                                                                : static_cast<float>((step * 7 + d * 13 + v * 31) % 250) - 50.25f);
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;
    UseRecordingProject();
    SetupProjectTables();

    // The recording step: buffer row, CSV line built and posted; the worker's append is not in it.
    int step = 0;
    const std::vector<double> steps = Time(
        200, [&] { RecordOnline(45356.0 + step / 86400.0); },
        [&] {
            FilesLane().WaitIdle(std::chrono::seconds(10));
            NewReadings(++step);
        });
    Report("recording step, 1,800 values (buffer row + CSV line), main", steps, 10.0);
    const std::vector<double> rows = Time(200, [&] { (void)BuildOnlineCsvRow(45356.0 + step / 86400.0); },
                                          [&] { NewReadings(++step); });
    Report("  of which the CSV line of 1,800 values", rows, 10.0);

    // The worker's own cost of one append of that line.
    const QString line = BuildOnlineCsvRow(45356.5);
    const QString header = BuildOnlineCsvHeader();
    const QString path = ProjectFolderPath(QStringLiteral("Pomiary")) + QStringLiteral("/DataOnline/bench.csv");
    // The same all-or-nothing append of the line in its code page that the files lane makes.
    const QByteArray lineBytes = ToCodePage(line, CodePageId::Windows1250);
    const QByteArray headerBytes = ToCodePage(header, CodePageId::Windows1250);
    const std::vector<double> appends =
        Time(200, [&] { (void)AppendWholeOrNothing(path, lineBytes, headerBytes); });
    Report("append of the 1,800-value line on the worker", appends, 10.0);

    // An event every 10 ms for 10 s from a thread of its own, as the timer thread logs; the main
    // thread takes the rows meanwhile. The queue must not grow.
    std::atomic<bool> done{false};
    std::vector<double> queued;
    queued.reserve(1000);
    std::thread timer([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            LogEvent(static_cast<int32_t>(i % MaxDevices), 0, i % 2 == 0 ? EventAlarm1 : EventCommError, 1);
            if (i % 10 == 0)
                LogProgramEvent(QStringLiteral("Zdarzenie %1").arg(i));
            queued.push_back(static_cast<double>(FilesLane().Queued()));
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timer.join();
    const double drain = Once([] { FilesLane().WaitIdle(std::chrono::seconds(30)); });
    Report("worker queue with an event every 10 ms (tasks waiting)", queued, 10.0, "tasks");
    std::printf("%-60s %9.3f ms, %zu dropped, error bits 0x%x\n", "  queue drained after the last event", drain,
                FilesLane().Dropped(), ProgramErrorFlags.load());
    return 0;
}

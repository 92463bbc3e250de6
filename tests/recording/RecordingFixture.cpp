/*
 * Builds a fresh project in a temporary folder before a test and puts the shared global state back
 * afterwards. The code under test reads its settings, values and clock from globals, so SetUp
 * fills those and routes logged events into a vector that tests inspect. Recording finishes
 * asynchronously, so a test calls Settle before it reads files or events.
 */
#include "RecordingFixture.h"

#include "Lanes.h"

#include <QCoreApplication>

#include <chrono>

namespace zorva::test {

void RecordingFixture::SetUp()
{
    // Must come first: the project paths are relative, so the folders made below land in the
    // current folder.
    work = std::make_unique<ScopedWorkFolder>();
    NewProject();
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Zakład"));
    Project.FileOnlineTrig = 1;
    Project.FileAlarmsTrig = 1;
    Project.FileEventsTrig = 1;
    Project.FileOnlineCut = 0;
    Project.FileAlarmsCut = 0;
    Project.FileEventsCut = 0;
    Project.FileOnlineBitmapTrig = 0;
    Project.file_sep = 0;
    Project.file_dot = 0;
    for (const char *folder : {"DataOnline", "DataAlarms", "DataEvents"})
        QDir().mkpath(ProjectPath(QString::fromLatin1(folder)));
    for (auto &row : CurrentValues)
        for (auto &value : row)
            value.store(0.0f);
    ClearAlarmStates();
    LastOnlinePrefix.clear();
    MailQueue.Clear();
    PendingTestAlarm.Take();
    now = At(2024, 1, 9, 14, 37, 9);
    // Both callbacks capture this, so TearDown has to replace them before the fixture is
    // destroyed.
    SetEventClock([this] { return now; });
    SetEventSink([this](const EventRecord &event) { events.push_back(event); });
}

void RecordingFixture::TearDown()
{
    // Pending work must finish while the sink, the clock and the folder still exist.
    Settle();
    SetEventSink({});
    SetEventClock({});
    SetChartBitmapHook({});
    ClearAlarmStates();
    LastOnlinePrefix.clear();
    MailQueue.Clear();
    NewProject();
    work.reset();
}

void RecordingFixture::Settle()
{
    // A failure on a lane logs on the main thread, which may queue more work: go round until
    // a pass changes nothing.
    for (int pass = 0; pass < 20; ++pass) {
        // A timeout fails the test but returns only from Settle; the caller carries on.
        ASSERT_TRUE(test::WaitLanesIdle(std::chrono::seconds(10)));
        const size_t before = events.size();
        QCoreApplication::processEvents();
        // If handling posted events logs a row, the count grows and another pass runs, even with
        // empty lanes.
        if (events.size() == before && test::LanesQueued() == 0)
            return;
    }
}

QString RecordingFixture::ProjectPath(const QString &relative) const
{
    return QStringLiteral("Projects/Zakład/") + relative;
}

QByteArray RecordingFixture::Read(const QString &relative) const
{
    QFile file(ProjectPath(relative));
    // A file that can't be opened reads as empty, just like one with no bytes.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList RecordingFixture::FilesIn(const QString &folder) const
{
    return QDir(ProjectPath(folder)).entryList(QDir::Files | QDir::System, QDir::Name);
}

std::vector<uint32_t> RecordingFixture::Types() const
{
    std::vector<uint32_t> types;
    for (const EventRecord &event : events)
        types.push_back(event.Type);
    return types;
}

QDateTime RecordingFixture::At(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace zorva::test

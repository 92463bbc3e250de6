/*
 * Turns recording steps, alarms and logged events into CSV lines and appends them to the project's
 * files, split by period. The calling thread builds the path, header and line from the project
 * record and the current values; PostAppend then hands the finished text to the files lane for the
 * disk work. Each outcome passes through ReportOutcome, which keeps an error bit per kind of file
 * and logs an event for a failure. ReportedFailures travels with each line so that events about
 * failing files cannot feed each other. WriteOnlineFile also compares prefixes with
 * LastOnlinePrefix to notice that a period has ended.
 */
#include "recording/RecordFiles.h"

#include "comm/Transmision.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/WholeFile.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"

#include <algorithm>
#include <utility>

namespace zorva {

// Empty means that no period is known yet, so the next step takes over its prefix without saving a
// chart.
QString LastOnlinePrefix;

namespace {

OnlineRowSink RowSink;
ChartBitmapHook BitmapHook;

// Bounds the decimals taken from the record, for values and placeholders alike, so both keep the
// same width.
constexpr uint32_t MaxValueDecimals = 5;

QString Pad(int value, uint8_t width)
{
    // The clamp comes before the cast: a -1 would otherwise turn into 4294967295 and break the
    // fixed width.
    return IntToStrZeroPad(static_cast<uint32_t>(std::max(value, 0)), width);
}

// 5 March 2024 gives "20240305_10_0000_D_". The week is not padded here, unlike in the hourly
// prefix: 3 January 2024 gives "20240103_1_0000_D_".
QString DailyPrefix(const QDate &date)
{
    return Pad(date.year(), 4) + Pad(date.month(), 2) + Pad(date.day(), 2) + u'_' +
           QString::number(date.weekNumber()) + QStringLiteral("_0000_D_");
}

// The year must come from weekNumber, not from the date: 30 December 2024 lies in week 1 of 2025
// and gives "20250000_01_0000_T_", the same file as the days after the new year.
QString WeeklyPrefix(const QDate &date)
{
    int weekYear = 0;
    const int week = date.weekNumber(&weekYear);
    return Pad(weekYear, 4) + QStringLiteral("0000_") + Pad(week, 2) + QStringLiteral("_0000_T_");
}

// March 2024 gives "20240300_00_0000_M_"; the zeros stand in the places of the day, the week and
// the hour.
QString MonthlyPrefix(const QDate &date)
{
    return Pad(date.year(), 4) + Pad(date.month(), 2) + QStringLiteral("00_00_0000_M_");
}

const QString NoPeriodPrefix = QStringLiteral("00000000_00_0000_X_");

// The project's file of one kind: "Projects/<name>/<folder>/<prefix><file>"; empty when the
// project name cannot be a folder name.
QString RecordFilePath(const QString &folder, const QString &prefix, const QString &file)
{
    const QString name = WideBufferToString(Project.ProjectName);
    // An empty path is the signal for an unusable project name; the callers must test for it
    // before they post a line.
    if (!IsSafeProjectName(name))
        return QString();
    return ProjectFolderPath(name) + u'/' + folder + u'/' + prefix + file;
}

QString DecimalMark()
{
    return Project.file_dot == 0 ? QStringLiteral(",") : QStringLiteral(".");
}

// "---", and for decimals the mark and one dash per decimal.
QString Placeholder(uint32_t decimals, QChar mark)
{
    decimals = std::min(decimals, MaxValueDecimals);
    QString text = QStringLiteral("---");
    if (decimals > 0)
        text += mark + QString(static_cast<qsizetype>(decimals), u'-');
    return text;
}

QString ValueText(float x, uint32_t decimals, QChar mark)
{
    // Compared exactly, as NoValue is a stored marker and not a computed number. With two decimals
    // and a comma, a missing value becomes "---,--".
    if (x == NoValue)
        return Placeholder(decimals, mark);
    return FormatFixed(static_cast<double>(x), static_cast<int>(std::min(decimals, MaxValueDecimals)), mark);
}

// The record files whose failures the event being logged on this thread reports, as their error
// bits; set around the logging of a record file's error event, empty otherwise.
thread_local uint32_t ReportedFailures = 0;

// `chain`: the failures that the line of the append reports, ReportedFailures when it was made.
void ReportOutcome(RecordFileKind kind, bool ok, uint32_t chain)
{
    const uint32_t bit = RecordFileErrorBit(kind);
    if (ok) {
        // fetch_and returns the flags as they were before, so the indicators are refreshed when
        // the bit goes from set to clear and not after every good line.
        if ((ProgramErrorFlags.fetch_and(~bit, std::memory_order_relaxed) & bit) != 0)
            RequestAlarmIndicators();
        return;
    }
    // A repeated failure finds the bit set and refreshes nothing, but still goes on to the logging
    // below.
    if ((ProgramErrorFlags.fetch_or(bit, std::memory_order_relaxed) & bit) == 0)
        RequestAlarmIndicators();
    // The chain of error events that the line belongs to has reported this file's failure
    // already: logging it again would go round the alarm and program-event files for ever.
    if ((chain & bit) != 0)
        return;
    const uint32_t type = RecordFileErrorEvent(kind);
    // Example: an alarm line with an empty chain fails, and its event is logged with the alarm
    // bit. If that event's line in the event file fails too, it brings the alarm bit along, and
    // the next event is logged with both bits. A failed line of either file from that event finds
    // its bit in the chain and stops here.
    RunOnMainThread([type, chain = chain | bit] {
        // The former chain is put back afterwards instead of zero, so a report made during the
        // logging of another one leaves the outer chain intact.
        const uint32_t outer = std::exchange(ReportedFailures, chain);
        LogEvent(-1, 0, type, 0);
        ReportedFailures = outer;
    });
}

// Header (only into a file that is not there yet) and line, all or nothing.
void AppendRecordFile(RecordFileKind kind, const QString &path, const QString &header, const QString &line,
                      uint32_t chain)
{
    // The line is passed before the header, although the header stands first in a new file; both
    // are byte arrays, so swapping them would still compile.
    const bool ok = AppendWholeOrNothing(path, ToCodePage(line, CodePageId::Windows1250),
                                         ToCodePage(header, CodePageId::Windows1250));
    ReportOutcome(kind, ok, chain);
}

// Hands the append to the files lane; a line the lane cannot take is lost like a failed write.
void PostAppend(RecordFileKind kind, QString path, QString header, QString line)
{
    // Must be read before posting: the variable is thread-local, and inside the posted function it
    // would be the lane's own copy, without the caller's chain.
    const uint32_t chain = ReportedFailures;
    const bool posted = FilesLane().Post(
        [kind, path = std::move(path), header = std::move(header), line = std::move(line), chain] {
            AppendRecordFile(kind, path, header, line, chain);
        });
    if (!posted)
        ReportOutcome(kind, false, chain);
}

} // namespace

void SetOnlineRowSink(OnlineRowSink sink)
{
    RowSink = std::move(sink);
}

void SetChartBitmapHook(ChartBitmapHook hook)
{
    BitmapHook = std::move(hook);
}

uint32_t RecordFileErrorBit(RecordFileKind kind)
{
    switch (kind) {
    case RecordFileKind::Online:
        return ErrOnlineFile;
    case RecordFileKind::Alarm:
        return ErrAlarmFile;
    default:
        return ErrEventFile;
    }
}

uint32_t RecordFileErrorEvent(RecordFileKind kind)
{
    switch (kind) {
    case RecordFileKind::Online:
        return EventOnlineFileError;
    case RecordFileKind::Alarm:
        return EventAlarmFileError;
    default:
        return EventEventFileError;
    }
}

// With cut 1, 5 March 2024 at 14:30 gives "20240305_10_1400_G_"; the minutes are dropped, so all
// steps of an hour share one file. An unknown setting gives an empty prefix, which leaves the
// plain file name and one unsplit file.
QString OnlinePeriodPrefix(const QDateTime &time, uint32_t cut)
{
    const QDate date = time.date();
    switch (cut) {
    case 0:
        return NoPeriodPrefix;
    case 1:
        return Pad(date.year(), 4) + Pad(date.month(), 2) + Pad(date.day(), 2) + u'_' + Pad(date.weekNumber(), 2) +
               u'_' + Pad(time.time().hour(), 2) + QStringLiteral("00_G_");
    case 2:
        return DailyPrefix(date);
    case 3:
        return WeeklyPrefix(date);
    case 4:
        return MonthlyPrefix(date);
    default:
        return QString();
    }
}

// The numbers are shifted against OnlinePeriodPrefix, as there is no hourly split: 2 means a week
// here but a day there. The two settings cannot be passed to each other's function.
QString FilePeriodPrefix(const QDateTime &time, uint32_t cut)
{
    const QDate date = time.date();
    switch (cut) {
    case 0:
        return NoPeriodPrefix;
    case 1:
        return DailyPrefix(date);
    case 2:
        return WeeklyPrefix(date);
    case 3:
        return MonthlyPrefix(date);
    default:
        return QString();
    }
}

QString GetCsvSeparator()
{
    return SeparatorOfSetting(Project.file_sep);
}

QString SeparatorOfSetting(uint32_t setting)
{
    switch (setting) {
    case 1:
        return QStringLiteral(",");
    case 2:
        return QStringLiteral(".");
    default:
        return QStringLiteral(";");
    }
}

// With ";" as separator, the text a;"b" is written as "a;""b""". The inner quotes are doubled
// before the outer ones are added, otherwise the outer ones would be doubled as well.
QString CsvField(const QString &text, const QString &separator)
{
    const bool quote = text.contains(separator) || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The loops must run over devices and values in the same order as in BuildOnlineCsvRow, or the
// titles no longer stand above their values.
QString BuildOnlineCsvHeader()
{
    const QString separator = GetCsvSeparator();
    QString header = QStringLiteral("Data;Czas;");
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &device = Project.Components[d];
        const QString name = WideBufferToString(device.Name) + QStringLiteral(" # ");
        const uint32_t values = ValuesOf(device);
        for (uint32_t v = 0; v < values; ++v)
            header += CsvField(name + WideBufferToString(device.ValueName[v]), separator) + separator;
    }
    return header + u'\n';
}

QString BuildOnlineCsvRow(DateTimeValue time)
{
    const QString separator = GetCsvSeparator();
    const QChar mark = DecimalMark().front();
    const QDateTime when = FromDateTimeValue(time);
    QString row;
    row.reserve(16 * 1024);
    // A time that cannot be converted still fills both fields with "-", so the values after it
    // keep their columns.
    row += (when.isValid() ? CsvField(FormatShortDate(when), separator) : QStringLiteral("-")) + separator;
    row += (when.isValid() ? CsvField(FormatLongTime(when), separator) : QStringLiteral("-")) + separator;
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &device = Project.Components[d];
        const uint32_t values = ValuesOf(device);
        for (uint32_t v = 0; v < values; ++v) {
            // Loaded once into a local, so the test for a missing value and the formatted text use
            // the same number even if a new one is stored meanwhile.
            const float x = CurrentValues[d][v].load(std::memory_order_acquire);
            // Numbers need quoting too: with "," as both separator and decimal mark, 21,5 would
            // otherwise split into two columns.
            row += CsvField(ValueText(x, device.Dot[v], mark), separator);
            row += separator;
        }
    }
    row += u'\n';
    return row;
}

// The five cells must keep the order of the header that WriteAlarmFile passes.
QString BuildAlarmCsvRow(const EventRecord &event)
{
    const QString separator = GetCsvSeparator();
    QString row;
    for (const QString *cell : {&event.Date, &event.Clock, &event.DeviceName, &event.ValueName, &event.Text})
        row += CsvField(*cell, separator) + separator;
    return row + u'\n';
}

QString BuildEventCsvRow(const QDateTime &time, const QString &text)
{
    const QString separator = GetCsvSeparator();
    return CsvField(FormatShortDate(time), separator) + separator + CsvField(FormatLongTime(time), separator) +
           separator + CsvField(text, separator) + separator + u'\n';
}

void RecordOnline(DateTimeValue time)
{
    if (RowSink)
        RowSink(time);
    WriteOnlineFile(time);
}

// The period is followed even while the CSV file is off, since the bitmap has its own setting.
// With an hourly split, the first step at 15:00 finds the 14:00 prefix in LastOnlinePrefix and
// saves the chart under that name.
void WriteOnlineFile(DateTimeValue time)
{
    const QDateTime when = FromDateTimeValue(time);
    const QString prefix = OnlinePeriodPrefix(when, Project.FileOnlineCut);
    if (Project.FileOnlineTrig == 1) {
        const QString path = RecordFilePath(QStringLiteral("DataOnline"), prefix, QStringLiteral("online_data.csv"));
        if (path.isEmpty())
            ReportOutcome(RecordFileKind::Online, false, ReportedFailures);
        else
            PostAppend(RecordFileKind::Online, path, BuildOnlineCsvHeader(), BuildOnlineCsvRow(time));
    }
    if (prefix == LastOnlinePrefix)
        return;
    // The chart already holds the new period's first point; it is saved under the period that ended.
    if (!LastOnlinePrefix.isEmpty() && Project.FileOnlineBitmapTrig != 0 && BitmapHook) {
        const QString bitmap =
            RecordFilePath(QStringLiteral("DataOnline"), LastOnlinePrefix, QStringLiteral("online_data.bmp"));
        if (!bitmap.isEmpty())
            BitmapHook(bitmap);
    }
    // Taken over even when no bitmap was saved, so a period's end is handled once and not tried
    // again at each step.
    LastOnlinePrefix = prefix;
}

void WriteAlarmFile(const EventRecord &event)
{
    if (Project.FileAlarmsTrig != 1)
        return;
    // The file is chosen by the time of the event, not by the time of writing, so an event logged
    // just after midnight can still go to the day it belongs to.
    const QString path = RecordFilePath(QStringLiteral("DataAlarms"), FilePeriodPrefix(event.Time, Project.FileAlarmsCut),
                                        QStringLiteral("alarm.csv"));
    if (path.isEmpty()) {
        ReportOutcome(RecordFileKind::Alarm, false, ReportedFailures);
        return;
    }
    PostAppend(RecordFileKind::Alarm, path, QStringLiteral("Data;Godzina;Urządzenie;Wartość;Zdarzenie;\n"),
               BuildAlarmCsvRow(event));
}

// The time only selects the file; the line must already be complete, with its own time text and
// line feed.
void WriteEventFile(const QDateTime &time, const QString &line)
{
    if (Project.FileEventsTrig != 1)
        return;
    const QString path = RecordFilePath(QStringLiteral("DataEvents"), FilePeriodPrefix(time, Project.FileEventsCut),
                                        QStringLiteral("event.csv"));
    if (path.isEmpty()) {
        ReportOutcome(RecordFileKind::Events, false, ReportedFailures);
        return;
    }
    PostAppend(RecordFileKind::Events, path, QStringLiteral("Data;Godzina;Zdarzenie;\n"), line);
}

} // namespace zorva

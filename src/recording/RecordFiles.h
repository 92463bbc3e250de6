#pragma once

// The online buffer step and the online, alarm and program-event CSV files.
//
// Every line is built completely on the thread that records or logs it (the project record and the
// current values are read there), then appended on the files lane: open, write, close, one line at
// a time in the order they were posted. The files are Windows-1250 with a line feed alone after
// each line.
//
// An append is all or nothing (a full disk cuts a line back to the file's length before it, so the
// next line starts clean). Each failed append, and each line that cannot be handed to the lane,
// sets the kind's error bit and logs the kind's error event; a good append clears the bit. The
// alarm file and the program-event file take each other's error events, so when both fail, each
// error event would make another: a failed line that carries an error event is not logged for a
// file whose failure that chain of events has reported already, which ends the chain after one
// entry per file.

#include "platform/DateTimeValue.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

namespace zorva {

struct EventRecord;

// The split prefix of the online file written last; emptied when a project is opened or created.
// Main thread only.
extern QString LastOnlinePrefix;

// Where a recording step's row of current values goes (the online buffer and the chart); main
// thread. Installed by the frame at start.
using OnlineRowSink = std::function<void(DateTimeValue time)>;
void SetOnlineRowSink(OnlineRowSink sink);

// Saves the chart as a Windows bitmap at the path; main thread. Installed by the frame at start.
using ChartBitmapHook = std::function<void(const QString &path)>;
void SetChartBitmapHook(ChartBitmapHook hook);

// The three files and what belongs to each.
enum class RecordFileKind { Online, Alarm, Events };
// Its ProgramErrorFlags bit and the EventType its failure is logged with.
uint32_t RecordFileErrorBit(RecordFileKind kind);
uint32_t RecordFileErrorEvent(RecordFileKind kind);

// The period prefixes. The online file splits by FileOnlineCut (0 none, 1 hour, 2 day, 3 week,
// 4 month), the alarm and program-event files by FileAlarmsCut / FileEventsCut (0 none, 1 day,
// 2 week, 3 month); a setting out of range gives no prefix. The weekly prefix names the ISO
// week-numbering year with its week, so a week that spans the new year is one file.
QString OnlinePeriodPrefix(const QDateTime &time, uint32_t cut);
QString FilePeriodPrefix(const QDateTime &time, uint32_t cut);

// The field separator a separator setting chooses: 0 ";", 1 ",", 2 ".", any other ";".
QString SeparatorOfSetting(uint32_t setting);
// The separator of the CSV files and reports, chosen by file_sep.
QString GetCsvSeparator();
// A field as written: quoted as RFC 4180 quotes (doubled quotes inside) when it holds the
// separator, a quote or a line break, otherwise exactly as it is.
QString CsvField(const QString &text, const QString &separator);

// The lines, each ending with the separator and a line feed.
QString BuildOnlineCsvHeader();
// One row for the time and every current value of the project's devices; main thread (the
// record and the values are read here).
QString BuildOnlineCsvRow(DateTimeValue time);
QString BuildAlarmCsvRow(const EventRecord &event);
QString BuildEventCsvRow(const QDateTime &time, const QString &text);

// One recording step on the main thread: the online buffer row, then the online CSV line when
// that file is on, then the chart bitmap when the period changed.
void RecordOnline(DateTimeValue time);
void WriteOnlineFile(DateTimeValue time);
// The event's row in the alarm file of the event's period, when that file is on; any thread.
void WriteAlarmFile(const EventRecord &event);
// A program-event line (BuildEventCsvRow) in the program-event file of the time's period, when
// that file is on; any thread.
void WriteEventFile(const QDateTime &time, const QString &line);

} // namespace zorva

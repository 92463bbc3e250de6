#pragma once

// The database check: prepares the database for recording and writes each step as a log line.
// It is the only place where the tables are created and the value columns added; the recording
// expects them to exist. The options dialog runs its own first steps (clearing its log, the
// opening line, applying its settings), then hands a copy of the project to PostDatabaseCheck.

#include "recording/Databasefile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zorva {

struct ProjectRecord;

// A log line: the short date, a blank, the long time, ": " and the message.
QString DatabaseCheckLogLine(const QDateTime &at, const QString &message);

// The upper-case key ("DEVICE # VALUE") of the first value whose value or alarm-code column would
// be the same column as one of an earlier value, as the server compares column names (without
// regard to case, ColumnIdentity); empty when every value gets columns of its own.
QString FindDuplicateValueName(const ProjectRecord &project);

// A table that the project's names are written into: the text columns that hold them and the
// texts they must hold unchanged.
struct NamesTable {
    QString table;
    QStringList columns;
    QStringList texts;
};
// "ZORVA_EVENTS": "PROGRAM" and the value column name of every value.
NamesTable EventNamesTable(const ProjectRecord &project);
// The TESMO table: every value's sensor and extname, as cut for its columns.
NamesTable TesmoNamesTable(const ProjectRecord &project, const QString &table);

enum class NamesHeld {
    Held,         // the table holds every text (or does not exist)
    Converted,    // it did not, and now it is utf8mb4 with its rows kept
    NotConverted, // it does not, and the server refused the conversion
    ProbeFailed,  // whether it holds them could not be found out
};
// Worker, connected: whether the table holds the texts, converting it to utf8mb4 where it does not.
// After a failure the database object's last error says why.
NamesHeld HoldNames(CDataBase &database, const NamesTable &names);

using DatabaseCheckLineSink = std::function<void(const QString &line)>;

// Worker: the check from the duplicate test on, for the project's settings and devices, with the
// database object. Each log line goes to `line` as it is written. True when it ended
// "Walidacja bazy danych zakończona - POPRAWNIE.".
bool CheckDatabase(CDataBase &database, const ProjectRecord &project, const DatabaseCheckLineSink &line);

// Main thread: runs CheckDatabase on the lane with the frame's database object; every line and
// then `done` reach the main thread in order. False (and nothing is called) when there is no
// database object or the lane takes no more work.
bool PostDatabaseCheck(std::shared_ptr<const ProjectRecord> project, DatabaseCheckLineSink line,
                       std::function<void(bool passed)> done);

// Worker: drops "ZORVA_SETTINGS", creates it again and writes one row for every value of the
// project, with the project's connection settings; where the account may not drop the table, its
// rows are deleted instead. False when the database could not be opened.
bool RebuildSettingsTable(CDataBase &database, const ProjectRecord &project);

// Main thread: RebuildSettingsTable on the lane with the frame's database object, for a copy of
// the project; an open failure is reported on the main thread (event, ErrDbOpen, indicators).
bool PostSettingsTableRebuild(std::shared_ptr<const ProjectRecord> project);

} // namespace zorva

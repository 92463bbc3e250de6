#pragma once

// The report files in the project's folder "DataReports": the current-value table and the online
// buffer table as CSV files in Windows-1250, each led by the report's data, and the names they are
// written under. The writers take the tables as text read beforehand on the main thread, so they
// run on any thread.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

namespace zorva {

// The cells of a grid, row by row with its title row first, each row left to right.
using ReportTable = QVector<QStringList>;

// What the lines before the table say.
struct ReportHeader {
    QString name;
    QDateTime time; // the moment of generation
    QString author;
    QString remarks;
    QString projectName;
    QString hostName;
    QString address;
};

struct ReportFormat {
    QString separator;         // follows every field
    bool decimalPoint = false; // the decimal comma of the cells becomes "."
};

// The project's separator and decimal mark.
ReportFormat ProjectReportFormat();

inline const QString ReportsFolderName = QStringLiteral("DataReports");
inline const QString ReportDataSuffix = QStringLiteral("_data.csv");
inline const QString ReportOnlineSuffix = QStringLiteral("_online.csv");
inline const QString ReportChartSuffix = QStringLiteral("_bitmap.bmp");

// "Projects/" + project name + "/DataReports/", relative to the current folder.
QString ReportFolderPath(const QString &projectName);
// Whether a report name, with a suffix behind it, names one file inside the report folder: no
// folder separator, no wildcard ("*", "?") and no control character. As a suffix always follows,
// the empty name ("_data.csv"), "." and a name holding ".." ("Raport..1_data.csv") are one file
// in the folder as well.
bool IsSafeReportName(const QString &name);

// The nine lines before the table, each ending in a line feed.
QString ReportHeaderText(const ReportHeader &header, const QString &separator);
// One table row as written: every cell followed by the separator, then a line feed.
QString ReportRowText(const QStringList &cells, const ReportFormat &format);

// Writes the header and every row of the table to an open device in Windows-1250; false when a
// write fails (what was written stays).
bool WriteReportCsv(QIODevice &out, const QString &headerText, const ReportTable &table, const ReportFormat &format);
// Replaces the file whole (a link in its place is replaced, not followed); false when it cannot be
// written, and an older report of the name then stays as it was.
bool WriteReportCsvFile(const QString &path, const QString &headerText, const ReportTable &table,
                        const ReportFormat &format);

// The CSV outputs of one report, with the tables read when it was asked for.
struct ReportCsvJob {
    ReportHeader header; // the computer's name and address are looked up by the job
    ReportFormat format;
    QString basePath;    // the report folder + the report name
    bool data = false;
    ReportTable dataTable;
    bool online = false;
    ReportTable onlineTable;
};

// Looks the computer up (blocking: the files lane's), then writes the current-value table and the
// online buffer table when asked for, in this order, each independent of the other. Returns how many
// of them failed.
int WriteReportCsvOutputs(ReportCsvJob job);

} // namespace zorva

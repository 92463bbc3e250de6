/*
 * Writes a report's tables as CSV files, each led by the lines that describe the report.
 * WriteReportCsvOutputs looks up the computer, builds one header text and passes it with each
 * requested table to WriteReportCsvFile. That one renders the whole file into memory through
 * WriteReportCsv before it touches the disk, so a failure while rendering leaves an older report
 * alone.
 */
#include "recording/ReportFiles.h"

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/HostLookup.h"
#include "platform/WholeFile.h"
#include "record/Myproject.h"
#include "recording/RecordFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace zorva {

namespace {

const QChar LineFeed = QLatin1Char('\n');

// A short write counts as a failure too. The comparison is made with the converted bytes, not with
// the number of characters.
bool WriteText(QIODevice &out, const QString &text)
{
    const QByteArray bytes = ToCodePage(text, CodePageId::Windows1250);
    return out.write(bytes) == bytes.size();
}

} // namespace

ReportFormat ProjectReportFormat()
{
    return ReportFormat{GetCsvSeparator(), Project.file_dot != 0};
}

QString ReportFolderPath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + QLatin1Char('/') + ReportsFolderName + QLatin1Char('/');
}

bool IsSafeReportName(const QString &name)
{
    for (const QChar ch : name) {
        // The control category covers more than the characters below 0x20; DEL and the range 0x80
        // to 0x9F are refused as well.
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char('*') || ch == QLatin1Char('?')
            || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString ReportHeaderText(const ReportHeader &header, const QString &separator)
{
    const auto line = [&separator](const QString &title, const QString &text) {
        return title + separator + text + separator + LineFeed;
    };
    return line(QStringLiteral("Nazwa raportu:"), header.name)
        + line(QStringLiteral("Data:"), FormatShortDate(header.time) + QStringLiteral(" @ ") + FormatLongTime(header.time))
        + line(QStringLiteral("Autor raportu:"), header.author) + line(QStringLiteral("Uwagi:"), header.remarks)
        + line(QStringLiteral("Nazwa projektu:"), header.projectName) + line(QStringLiteral("Komputer:"), header.hostName)
        + line(QStringLiteral("Adres IP:"), header.address) + LineFeed + LineFeed;
}

QString ReportRowText(const QStringList &cells, const ReportFormat &format)
{
    const QChar mark = format.decimalPoint ? QLatin1Char('.') : QLatin1Char(',');
    QString row;
    // Each cell is copied on purpose: the replacement changes the copy, and the caller's table
    // stays as it was read. With decimalPoint set, "21,5" is written as "21.5".
    for (QString cell : cells) {
        cell.replace(FormatSettings::DecimalSeparator, mark);
        row += cell + format.separator;
    }
    return row + LineFeed;
}

bool WriteReportCsv(QIODevice &out, const QString &headerText, const ReportTable &table, const ReportFormat &format)
{
    if (!WriteText(out, headerText))
        return false;
    for (const QStringList &cells : table) {
        if (!WriteText(out, ReportRowText(cells, format)))
            return false;
    }
    // A file's buffered bytes fail only when they reach the disk.
    auto *file = qobject_cast<QFileDevice *>(&out);
    // A device that is not a file, such as the buffer used below, gives null here and needs no
    // flush.
    return !file || file->flush();
}

bool WriteReportCsvFile(const QString &path, const QString &headerText, const ReportTable &table,
                        const ReportFormat &format)
{
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    if (!WriteReportCsv(text, headerText, table, format))
        return false;
    // A link left in the report's place is never written through: the report takes its place.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    return ReplaceWholeFile(path, text.data());
}

// The job is taken by value because the computer's name and address are filled into its header. An
// output that was not asked for does not count as failed, so the result lies between 0 and 2.
int WriteReportCsvOutputs(ReportCsvJob job)
{
    const HostIdentity host = LookUpOwnHost();
    job.header.hostName = host.name;
    job.header.address = host.address;
    const QString header = ReportHeaderText(job.header, job.format.separator);
    int failed = 0;
    if (job.data && !WriteReportCsvFile(job.basePath + ReportDataSuffix, header, job.dataTable, job.format))
        ++failed;
    if (job.online && !WriteReportCsvFile(job.basePath + ReportOnlineSuffix, header, job.onlineTable, job.format))
        ++failed;
    return failed;
}

} // namespace zorva

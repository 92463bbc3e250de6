// The report's CSV files as bytes on disk: the header block, the separator and decimal mark of the
// project, Windows-1250, replacement of an earlier report, and the failures a writer must report.

#include "SmallDisk.h"
#include "TestSupport.h"

#include "platform/CodePage.h"
#include "platform/HostLookup.h"
#include "record/Myproject.h"
#include "recording/RecordFiles.h"
#include "recording/ReportFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

namespace zorva::test {
namespace {

const ReportHeader Header{QStringLiteral("Raport dzienny"),
                          QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
                          QStringLiteral("Józef Żółć"),
                          QString(),
                          QStringLiteral("Kotłownia"),
                          QStringLiteral("vm"),
                          QStringLiteral("127.0.0.1")};

// A title row and two rows as the grids show them: decimal commas, a text cell with a comma, the
// placeholder of a missing value and an empty cell.
const ReportTable Table{{QStringLiteral("Urządzenie"), QStringLiteral("Temperatura [°C]"), QStringLiteral("Ciśnienie")},
                        {QStringLiteral("Kocioł"), QStringLiteral("12,5"), QStringLiteral("1,25 bar")},
                        {QStringLiteral("a,b"), QString(), QStringLiteral("---,--")}};

// The nine lines before the table, in Windows-1250 (ó F3, Ż AF, ł B3, ć E6).
const QByteArray HeaderBytes("Nazwa raportu:;Raport dzienny;\n"
                             "Data:;05.03.2024 @ 14:07:09;\n"
                             "Autor raportu:;J\xF3zef \xAF\xF3\xB3\xE6;\n"
                             "Uwagi:;;\n"
                             "Nazwa projektu:;Kot\xB3ownia;\n"
                             "Komputer:;vm;\n"
                             "Adres IP:;127.0.0.1;\n"
                             "\n"
                             "\n");
// The table with the decimal point (ą B9, ° B0, ś 9C, ł B3).
const QByteArray TitleRowBytes("Urz\xB9" "dzenie;Temperatura [\xB0" "C];Ci\x9Cnienie;\n");
const QByteArray TableBytes = TitleRowBytes + QByteArray("Kocio\xB3;12.5;1.25 bar;\n"
                                                         "a.b;;---.--;\n");

class ReportFiles : public ::testing::Test {
protected:
    ReportFiles() { NewProject(); }
    ~ReportFiles() override { NewProject(); }

    ScopedWorkFolder m_work;
};

TEST_F(ReportFiles, HeaderBlockThenEveryRowInWindows1250)
{
    const ReportFormat format{QStringLiteral(";"), true};
    const QString path = m_work.file(QStringLiteral("r_data.csv"));

    ASSERT_TRUE(WriteReportCsvFile(path, ReportHeaderText(Header, format.separator), Table, format));

    EXPECT_EQ(ReadWholeFile(path), HeaderBytes + TableBytes);
}

struct FormatCase {
    const char *what;
    uint32_t fileSep;
    uint32_t fileDot;
    const char *header; // the first line
    const char *row;    // the row "Kocioł", "12,5", "1,25 bar" as written
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.what;
}

class ReportFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    ReportFormats() { NewProject(); }
    ~ReportFormats() override { NewProject(); }
};

TEST_P(ReportFormats, SeparatorAndDecimalMarkOfTheProject)
{
    const FormatCase &c = GetParam();
    Project.file_sep = c.fileSep;
    Project.file_dot = c.fileDot;
    const ReportFormat format = ProjectReportFormat();

    EXPECT_TRUE(ReportHeaderText(Header, format.separator).startsWith(QString::fromLatin1(c.header) + u'\n'));
    EXPECT_EQ(ReportRowText(Table[1], format), QString::fromUtf8(c.row));
}

INSTANTIATE_TEST_SUITE_P(
    FileSepAndFileDot, ReportFormats,
    ::testing::Values(FormatCase{"semicolon, point", 0, 1, "Nazwa raportu:;Raport dzienny;", "Kocioł;12.5;1.25 bar;\n"},
                      FormatCase{"comma, comma", 1, 0, "Nazwa raportu:,Raport dzienny,", "Kocioł,12,5,1,25 bar,\n"},
                      FormatCase{"point, point", 2, 5, "Nazwa raportu:.Raport dzienny.", "Kocioł.12.5.1.25 bar.\n"},
                      FormatCase{"an unknown separator is the semicolon", 9, 0, "Nazwa raportu:;Raport dzienny;",
                                 "Kocioł;12,5;1,25 bar;\n"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(CsvSeparator, FollowsFileSep)
{
    NewProject();
    const std::pair<uint32_t, const char *> cases[] = {{0, ";"}, {1, ","}, {2, "."}, {3, ";"}, {0xFFFFFFFFu, ";"}};
    for (const auto &[fileSep, separator] : cases) {
        Project.file_sep = fileSep;
        EXPECT_EQ(GetCsvSeparator(), QLatin1String(separator)) << fileSep;
    }
    NewProject();
}

// A suffix always follows the name, so only what leaves the folder or is no file name is refused.
TEST(ReportName, OnlyOneFileInsideTheFolder)
{
    const std::pair<const char *, bool> cases[] = {
        {"Raport dzienny", true}, {"raport_2024-03-05", true}, {"Kotłownia.1", true}, {"-x", true},
        {"", true},               {".", true},                 {"..", true},          {"Raport..1", true},
        {"../x", false},          {"a/b", false},              {"/tmp/x", false},     {"a\\b", false},
        {"*", false},             {"x?", false},               {"a\nb", false},       {"a\tb", false},
        {"a\x7F", false},         {"a\u0085b", false},
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(IsSafeReportName(QString::fromUtf8(name)), safe) << name;
}

TEST_F(ReportFiles, ASecondReportReplacesTheFirstAndNeverWritesThroughALink)
{
    const ReportFormat format{QStringLiteral(";"), false};
    const QString path = m_work.file(QStringLiteral("r_data.csv"));
    WriteWholeFile(path, QByteArray(4096, 'x'));
    ASSERT_TRUE(WriteReportCsvFile(path, QStringLiteral("A\n"), {}, format));
    EXPECT_EQ(ReadWholeFile(path), QByteArray("A\n"));

    const QString outside = m_work.file(QStringLiteral("outside.txt"));
    WriteWholeFile(outside, "keep");
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(outside, path));
    ASSERT_TRUE(WriteReportCsvFile(path, QStringLiteral("B\n"), {}, format));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadWholeFile(path), QByteArray("B\n"));
    EXPECT_EQ(ReadWholeFile(outside), QByteArray("keep"));
}

// A report that does not fit on a full disk leaves the earlier report of its name whole.
TEST_F(ReportFiles, AReportThatDoesNotFitLeavesTheEarlierOne)
{
    SmallDisk disk(m_work.file(QStringLiteral("disk")));
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const ReportFormat format{QStringLiteral(";"), false};
    const QString path = m_work.file(QStringLiteral("disk/r_data.csv"));
    const ReportTable earlier{{QString(2 * SmallDisk::PageSize, u'e')}};
    ASSERT_TRUE(WriteReportCsvFile(path, QStringLiteral("A\n"), earlier, format));
    const QByteArray before = ReadWholeFile(path);

    disk.Fill(SmallDisk::PageSize);
    const ReportTable later{{QString(3 * SmallDisk::PageSize, u'l')}};
    EXPECT_FALSE(WriteReportCsvFile(path, QStringLiteral("B\n"), later, format));
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(QDir(m_work.file(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "r_data.csv"}));

    disk.Free();
    ASSERT_TRUE(WriteReportCsvFile(path, QStringLiteral("B\n"), later, format));
    EXPECT_EQ(ReadWholeFile(path).size(), 2 + 3 * SmallDisk::PageSize + 2);
}

TEST_F(ReportFiles, FailuresAreReported)
{
    const ReportFormat format{QStringLiteral(";"), false};
    // No report folder: nothing can be created.
    const QString missing = m_work.file(QStringLiteral("DataReports/r_data.csv"));
    EXPECT_FALSE(WriteReportCsvFile(missing, ReportHeaderText(Header, format.separator), Table, format));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A folder in the file's place.
    const QString folder = m_work.file(QStringLiteral("r_online.csv"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(WriteReportCsvFile(folder, ReportHeaderText(Header, format.separator), Table, format));

    // A device that takes no bytes: the buffered write fails only when flushed.
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    EXPECT_FALSE(WriteReportCsv(full, ReportHeaderText(Header, format.separator), Table, format));
}

TEST_F(ReportFiles, OutputsOfAJobWithTheComputersNameAndAddress)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Kotłownia/DataReports")));
    ReportCsvJob job;
    job.header = Header;
    job.header.hostName.clear();
    job.header.address.clear();
    job.format = ReportFormat{QStringLiteral(";"), true};
    job.basePath = ReportFolderPath(QStringLiteral("Kotłownia")) + QStringLiteral("r");
    EXPECT_EQ(job.basePath, QStringLiteral("Projects/Kotłownia/DataReports/r"));
    job.data = true;
    job.dataTable = Table;
    job.online = true;
    job.onlineTable = {Table[0]};

    EXPECT_EQ(WriteReportCsvOutputs(job), 0);

    const HostIdentity host = LookUpOwnHost();
    EXPECT_FALSE(host.name.isEmpty());
    if (!host.address.isEmpty()) {
        EXPECT_EQ(QHostAddress(host.address).protocol(), QAbstractSocket::IPv4Protocol) << host.address.toStdString();
    }
    ReportHeader expected = Header;
    expected.hostName = host.name;
    expected.address = host.address;
    const QByteArray header = ToCodePage(ReportHeaderText(expected, QStringLiteral(";")), CodePageId::Windows1250);
    EXPECT_EQ(ReadWholeFile(job.basePath + ReportDataSuffix), header + TableBytes);
    EXPECT_EQ(ReadWholeFile(job.basePath + ReportOnlineSuffix), header + TitleRowBytes);

    // Only the online table asked for, into a folder that is gone: one failure, no data file.
    job.data = false;
    job.basePath = QStringLiteral("Projects/Brak/DataReports/r");
    EXPECT_EQ(WriteReportCsvOutputs(job), 1);
    job.data = true;
    EXPECT_EQ(WriteReportCsvOutputs(job), 2);
}

} // namespace
} // namespace zorva::test

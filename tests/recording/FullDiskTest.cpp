// The project folder on a real small disk that fills up and frees again: the online file keeps
// whole lines only, a packet waits for space and leaves for "Send" whole, the HTML page stays the
// last whole page, and the exports and reports say that they failed.

#include "RecordingFixture.h"
#include "SmallDisk.h"

#include "platform/CodePage.h"
#include "platform/IoWorker.h"
#include "recording/GatewayExport.h"
#include "recording/HtmlPage.h"
#include "recording/PacketExport.h"
#include "recording/ReportFiles.h"
#include "recording/SensorsExport.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace zorva::test {
namespace {

QByteArray Cp1250(const QString &text)
{
    return ToCodePage(text, CodePageId::Windows1250);
}

class FullDisk : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        m_disk = std::make_unique<SmallDisk>(ProjectPath(QString()));
        if (!m_disk->Mounted())
            GTEST_SKIP() << m_disk->Reason();
        for (const char *folder : {"DataOnline", "DataAlarms", "DataEvents", "DataExport/Send"})
            QDir().mkpath(ProjectPath(QString::fromLatin1(folder)));
    }
    void TearDown() override
    {
        Settle();
        SetPacketExportHooks({});
        ResetPacketExport(0);
        ForgetPacketFile();
        m_disk.reset();
        RecordingFixture::TearDown();
    }

    // Enough devices for lines longer than a page of the disk, so that a full disk cuts one in the
    // middle, and few enough for the disk.
    void Devices(uint32_t count)
    {
        for (uint32_t d = 0; d < count; ++d) {
            Project.Components[d] = MakeDevice({9}, int(d + 1));
            for (uint32_t v = 0; v < 9; ++v)
                CurrentValues[d][v].store(21.5f + float(v));
        }
        Project.DeviceCount = count;
    }
    // The packet export of every step, with the program starts and the errors recorded.
    void ExportPackets(uint32_t pack, uint32_t zip)
    {
        SetPacketExportHooks({[this](uint32_t program) { programs.push_back(program); },
                              [this](const QString &text) { errors.append(text); }, {}});
        Project.ftp_active = 1;
        Project.ftp_time = 15;
        Project.ftp_pack = pack;
        Project.ftp_zip = zip;
        Project.ftp_programid = 4;
        CopyStringToWideBuffer(Project.ftp_prefix, QStringLiteral("P"));
        CopyStringToWideBuffer(Project.ftp_hash, QStringLiteral("etap"));
        CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("---"));
        ForgetPacketFile();
        ResetPacketExport(pack);
    }
    static DateTimeValue Second(int second) { return ToDateTimeValue(At(2024, 1, 9, 12, 0, second)); }
    int Count(uint32_t type) const
    {
        const std::vector<uint32_t> types = Types();
        return int(std::count(types.begin(), types.end(), type));
    }

    std::unique_ptr<SmallDisk> m_disk;
    std::vector<uint32_t> programs;
    QStringList errors;
};

TEST_F(FullDisk, TheOnlineFileLosesTheRowsThatDidNotFitAndGoesOnWithACleanLine)
{
    Devices(120);
    const QString file = QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv");
    RecordOnline(Second(0));
    Settle();
    ASSERT_GT(BuildOnlineCsvRow(Second(0)).size(), SmallDisk::PageSize);

    m_disk->Fill();
    RecordOnline(Second(1));
    RecordOnline(Second(2));
    Settle();
    EXPECT_EQ(Read(file), Cp1250(BuildOnlineCsvHeader() + BuildOnlineCsvRow(Second(0))));
    // One entry per lost row; the alarm and program-event files on the same disk fail as well.
    EXPECT_EQ(Count(EventOnlineFileError), 2);
    EXPECT_EQ(ProgramErrorFlags.load(), uint32_t{ErrOnlineFile | ErrAlarmFile | ErrEventFile});

    m_disk->Free();
    RecordOnline(Second(3));
    Settle();
    EXPECT_EQ(Read(file),
              Cp1250(BuildOnlineCsvHeader() + BuildOnlineCsvRow(Second(0)) + BuildOnlineCsvRow(Second(3))));
    EXPECT_EQ(ProgramErrorFlags.load() & ErrOnlineFile, 0u);
}

// A packet whose lines meet a full disk is neither moved nor handed to the program; its lines wait
// and go into it, in order, once there is space, and then it leaves whole, with one program start.
TEST_F(FullDisk, APacketWaitsForSpaceAndLeavesWholeWithOneProgramStart)
{
    Devices(20);
    ExportPackets(3, 0);
    const auto line = [](int second) {
        return Cp1250(BuildExportLine(Project, Second(second)).replace(u'\n', QStringLiteral("\r\n")));
    };
    const QByteArray header = "hash=etap\r\nfilter=none,1\r\nreduction=15000,1,3\r\nchunk=2\r\n";
    ASSERT_GT(line(0).size(), SmallDisk::PageSize);
    const QString first = QStringLiteral("DataExport/P20240109_120000.csv");

    ExportPacketRecord(Second(0));
    Settle();
    m_disk->Fill();
    for (int second = 1; second <= 3; ++second)
        ExportPacketRecord(Second(second));
    Settle();
    // The packet is full by its count, but two of its lines are not in it: it stays, whole lines only.
    EXPECT_EQ(Read(first), header + line(0));
    EXPECT_EQ(FilesIn(QStringLiteral("DataExport/Send")), QStringList());
    EXPECT_TRUE(programs.empty());
    EXPECT_EQ(errors, QStringList{QStringLiteral(
                          "Eksport paczki danych: zapis pliku P20240109_120000.csv - zakończono błędem")});

    m_disk->Free();
    ExportPacketRecord(Second(4));
    Settle();
    EXPECT_EQ(FilesIn(QStringLiteral("DataExport/Send")), QStringList{"P20240109_120000.csv"});
    EXPECT_EQ(Read(QStringLiteral("DataExport/Send/P20240109_120000.csv")), header + line(0) + line(1) + line(2));
    EXPECT_EQ(programs, std::vector<uint32_t>{4});
    // The next packet was started while the disk was full: it begins with its header all the same.
    EXPECT_EQ(Read(QStringLiteral("DataExport/P20240109_120003.csv")), header + line(3) + line(4));
    EXPECT_EQ(FilesIn(QStringLiteral("DataExport")), QStringList{"P20240109_120003.csv"});
}

// A packet whose archive does not fit is left unpacked in "Send", with no broken archive beside it
// and no program started for it.
TEST_F(FullDisk, AnArchiveThatDoesNotFitIsNeitherLeftBrokenNorHandedOn)
{
    Devices(20);
    ExportPackets(2, 1);
    ExportPacketRecord(Second(0));
    Settle();
    m_disk->Fill();
    // The last line still fits the page of the packet file; the archive gets no page.
    CurrentValues[0][0].store(NoValue);
    Project.DeviceCount = 1;
    ExportPacketRecord(Second(1));
    Settle();
    EXPECT_EQ(FilesIn(QStringLiteral("DataExport/Send")), QStringList{"P20240109_120000.csv"});
    EXPECT_TRUE(programs.empty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Eksport paczki danych: archiwum ZIP P20240109_120000.zip - zakończono błędem"));
}

TEST_F(FullDisk, ThePageThatDoesNotFitLeavesTheLastPageAsItWas)
{
    Devices(10);
    Project.html_active = 1;
    Project.ftp_programid = 0;
    const QString page = QStringLiteral("DataExport/Send/index.html");
    ExportHtmlPage(Second(0));
    Settle();
    const QByteArray last = HtmlPageBytes(BuildHtmlPage(Second(0)));
    ASSERT_EQ(Read(page), last);
    ASSERT_GT(last.size(), 2 * SmallDisk::PageSize);

    // Room for part of the new page only.
    m_disk->Fill(SmallDisk::PageSize);
    ExportHtmlPage(Second(15));
    Settle();
    EXPECT_EQ(Read(page), last);
    EXPECT_EQ(FilesIn(QStringLiteral("DataExport/Send")), QStringList{"index.html"});

    m_disk->Free();
    ExportHtmlPage(Second(30));
    Settle();
    EXPECT_EQ(Read(page), HtmlPageBytes(BuildHtmlPage(Second(30))));
}

// The exports replace their files whole or leave the old ones; the reports say that they failed.
TEST_F(FullDisk, ExportsAndReportsThatDoNotFitFailAndLeaveTheOldFiles)
{
    Devices(20);
    const QString name = QStringLiteral("Zakład");
    const QStringList replaced = {SensorsXmlPath(name), DevConfigCsvPath(name), GatewayListPath(name),
                                  GatewayProjectPath(name)};
    for (const QString &path : replaced)
        WriteWholeFile(path, "old");
    m_disk->Fill();
    EXPECT_FALSE(WriteSensorsXml(Project, SensorsXmlPath(name)));
    EXPECT_FALSE(WriteDevConfigCsv(Project, DevConfigCsvPath(name)));
    EXPECT_FALSE(WriteGatewayList(Project, GatewaySettings{}, GatewayListPath(name)));
    EXPECT_FALSE(WriteGatewayProject(Project, GatewaySettings{}, GatewayProjectPath(name)));
    for (const QString &path : replaced)
        EXPECT_EQ(ReadWholeFile(path), QByteArray("old")) << path.toStdString();

    // A report is bigger than the room that the page of a new file leaves.
    const ReportTable table(200, QStringList(20, QStringLiteral("21,5")));
    QDir().mkpath(ProjectPath(QStringLiteral("DataReports")));
    EXPECT_FALSE(WriteReportCsvFile(ProjectPath(QStringLiteral("DataReports/R_data.csv")), QStringLiteral("Nazwa;\n"),
                                    table, ReportFormat{QStringLiteral(";"), false}));
}

} // namespace
} // namespace zorva::test

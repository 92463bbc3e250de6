// The packet export over real files: the packet files with their header and record lines, the
// record count, the move to "Send" (never over another file, never leaving a file behind), the ZIP
// archive read back by minizip's own reader, and the program started after each packet.

#include "DeviceBuilder.h"
#include "TestSupport.h"
#include "Waits.h"
#include "ZipReader.h"

#include "comm/Transmision.h"
#include "platform/CodePage.h"
#include "platform/IoWorker.h"
#include "recording/PacketExport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace zorva::test {
namespace {

const QString Folder = QStringLiteral("Projects/Kotłownia/DataExport");
const QString Send = Folder + QStringLiteral("/Send");

DateTimeValue At(int hour, int minute, int second, int day = 5)
{
    return ToDateTimeValue(QDateTime(QDate(2024, 3, day), QTime(hour, minute, second)));
}

QByteArray Cp1250(const QString &text)
{
    return ToCodePage(text, CodePageId::Windows1250);
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
}

// Root passes every permission check; the worker thread that moves the packets gives up that
// power while a test needs a folder it cannot write (capabilities belong to one thread).
void SetWorkerPermissionOverride(bool on)
{
    if (::geteuid() != 0)
        return;
    FilesLane().Post([on] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective = on ? data[0].effective | (bits & data[0].permitted) : data[0].effective & ~bits;
        ::syscall(SYS_capset, &header, data);
    });
    FilesLane().WaitIdle(std::chrono::seconds(5));
}

class PacketExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        ResetCommRuntime();
        ForgetPacketFile();
        ResetPacketExport(0);
        CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Kotłownia"));
        ComponentRecord boiler = MakeDevice({2}, 1);
        CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
        CopyStringToWideBuffer(boiler.ValueName[0], QStringLiteral("Temp"));
        CopyStringToWideBuffer(boiler.ValueName[1], QStringLiteral("Ciśn"));
        boiler.Dot[0] = 1;
        boiler.Dot[1] = 2;
        Project.Components[0] = boiler;
        ComponentRecord pump = MakeDevice({1}, 2);
        CopyStringToWideBuffer(pump.Name, QStringLiteral("Pompa"));
        CopyStringToWideBuffer(pump.ValueName[0], QStringLiteral("Obr"));
        pump.Dot[0] = 0;
        Project.Components[1] = pump;
        Project.DeviceCount = 2;
        CurrentValues[0][0].store(21.46f);
        CurrentValues[0][1].store(-1.5f);
        CurrentValues[1][0].store(NoValue);

        Project.ftp_active = 1;
        Project.ftp_time = 15;
        Project.ftp_pack = 3;
        Project.ftp_zip = 0;
        Project.ftp_sep = 0;
        Project.ftp_dot = 0;
        Project.ftp_header = 0;
        Project.ftp_programid = 4;
        CopyStringToWideBuffer(Project.ftp_prefix, QStringLiteral("P"));
        CopyStringToWideBuffer(Project.ftp_hash, QStringLiteral("etap-7"));
        CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("---"));

        QDir().mkpath(Send);
        SetPacketExportHooks({[this](uint32_t program) { m_programs.push_back(program); },
                              [this](const QString &text) { m_errors.push_back(text); }, {}});
    }
    void TearDown() override
    {
        Drain();
        SetWorkerPermissionOverride(true);
        SetPacketExportHooks({});
        ForgetPacketFile();
        ResetPacketExport(0);
        ResetCommRuntime();
        NewProject();
    }

    // Waits for the file work and hands its results to the main thread.
    void Drain()
    {
        ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(10)));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void Step(DateTimeValue time)
    {
        ExportPacketRecord(time);
        Drain();
    }

    QByteArray Header(uint32_t pack) const
    {
        return "hash=etap-7\r\nfilter=none,1\r\nreduction=15000,1," + QByteArray::number(pack) + "\r\nchunk=2\r\n";
    }
    // The record line of the fixture's values at hh:mm:ss on 5 March 2024.
    static QByteArray Line(const char *clock)
    {
        return Cp1250(QStringLiteral("5-3-2024;") + QLatin1String(clock)
                      + QStringLiteral(";Kocioł # Temp;21,5;Kocioł # Ciśn;-1,50;Pompa # Obr;---;\r\n"));
    }

    ScopedWorkFolder m_work;
    std::vector<uint32_t> m_programs;
    QStringList m_errors;
};

TEST_F(PacketExportTest, APacketFillsWithItsHeaderAndMovesToSendWhenFull)
{
    ResetPacketExport(Project.ftp_pack);
    Step(At(10, 0, 0));
    Step(At(10, 0, 15));
    const QString name = QStringLiteral("P20240305_100000.csv");
    EXPECT_EQ(ReadWholeFile(Folder + QLatin1Char('/') + name), Header(3) + Line("10:0:0") + Line("10:0:15"));
    EXPECT_TRUE(m_programs.empty());
    EXPECT_EQ(ExportRecordsLeft, 1u);

    Step(At(10, 0, 30));
    EXPECT_EQ(FilesIn(Folder), QStringList());
    EXPECT_EQ(FilesIn(Send), QStringList{name});
    EXPECT_EQ(ReadWholeFile(Send + QLatin1Char('/') + name),
              Header(3) + Line("10:0:0") + Line("10:0:15") + Line("10:0:30"));
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
    EXPECT_EQ(ExportRecordsLeft, 3u);
    EXPECT_TRUE(ExportFileName.isEmpty());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(PacketExportTest, PacketsAcrossTheRecordLimitWithAndWithoutZip)
{
    for (const uint32_t zip : {0u, 1u}) {
        SCOPED_TRACE(zip);
        QDir(Send).removeRecursively();
        QDir().mkpath(Send);
        m_programs.clear();
        ForgetPacketFile();
        Project.ftp_zip = zip;
        Project.ftp_pack = 2;
        ResetPacketExport(Project.ftp_pack);
        for (int second = 0; second < 5; ++second)
            ExportPacketRecord(At(9, 5, second));
        Drain();

        const QByteArray first = Header(2) + Line("9:5:0") + Line("9:5:1");
        const QByteArray second = Header(2) + Line("9:5:2") + Line("9:5:3");
        if (zip == 0) {
            EXPECT_EQ(FilesIn(Send), (QStringList{"P20240305_090500.csv", "P20240305_090502.csv"}));
            EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_090500.csv")), first);
            EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_090502.csv")), second);
        } else {
            EXPECT_EQ(FilesIn(Send), (QStringList{"P20240305_090500.zip", "P20240305_090502.zip"}));
            const std::vector<ArchivedFile> a = ReadArchive(Send + QStringLiteral("/P20240305_090500.zip"));
            const std::vector<ArchivedFile> b = ReadArchive(Send + QStringLiteral("/P20240305_090502.zip"));
            ASSERT_EQ(a.size(), 1u);
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(a[0].storedName, "P20240305_090500.csv");
            EXPECT_EQ(a[0].content, first);
            EXPECT_EQ(b[0].storedName, "P20240305_090502.csv");
            EXPECT_EQ(b[0].content, second);
        }
        // The fifth record has started the third packet.
        EXPECT_EQ(FilesIn(Folder), QStringList{"P20240305_090504.csv"});
        EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_090504.csv")), Header(2) + Line("9:5:4"));
        EXPECT_EQ(m_programs, (std::vector<uint32_t>{4, 4}));
        EXPECT_EQ(ExportRecordsLeft, 1u);
        QFile::remove(Folder + QStringLiteral("/P20240305_090504.csv"));
    }
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(PacketExportTest, OneRecordPerPacketMovesEveryFileAtOnce)
{
    Project.ftp_pack = 1;
    Project.ftp_programid = 0;
    ResetPacketExport(1);
    Step(At(10, 0, 0));
    Step(At(10, 0, 15));
    EXPECT_EQ(FilesIn(Send), (QStringList{"P20240305_100000.csv", "P20240305_100015.csv"}));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_100015.csv")), Header(1) + Line("10:0:15"));
    // The setting 0 is handed on as well; it starts nothing.
    EXPECT_EQ(m_programs, (std::vector<uint32_t>{0, 0}));
}

TEST_F(PacketExportTest, RecordLineFollowsTheSeparatorMarkAndLabelSettings)
{
    struct Case {
        uint32_t sep, dot, header;
        const char *line;
    };
    const Case cases[] = {
        {0, 0, 0, "5-3-2024;9:5:7;Kocioł # Temp;21,5;Kocioł # Ciśn;-1,50;Pompa # Obr;---;\n"},
        {1, 0, 1, "5-3-2024,9:5:7,Kocioł,21,5,Kocioł,-1,50,Pompa,---,\n"},
        {2, 1, 3, "5-3-2024.9:5:7.Kocioł_Temp.21.5.Kocioł_Ciśn.-1.50.Pompa_Obr.---.\n"},
        {9, 7, 2, "5-3-2024;9:5:7;Temp;21.5;Ciśn;-1.50;Obr;---;\n"},
        {0, 0, 4, "5-3-2024;9:5:7;;21,5;;-1,50;;---;\n"},
    };
    for (const Case &c : cases) {
        Project.ftp_sep = c.sep;
        Project.ftp_dot = c.dot;
        Project.ftp_header = c.header;
        EXPECT_EQ(BuildExportLine(Project, At(9, 5, 7)), QString::fromUtf8(c.line)) << c.sep << c.dot << c.header;
    }
    CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("brk"));
    EXPECT_EQ(ExportValueText(NoValue, 2, Project), QStringLiteral("brk"));
    EXPECT_EQ(ExportValueText(0.125f, 0, Project), QStringLiteral("0"));
}

// Names and the hash come from the user: none of their characters may add a header line or shift
// the fields of a record line.
TEST_F(PacketExportTest, LineBreaksSeparatorsAndQuotesInTextsKeepTheLayout)
{
    struct Case {
        uint32_t sep, dot, header;
        const char *device, *value;
        const char *line;
    };
    const Case cases[] = {
        {0, 0, 1, "Kocioł; lewy", "Temp",
         "5-3-2024;9:5:7;\"Kocioł; lewy\";21,5;\"Kocioł; lewy\";-1,50;Pompa;---;\n"},
        {0, 0, 2, "Kocioł", "Temp \"A\"", "5-3-2024;9:5:7;\"Temp \"\"A\"\"\";21,5;Ciśn;-1,50;Obr;---;\n"},
        {0, 0, 3, "Kocioł", "Temp\nwej",
         "5-3-2024;9:5:7;\"Kocioł_Temp\nwej\";21,5;Kocioł_Ciśn;-1,50;Pompa_Obr;---;\n"},
        {1, 0, 0, "Kocioł, lewy", "Temp",
         "5-3-2024,9:5:7,\"Kocioł, lewy # Temp\",21,5,\"Kocioł, lewy # Ciśn\",-1,50,Pompa # Obr,---,\n"},
        {2, 1, 2, "Kocioł", "Temp. wody", "5-3-2024.9:5:7.\"Temp. wody\".21.5.Ciśn.-1.50.Obr.---.\n"},
        // What holds none of them is written as it is.
        {1, 0, 2, "Kocioł", "Temp; wody", "5-3-2024,9:5:7,Temp; wody,21,5,Ciśn,-1,50,Obr,---,\n"},
    };
    for (const Case &c : cases) {
        Project.ftp_sep = c.sep;
        Project.ftp_dot = c.dot;
        Project.ftp_header = c.header;
        CopyStringToWideBuffer(Project.Components[0].Name, QString::fromUtf8(c.device));
        CopyStringToWideBuffer(Project.Components[0].ValueName[0], QString::fromUtf8(c.value));
        EXPECT_EQ(BuildExportLine(Project, At(9, 5, 7)), QString::fromUtf8(c.line)) << c.line;
    }

    // The missing-value text is free text as well: it is quoted like a label.
    struct Missing {
        uint32_t sep;
        const char *text, *field;
    };
    const Missing missing[] = {
        {0, ";\"<", "\";\"\"<\""},
        {1, "a,b", "\"a,b\""},
        {0, "a,b", "a,b"},
        {0, "-\r\n", "\"-\r\n\""},
    };
    CopyStringToWideBuffer(Project.Components[0].Name, QStringLiteral("Kocioł"));
    CopyStringToWideBuffer(Project.Components[0].ValueName[0], QStringLiteral("Temp"));
    Project.ftp_header = 2;
    Project.ftp_dot = 0;
    for (const Missing &m : missing) {
        Project.ftp_sep = m.sep;
        CopyStringToWideBuffer(Project.ftp_error_value, QString::fromUtf8(m.text));
        const QString sep = GetExportSeparator(Project);
        EXPECT_EQ(BuildExportLine(Project, At(9, 5, 7)),
                  QStringLiteral("5-3-2024") + sep + QStringLiteral("9:5:7") + sep + QStringLiteral("Temp") + sep
                      + QStringLiteral("21,5") + sep + QStringLiteral("Ciśn") + sep + QStringLiteral("-1,50") + sep
                      + QStringLiteral("Obr") + sep + QString::fromUtf8(m.field) + sep + QLatin1Char('\n'))
            << m.text;
    }
    CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("---"));

    // A line break in the hash is a blank: the header keeps its four lines. A line break inside a
    // quoted label reaches the file byte for byte; only the record's own end is CR LF.
    CopyStringToWideBuffer(Project.ftp_hash, QStringLiteral("etap\r\n7\nb\rc"));
    CopyStringToWideBuffer(Project.Components[0].ValueName[0], QStringLiteral("T\r\nw"));
    CopyStringToWideBuffer(Project.Components[0].ValueName[1], QStringLiteral("C\nw"));
    Project.ftp_sep = 1;
    ResetPacketExport(Project.ftp_pack);
    Step(At(10, 0, 0));
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_100000.csv")),
              QByteArray("hash=etap 7 b c\r\nfilter=none,1\r\nreduction=15000,1,3\r\nchunk=2\r\n")
                  + "5-3-2024,10:0:0,\"T\r\nw\",21,5,\"C\nw\",-1,50,Obr,---,\r\n");
}

// Before the first start of transmission the count is 0: the records are written, not counted,
// and the file is never finished. A start loads the count and the started file goes on: it takes
// ftp_pack further records from that start on.
TEST_F(PacketExportTest, RecordsBeforeTheFirstStartAreNotCountedAndAStartContinuesTheFile)
{
    Project.ftp_pack = 2;
    Step(At(8, 0, 0));
    Step(At(8, 0, 15));
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_080000.csv")),
              Header(2) + Line("8:0:0") + Line("8:0:15"));
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_080000.csv"));

    ResetPacketExport(Project.ftp_pack);
    Step(At(8, 1, 0));
    EXPECT_EQ(FilesIn(Send), QStringList());
    Step(At(8, 1, 15));
    EXPECT_EQ(FilesIn(Folder), QStringList());
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240305_080000.csv"});
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_080000.csv")),
              Header(2) + Line("8:0:0") + Line("8:0:15") + Line("8:1:0") + Line("8:1:15"));
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
}

// A stop and a start in the middle of a packet: the packet is continued, counted from the start,
// and sent when full. Only another project begins a new file; the one left stays unfinished.
TEST_F(PacketExportTest, APacketInterruptedByAStopIsContinuedForItsOwnProjectOnly)
{
    ResetPacketExport(Project.ftp_pack);
    Step(At(10, 0, 0));
    Step(At(10, 0, 15));
    ResetPacketExport(Project.ftp_pack);
    for (int second : {30, 45})
        Step(At(10, 0, second));
    EXPECT_EQ(FilesIn(Send), QStringList());
    Step(At(10, 1, 0));
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240305_100000.csv"});
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_100000.csv")),
              Header(3) + Line("10:0:0") + Line("10:0:15") + Line("10:0:30") + Line("10:0:45") + Line("10:1:0"));

    Step(At(10, 2, 0));
    PacketExportProjectOpened(QStringLiteral("Kotłownia"));
    Step(At(10, 2, 15));
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_100200.csv")),
              Header(3) + Line("10:2:0") + Line("10:2:15"));

    // Another project, with a header of its own: its first step begins its own file.
    PacketExportProjectOpened(QStringLiteral("Hala"));
    EXPECT_TRUE(ExportFileName.isEmpty());
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Hala"));
    CopyStringToWideBuffer(Project.ftp_hash, QStringLiteral("etap-8"));
    QDir().mkpath(QStringLiteral("Projects/Hala/DataExport"));
    ResetPacketExport(Project.ftp_pack);
    Step(At(10, 3, 0));
    const QByteArray hala = ReadWholeFile(QStringLiteral("Projects/Hala/DataExport/P20240305_100300.csv"));
    EXPECT_TRUE(hala.startsWith("hash=etap-8\r\n")) << hala.constData();
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_100200.csv")),
              Header(3) + Line("10:2:0") + Line("10:2:15"));
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
}

// Packets that earlier runs left behind (a close, a crash in the middle of a line) at the start of
// transmission: each is cut back to its last whole line; the newest that is not full is continued
// with the records it holds counted, and every other one is sent as a finished packet is, each with
// one start of the program; a file with no whole record goes, and what is no packet stays.
TEST_F(PacketExportTest, APacketLeftBehindIsContinuedToItsSizeAndTheOthersAreSentOnce)
{
    const QByteArray torn = Cp1250(QStringLiteral("5-3-2024;9:0:15;\"Kocioł\r\n"));
    struct Leftover {
        const char *name;
        QByteArray bytes;
    };
    const Leftover leftovers[] = {
        {"P20240304_080000.csv", Header(3) + Line("8:0:0") + Line("8:0:15")},
        // Torn after a line break inside a quoted label: that break ends no record.
        {"P20240304_090000.csv", Header(3) + Line("9:0:0") + torn},
        {"P20240304_100000.csv", Header(3) + "5-3-2024;10:"},
        // Full, and over-full as an earlier version made them: sent, never continued.
        {"P20240305_060000.csv", Header(3) + Line("6:0:0") + Line("6:0:15") + Line("6:0:30")},
        {"P20240305_063000.csv", Header(3) + Line("6:30:0") + Line("6:30:15") + Line("6:30:30") + Line("6:30:45")},
        {"P20240305_070000.csv", Header(3) + Line("7:0:0") + "5-3-2024;7:0:15;Koc"},
        {"notes.csv", "not a packet\r\nhalf"},
    };
    // The full ones are the last written: the newest that still takes records is continued.
    const char *const order[] = {"P20240304_080000.csv", "P20240304_090000.csv", "P20240304_100000.csv",
                                 "P20240305_070000.csv", "notes.csv", "P20240305_060000.csv",
                                 "P20240305_063000.csv"};
    QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    for (const char *name : order) {
        const auto leftover = std::find_if(std::begin(leftovers), std::end(leftovers),
                                           [name](const Leftover &l) { return std::strcmp(l.name, name) == 0; });
        const QString path = Folder + QLatin1Char('/') + QLatin1String(name);
        WriteWholeFile(path, leftover->bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
        written = written.addSecs(60);
    }
    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_070000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 2u);
    EXPECT_EQ(FilesIn(Send), (QStringList{"P20240304_080000.csv", "P20240304_090000.csv", "P20240305_060000.csv",
                                          "P20240305_063000.csv"}));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240304_080000.csv")), leftovers[0].bytes);
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240304_090000.csv")), Header(3) + Line("9:0:0"));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_063000.csv")), leftovers[4].bytes);
    EXPECT_EQ(FilesIn(Folder), (QStringList{"P20240305_070000.csv", "notes.csv"}));
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/notes.csv")), leftovers[6].bytes);
    EXPECT_EQ(m_programs, (std::vector<uint32_t>{4, 4, 4, 4}));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();

    // The continued packet holds three records when it is sent, as its header says.
    for (const int second : {0, 15})
        Step(At(10, 0, second));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_070000.csv")),
              Header(3) + Line("7:0:0") + Line("10:0:0") + Line("10:0:15"));
    EXPECT_EQ(FilesIn(Folder), QStringList{"notes.csv"});
    EXPECT_EQ(m_programs.size(), 5u);
    EXPECT_EQ(ExportRecordsLeft, 3u);

    // A start that keeps its own started file sends every leftover, the newest included; a file
    // started in another project is not continued here.
    m_programs.clear();
    Step(At(11, 0, 0));
    WriteWholeFile(Folder + QStringLiteral("/P20240306_070000.csv"), Header(3) + Line("7:0:0"));
    ContinueLeftoverPackets(Project);
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_110000.csv"));
    EXPECT_TRUE(FilesIn(Send).contains(QStringLiteral("P20240306_070000.csv")));
    EXPECT_EQ(FilesIn(Folder), (QStringList{"P20240305_110000.csv", "notes.csv"}));
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});

    QDir().mkpath(QStringLiteral("Projects/Hala/DataExport/Send"));
    WriteWholeFile(QStringLiteral("Projects/Hala/DataExport/P20240305_120000.csv"), Header(3) + Line("12:0:0"));
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Hala"));
    ContinueLeftoverPackets(Project);
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_120000.csv"));
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Kotłownia"));
    ContinueLeftoverPackets(Project);
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_110000.csv"));
}

// A file in "DataExport" that is not surely a packet of this project is never cut, moved,
// appended to or removed: a look-alike name, content that is not the project's header, a link,
// a size no packet can have. Each says so once; the packet beside them is still taken up.
TEST_F(PacketExportTest, FilesThatAreNotThisProjectsPacketsStayAsTheyAre)
{
    const QByteArray packet = Header(3) + Line("8:0:0") + "5-3-2024;8:0:";
    QByteArray otherHeader = Header(3);
    otherHeader.replace("filter=none,1", "filter=none,2");
    struct Planted {
        const char *name;
        QByteArray bytes;
    };
    const Planted planted[] = {
        // The user's own files with names like a packet's, holding what a packet holds.
        {"notes_20200101_000006.csv", packet},
        {"Q20240301_080000.csv", packet},
        {"PP20240301_080000.csv", packet},
        {"P20240301_080100.csv", "5-3-2024;8:1:0;Kocioł # Temp;21,5"},
        {"P20240301_080200.csv", otherHeader + Line("8:2:0") + "5-3"},
        {"P20240301_080300.csv", Header(3).left(20)},
        {"P20240301_080400.csv", QByteArray("hash=etap-9") + Header(3).mid(11) + Line("8:4:0") + "5-3"},
        // This project's packets of another size.
        {"P20240301_080500.csv", Header(5) + Line("8:5:0") + "5-3"},
        {"P20240301_080600.csv", ""},
    };
    for (const Planted &p : planted)
        WriteWholeFile(Folder + QLatin1Char('/') + QLatin1String(p.name), p.bytes);
    const QString outside = QStringLiteral("outside.csv");
    WriteWholeFile(outside, packet);
    ASSERT_EQ(::link(qPrintable(outside), qPrintable(Folder + QStringLiteral("/P20240301_080700.csv"))), 0);
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath(outside), Folder + QStringLiteral("/P20240301_080800.csv")));
    // Sparse: no disk taken, a size no packet of three records can have.
    const QString large = Folder + QStringLiteral("/P20240301_080900.csv");
    WriteWholeFile(large, packet);
    ASSERT_TRUE(QFile::resize(large, qint64(1) << 30));
    WriteWholeFile(Folder + QStringLiteral("/P20240301_090000.csv"), packet);

    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240301_090000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 2u);
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240301_090000.csv")), Header(3) + Line("8:0:0"));

    QStringList left;
    for (const Planted &p : planted) {
        left.append(QLatin1String(p.name));
        EXPECT_EQ(ReadWholeFile(Folder + QLatin1Char('/') + QLatin1String(p.name)), p.bytes) << p.name;
    }
    left << "P20240301_080700.csv" << "P20240301_080800.csv" << "P20240301_080900.csv";
    EXPECT_EQ(ReadWholeFile(outside), packet);
    EXPECT_EQ(QFileInfo(Folder + QStringLiteral("/P20240301_080700.csv")).size(), packet.size());
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/P20240301_080800.csv")).isSymLink());
    EXPECT_EQ(QFileInfo(large).size(), qint64(1) << 30);
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(packet.size()), packet);
    }
    QStringList expectedFiles = left;
    expectedFiles << "P20240301_090000.csv";
    expectedFiles.sort();
    EXPECT_EQ(FilesIn(Folder), expectedFiles);
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_TRUE(m_programs.empty());
    for (const QString &name : left) {
        EXPECT_EQ(m_errors.count(QStringLiteral("Eksport paczki danych: plik ") + name
                                 + QStringLiteral(" pozostaje bez zmian w folderze DataExport")),
                  1)
            << name.toStdString();
    }
    EXPECT_EQ(m_errors.size(), left.size()) << m_errors.join(u'\n').toStdString();

    // The next steps go to the packet taken up, and none of the others.
    Step(At(10, 0, 0));
    Step(At(10, 0, 15));
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240301_090000.csv"});
    for (const Planted &p : planted)
        EXPECT_EQ(ReadWholeFile(Folder + QLatin1Char('/') + QLatin1String(p.name)), p.bytes) << p.name;
    EXPECT_EQ(ReadWholeFile(outside), packet);
}

TEST_F(PacketExportTest, ExportOffWritesNothing)
{
    Project.ftp_active = 0;
    ResetPacketExport(1);
    Step(At(10, 0, 0));
    EXPECT_EQ(FilesIn(Folder), QStringList());
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_TRUE(m_programs.empty());
    EXPECT_EQ(ExportRecordsLeft, 1u);
}

// The options dialog tests with its own copy of the settings: the live project is never changed.
TEST_F(PacketExportTest, TheTestButtonUsesTheDialogsCopyAndLeavesTheLiveProjectAlone)
{
    Project.ftp_active = 0;
    const auto live = std::make_unique<ProjectRecord>(Project);
    auto dialog = std::make_unique<ProjectRecord>(Project);
    dialog->ftp_active = 1;
    dialog->ftp_pack = 1;
    CopyStringToWideBuffer(dialog->ftp_prefix, QStringLiteral("T"));
    ResetPacketExport(1);

    ExportPacketTest(*dialog);
    Drain();
    const QStringList sent = FilesIn(Send);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QLatin1Char('T'))) << sent[0].toStdString();
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
    EXPECT_EQ(std::memcmp(live.get(), &Project, sizeof(ProjectRecord)), 0);

    dialog->ftp_active = 0;
    ExportPacketTest(*dialog);
    Drain();
    EXPECT_EQ(FilesIn(Send).size(), 1);
    EXPECT_EQ(FilesIn(Folder), QStringList());
}

// A name already taken in "Send" is never overwritten: the packet takes the next free name and no
// file is left behind in "DataExport".
TEST_F(PacketExportTest, ANameTakenInSendGivesTheNextFreeName)
{
    struct Case {
        uint32_t zip;
        QStringList present;
        QString expected; // the new entry of "Send"
    };
    const Case cases[] = {
        {0, {"P20240305_100000.csv"}, "P20240305_100000_1.csv"},
        {0, {"P20240305_100000.csv", "P20240305_100000_1.csv"}, "P20240305_100000_2.csv"},
        {1, {"P20240305_100000.zip"}, "P20240305_100000_1.zip"},
        // The packet passes through "Send" unpacked before it is zipped: its name must be free too.
        {1, {"P20240305_100000.csv"}, "P20240305_100000_1.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QDir(Send).removeRecursively();
        QDir().mkpath(Send);
        for (const QString &name : c.present)
            WriteWholeFile(Send + QLatin1Char('/') + name, "earlier " + name.toUtf8());
        Project.ftp_zip = c.zip;
        Project.ftp_pack = 1;
        ResetPacketExport(1);
        Step(At(10, 0, 0));

        QStringList expected = c.present;
        expected.append(c.expected);
        expected.sort();
        EXPECT_EQ(FilesIn(Send), expected);
        for (const QString &name : c.present)
            EXPECT_EQ(ReadWholeFile(Send + QLatin1Char('/') + name), "earlier " + name.toUtf8());
        const QByteArray packet = Header(1) + Line("10:0:0");
        const QString path = Send + QLatin1Char('/') + c.expected;
        if (c.zip == 0) {
            EXPECT_EQ(ReadWholeFile(path), packet);
        } else {
            const std::vector<ArchivedFile> files = ReadArchive(path);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].storedName, QFileInfo(path).completeBaseName().toUtf8() + ".csv");
            EXPECT_EQ(files[0].content, packet);
        }
        EXPECT_EQ(FilesIn(Folder), QStringList());
    }
    EXPECT_TRUE(m_errors.isEmpty());
}

// A "Send" that cannot be written keeps the finished packet in "DataExport", says so once, and
// the packet follows as soon as the folder can be written again.
TEST_F(PacketExportTest, AReadOnlySendFolderKeepsThePacketUntilItCanBeMoved)
{
    Project.ftp_pack = 1;
    ResetPacketExport(1);
    ASSERT_TRUE(QFile::setPermissions(Send, QFile::ReadOwner | QFile::ExeOwner));
    SetWorkerPermissionOverride(false);
    Step(At(10, 0, 0));
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_EQ(FilesIn(Folder), QStringList{"P20240305_100000.csv"});
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0], QStringLiteral("Eksport paczki danych: przeniesienie pliku P20240305_100000.csv do "
                                          "folderu Send - zakończono błędem"));
    // The program is started for a packet in "Send" only.
    EXPECT_TRUE(m_programs.empty());

    ASSERT_TRUE(QFile::setPermissions(Send, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Step(At(10, 0, 15));
    EXPECT_EQ(FilesIn(Send), (QStringList{"P20240305_100000.csv", "P20240305_100015.csv"}));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_100000.csv")), Header(1) + Line("10:0:0"));
    EXPECT_EQ(FilesIn(Folder), QStringList());
    // Once for each packet, the one whose move was retried included.
    EXPECT_EQ(m_programs, (std::vector<uint32_t>{4, 4}));
    EXPECT_EQ(m_errors.size(), 1);
}

// A packet that lost a record to a write that failed (not for want of space, which waits) is never
// sent and starts no program: it stays in "DataExport" with the lines it has, and says so.
TEST_F(PacketExportTest, APacketThatLostARecordStaysWhereItIs)
{
    Project.ftp_pack = 2;
    ResetPacketExport(2);
    Step(At(10, 0, 0));
    const QString first = Folder + QStringLiteral("/P20240305_100000.csv");
    ASSERT_TRUE(QFile::setPermissions(first, QFile::ReadOwner));
    SetWorkerPermissionOverride(false);
    Step(At(10, 0, 15));
    EXPECT_EQ(ReadWholeFile(first), Header(2) + Line("10:0:0"));
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_TRUE(m_programs.empty());
    EXPECT_EQ(m_errors, (QStringList{
                            QStringLiteral("Eksport paczki danych: zapis pliku P20240305_100000.csv - zakończono błędem"),
                            QStringLiteral("Eksport paczki danych: niepełny plik P20240305_100000.csv pozostaje w "
                                           "folderze DataExport - zakończono błędem")}));

    // A packet that could not be written at all leaves nothing to send.
    m_errors.clear();
    ASSERT_TRUE(QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner));
    Step(At(10, 0, 30));
    Step(At(10, 0, 45));
    EXPECT_EQ(FilesIn(Folder), QStringList{"P20240305_100000.csv"});
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_TRUE(m_programs.empty());
    EXPECT_TRUE(m_errors.isEmpty()) << "a run of failures is reported once";

    ASSERT_TRUE(QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SetWorkerPermissionOverride(true);
    Step(At(10, 1, 0));
    Step(At(10, 1, 15));
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240305_100100.csv"});
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
}

TEST_F(PacketExportTest, AnArchiveThatFailsIsReportedAndLeavesThePacketInSend)
{
    SetPacketExportHooks({[this](uint32_t program) { m_programs.push_back(program); },
                          [this](const QString &text) { m_errors.push_back(text); },
                          [](const QString &, const QString &, QString *error) {
                              *error = QStringLiteral("disk full");
                              return false;
                          }});
    Project.ftp_zip = 1;
    Project.ftp_pack = 1;
    ResetPacketExport(1);
    Step(At(10, 0, 0));
    EXPECT_EQ(m_errors, QStringList{QStringLiteral(
                            "Eksport paczki danych: archiwum ZIP P20240305_100000.zip - zakończono błędem")});
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240305_100000.csv"});
    EXPECT_EQ(FilesIn(Folder), QStringList());
    EXPECT_TRUE(m_programs.empty());
    // The next packet starts a file of its own, with its header.
    Step(At(10, 0, 15));
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240305_100015.csv")), Header(1) + Line("10:0:15"));
}

// A prefix that would leave the export folder or act as a wildcard is refused: nothing is written
// or counted, and the refusal is reported once, not at every step.
TEST_F(PacketExportTest, AnUnsafePrefixIsRefused)
{
    for (const char *prefix : {"../x", "a\\b", "P*", "?"}) {
        SCOPED_TRACE(prefix);
        m_errors.clear();
        CopyStringToWideBuffer(Project.ftp_prefix, QString::fromUtf8(prefix));
        ResetPacketExport(2);
        Step(At(10, 0, 0));
        Step(At(10, 0, 15));
        EXPECT_EQ(m_errors, QStringList{QStringLiteral(
                                "Eksport paczki danych: niedozwolony prefiks nazwy pliku - zakończono błędem")});
        EXPECT_EQ(ExportRecordsLeft, 2u);
        EXPECT_TRUE(ExportFileName.isEmpty());
        EXPECT_EQ(FilesIn(Folder), QStringList());
        EXPECT_EQ(FilesIn(QStringLiteral("Projects/Kotłownia")), QStringList());
        EXPECT_EQ(FilesIn(QStringLiteral("Projects")), QStringList());
        // The setting as the options dialog would check it.
        EXPECT_FALSE(IsSafePacketPrefix(QString::fromUtf8(prefix)));
    }
    CopyStringToWideBuffer(Project.ftp_prefix, QStringLiteral("ok.-_"));
    Step(At(10, 1, 0));
    EXPECT_EQ(FilesIn(Folder), QStringList{"ok.-_20240305_100100.csv"});
    EXPECT_TRUE(m_programs.empty());
}

// The files lane held busy by other work while a start takes up what earlier runs left: the start
// never waits for the lane, and what the lane says comes back when it gets to it.
class PacketExportLaneHeld : public PacketExportTest {
protected:
    void TearDown() override
    {
        Release();
        PacketExportTest::TearDown();
    }
    // Puts a task on the lane that runs until Release.
    void Hold()
    {
        m_held = std::make_shared<Held>();
        FilesLane().Post([held = m_held] {
            held->running = true;
            WaitUntil([&held] { return held->released.load(); }, std::chrono::minutes(2));
        });
        ASSERT_TRUE(WaitUntil([this] { return m_held->running.load(); }));
    }
    void Release()
    {
        if (m_held)
            m_held->released = true;
    }
    bool StillHeld() const { return m_held && m_held->running && !m_held->released; }
    void PlantLeftover()
    {
        WriteWholeFile(Folder + QStringLiteral("/P20240304_080000.csv"), Header(3) + Line("8:0:0") + "5-3");
    }

    struct Held {
        std::atomic<bool> running{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<Held> m_held;
};

TEST_F(PacketExportLaneHeld, TheStartDoesNotWaitAndTheLateAnswerIsTakenUp)
{
    PlantLeftover();
    Hold();
    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    // Back while the lane is still busy: nothing is known yet.
    EXPECT_TRUE(StillHeld());
    EXPECT_TRUE(ExportFileName.isEmpty());
    Release();
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240304_080000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 2u);
    EXPECT_EQ(FilesIn(Send), QStringList());
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

// A step that comes before the answer cannot continue a leftover: it begins its own file and says
// so; the leftover is then sent as it is, never left half taken up.
TEST_F(PacketExportLaneHeld, AStepBeforeTheAnswerBeginsANewFileAndSaysSo)
{
    PlantLeftover();
    Hold();
    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    ExportPacketRecord(At(10, 0, 0));
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100000.csv"));
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Eksport paczki danych: pozostawione paczki nie zostały "
                                                   "sprawdzone na czas - rozpoczęto nowy plik")});
    Release();
    Drain();
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100000.csv"));
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240305_100000.csv")), Header(3) + Line("10:0:0"));
    EXPECT_EQ(FilesIn(Send), QStringList{"P20240304_080000.csv"});
    EXPECT_EQ(ReadWholeFile(Send + QStringLiteral("/P20240304_080000.csv")), Header(3) + Line("8:0:0"));
    EXPECT_EQ(m_programs, std::vector<uint32_t>{4});
    EXPECT_EQ(m_errors.size(), 1);
}

// A lane whose queue is full takes no take-up: the start says so and every file stays as it is.
TEST_F(PacketExportLaneHeld, AStartTheLaneRefusesIsReported)
{
    PlantLeftover();
    Hold();
    while (FilesLane().Post([] {})) {
    }
    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    EXPECT_EQ(m_errors, QStringList{QStringLiteral(
                            "Eksport paczki danych: sprawdzenie pozostawionych paczek - zakończono błędem")});
    Release();
    Drain();
    EXPECT_TRUE(ExportFileName.isEmpty());
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("/P20240304_080000.csv")), Header(3) + Line("8:0:0") + "5-3");
    EXPECT_EQ(FilesIn(Send), QStringList());
}

// A large packet is read a piece at a time: work queued on the lane after the start (a record
// file's line) runs before the packet has been read through.
TEST_F(PacketExportLaneHeld, ALargePacketLetsWorkQueuedAfterTheStartRunFirst)
{
    Project.ftp_pack = 10000;
    QByteArray packet = Header(10000);
    for (int i = 0; i < 5000; ++i)
        packet += Line("8:0:0");
    const QString path = Folder + QStringLiteral("/P20240304_080000.csv");
    WriteWholeFile(path, packet + "5-3");
    // Held, so that the start's work and the later work are queued in this order.
    Hold();
    ResetPacketExport(Project.ftp_pack);
    ContinueLeftoverPackets(Project);
    auto seen = std::make_shared<std::atomic<qint64>>(0);
    ASSERT_TRUE(FilesLane().Post([seen, path] { seen->store(QFileInfo(path).size()); }));
    Release();
    Drain();
    EXPECT_EQ(seen->load(), packet.size() + 3) << "the packet was read through before the later work ran";
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240304_080000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 5000u);
    EXPECT_EQ(QFileInfo(path).size(), packet.size());
}

} // namespace
} // namespace zorva::test

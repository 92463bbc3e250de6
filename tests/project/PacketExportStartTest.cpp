// The packet file's life in the running program: a start of transmission loads the packet count and
// keeps a started file, so a packet that a stop interrupted is continued; opening another project
// or creating one starts a new file under the header of the project then open, while opening the
// same project again continues its file.

#include "FrameFixture.h"
#include "RecordingShell.h"

#include "platform/IoWorker.h"
#include "config/Options.h"
#include "project/Main.h"
#include "project/Open.h"
#include "recording/PacketExport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <cstdio>

#include <unistd.h>

using namespace zorva;
using namespace zorva::test;

namespace {

using PacketExportStart = FrameTest;

DateTimeValue At(int hour, int minute, int second)
{
    return ToDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second)));
}

// A project that exports packets of three records; the export flag falls only at the first and
// the last second of the day, so no step but the test's own runs while transmission is on.
void WriteExportingProject(const QString &name, const QString &hash, uint32_t program = 0)
{
    WriteProject(name, name, [&hash, program](ProjectRecord &r) {
        r.ftp_active = 1;
        r.ftp_programid = program;
        r.ftp_time = 86399;
        r.ftp_pack = 3;
        // Connects without touching the network or a serial device of the machine.
        r.ethslot1_active = 1;
        for (SlotRecord &slot : r.Slots)
            slot.active = 0;
        CopyStringToWideBuffer(r.ftp_prefix, QStringLiteral("P"));
        CopyStringToWideBuffer(r.ftp_hash, hash);
    });
    QDir().mkpath(QStringLiteral("Projects/") + name + QStringLiteral("/DataExport/Send"));
}

void OpenProject(const QString &name)
{
    FOpen->RefreshProjectList();
    const QList<QListWidgetItem *> found = FOpen->ProjectList->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    FOpen->ProjectList->setCurrentItem(found[0]);
    FOpen->OpenButton->click();
    ASSERT_EQ(WideBufferToString(Project.ProjectName), name);
}

void Step(DateTimeValue time)
{
    ExportPacketRecord(time);
    ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(10)));
}

QByteArray Header(const char *hash)
{
    return QByteArray("hash=") + hash + "\r\nfilter=none,1\r\nreduction=86399000,1,3\r\nchunk=2\r\n";
}

QByteArray Record(const char *clock)
{
    return QByteArray("5-3-2024;") + clock + ";\r\n";
}

// A click on the start/stop button; what a start hands to the files lane (the packets left
// behind) is answered before the test goes on, as the event loop does between a start and the
// first export step.
void StartStop()
{
    FMain->Controls().StartStopTransmision->click();
    ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(10)));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_F(PacketExportStart, AStartLoadsTheCountAndKeepsTheStartedFile)
{
    ASSERT_TRUE(StartProgram());
    Project.ftp_pack = 4;
    for (SlotRecord &slot : Project.Slots)
        slot.active = 0;
    Project.ethslot1_active = 0;
    ExportFileName = QStringLiteral("P20240305_100000.csv");
    ExportRecordsLeft = 1;

    // Nothing to connect: the start falls back to stopped and the export is left as it was.
    StartStop();
    EXPECT_FALSE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 1u);

    Project.ethslot1_active = 1;
    StartStop();
    ASSERT_TRUE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 4u);

    StartStop();
    EXPECT_FALSE(FMain->Controls().StartStopTransmision->isChecked());
    ForgetPacketFile();
    ResetPacketExport(0);
}

TEST_F(PacketExportStart, APacketSurvivesAStopAndAStartButNotAnotherProject)
{
    WriteExportingProject(QStringLiteral("Hala A"), QStringLiteral("etap-A"));
    WriteExportingProject(QStringLiteral("Hala B"), QStringLiteral("etap-B"));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartDialogShown());
    OpenProject(QStringLiteral("Hala A"));
    const QString fileA = QStringLiteral("Projects/Hala A/DataExport/P20240305_100000.csv");

    StartStop();
    ASSERT_TRUE(FMain->TransmissionOn);
    Step(At(10, 0, 0));
    Step(At(10, 0, 15));
    StartStop();
    ASSERT_FALSE(FMain->TransmissionOn);
    StartStop();
    ASSERT_TRUE(FMain->TransmissionOn);
    // The interrupted packet goes on; the start has loaded the count again.
    Step(At(10, 1, 0));
    EXPECT_EQ(ExportRecordsLeft, 2u);
    EXPECT_EQ(ReadWholeFile(fileA), Header("etap-A") + Record("10:0:0") + Record("10:0:15") + Record("10:1:0"));
    StartStop();

    // The same project opened again: its file is still the one filled.
    OpenProject(QStringLiteral("Hala A"));
    StartStop();
    Step(At(10, 2, 0));
    Step(At(10, 2, 15));
    Step(At(10, 2, 30));
    StartStop();
    EXPECT_EQ(ReadWholeFile(QStringLiteral("Projects/Hala A/DataExport/Send/P20240305_100000.csv")),
              Header("etap-A") + Record("10:0:0") + Record("10:0:15") + Record("10:1:0") + Record("10:2:0")
                  + Record("10:2:15") + Record("10:2:30"));

    // A part-filled packet of A stays in A's folder when B is opened; B's steps begin a file of
    // their own under B's header.
    StartStop();
    Step(At(10, 3, 0));
    StartStop();
    OpenProject(QStringLiteral("Hala B"));
    EXPECT_TRUE(ExportFileName.isEmpty());
    StartStop();
    Step(At(10, 4, 0));
    StartStop();
    EXPECT_EQ(ReadWholeFile(QStringLiteral("Projects/Hala A/DataExport/P20240305_100300.csv")),
              Header("etap-A") + Record("10:3:0"));
    EXPECT_EQ(ReadWholeFile(QStringLiteral("Projects/Hala B/DataExport/P20240305_100400.csv")),
              Header("etap-B") + Record("10:4:0"));
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100400.csv"));

    // A new project starts a new file as well.
    FOpen->show();
    FOpen->BitBtn1->click();
    EXPECT_TRUE(ExportFileName.isEmpty());
    FOptions->close();
    ResetPacketExport(0);
}

// The run that ends with half a packet, in a child program: the project in the folder named by
// the variable, transmission started, two records; then a close as the user makes it ("close"),
// or a wait for the kill -9 that ends it ("kill"), with the marker file written once the records
// are in the file.
const char *const ChildFolderVariable = "ZORVA_TEST_PACKET_FOLDER";
const char *const ChildEndVariable = "ZORVA_TEST_PACKET_END";
const QString ReadyMarker = QStringLiteral("packet-child-ready");

// The fixture's program, run by the child entry below; a step that fails ends the child with a
// code of its own.
class HalfAPacketRun final : public PacketExportStart {
public:
    int Run()
    {
        if (!QDir::setCurrent(qEnvironmentVariable(ChildFolderVariable)) || !StartProgram())
            return 2;
        if (WideBufferToString(Project.ProjectName) != QStringLiteral("Hala A"))
            return 3;
        StartStop();
        if (!FMain->TransmissionOn)
            return 4;
        Step(At(10, 0, 0));
        Step(At(10, 0, 15));
        if (qEnvironmentVariable(ChildEndVariable) == u"close") {
            m_dialogs.Answer(DialogResult::Yes);
            return FMain->close() ? 0 : 5;
        }
        WriteWholeFile(ReadyMarker, "ready");
        for (;;)
            ::pause();
    }

private:
    void TestBody() override {}
};

[[maybe_unused]] const bool halfAPacketRegistered =
    RegisterChildEntry("HalfAPacket", [] { return HalfAPacketRun().Run(); });

class PacketExportAfterTheEndOfARun : public PacketExportStart, public ::testing::WithParamInterface<const char *> {};

// A run ends by a close or by a kill -9 with half a packet in "DataExport", beside an older packet
// an earlier version left, torn in its last line; the next run's start of transmission continues the
// newest up to the packet's size and sends the older. Every record reaches "Send" once, each packet
// holds the records its header says, and the program starts once a packet.
TEST_P(PacketExportAfterTheEndOfARun, EveryRecordReachesSendOnce)
{
    const QString end = QString::fromLatin1(GetParam());
    // This process starts like a new one: no packet of an earlier test is kept in it.
    ForgetPacketFile();
    WriteExportingProject(QStringLiteral("Hala A"), QStringLiteral("etap-A"), 1);
    const QString folder = QStringLiteral("Projects/Hala A/DataExport/");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildFolderVariable), QDir::currentPath());
    environment.insert(QLatin1String(ChildEndVariable), end);
    environment.insert(QLatin1String(ChildEntryVariable), QStringLiteral("HalfAPacket"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child.waitForStarted());
    const QString packet = folder + QStringLiteral("P20240305_100000.csv");
    if (end == u"kill") {
        ASSERT_TRUE(WaitFor([] { return QFile::exists(ReadyMarker); }, 120000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // The kill came in the middle of the next line.
        QFile file(packet);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("5-3-2024;10:0:");
    } else {
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0);
    }
    const QByteArray halfPacket = Header("etap-A") + Record("10:0:0") + Record("10:0:15");
    ASSERT_EQ(ReadWholeFile(packet).left(halfPacket.size()), halfPacket);
    const QString older = folder + QStringLiteral("P20240304_080000.csv");
    WriteWholeFile(older, Header("etap-A") + Record("8:0:0") + "5-3-2024;8:0:");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    RecordingShell shell;
    ASSERT_TRUE(StartProgram());
    StartStop();
    ASSERT_TRUE(FMain->TransmissionOn);
    Step(At(10, 5, 0));
    Step(At(10, 5, 15));
    Step(At(10, 5, 30));
    StartStop();
    // The program starts are asked for on the main thread and made on the mail lane.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(MailLane().WaitIdle(std::chrono::seconds(10)));

    const QString send = folder + QStringLiteral("Send/");
    EXPECT_EQ(QDir(send).entryList(QDir::Files, QDir::Name),
              (QStringList{"P20240304_080000.csv", "P20240305_100000.csv"}));
    EXPECT_EQ(ReadWholeFile(send + QStringLiteral("P20240304_080000.csv")), Header("etap-A") + Record("8:0:0"));
    EXPECT_EQ(ReadWholeFile(send + QStringLiteral("P20240305_100000.csv")),
              Header("etap-A") + Record("10:0:0") + Record("10:0:15") + Record("10:5:0"));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files), QStringList{"P20240305_100515.csv"});
    EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("P20240305_100515.csv")),
              Header("etap-A") + Record("10:5:15") + Record("10:5:30"));
    EXPECT_EQ(shell.started.size(), 2u);
    ResetPacketExport(0);
}

INSTANTIATE_TEST_SUITE_P(End, PacketExportAfterTheEndOfARun, ::testing::Values("close", "kill"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace

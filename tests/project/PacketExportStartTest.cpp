// The packet file's life in the running program: a start of transmission loads the packet count and
// keeps a started file, so a packet that a stop interrupted is continued; opening another project
// or creating one starts a new file under the header of the project then open, while opening the
// same project again continues its file.

#include "FrameFixture.h"

#include "platform/IoWorker.h"
#include "config/Options.h"
#include "project/Main.h"
#include "project/Open.h"
#include "recording/PacketExport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <chrono>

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
void WriteExportingProject(const QString &name, const QString &hash)
{
    WriteProject(name, name, [&hash](ProjectRecord &r) {
        r.ftp_active = 1;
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

void StartStop()
{
    FMain->Controls().StartStopTransmision->click();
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

} // namespace

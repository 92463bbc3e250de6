// A start of transmission loads the packet count and lets the next export step begin a new file;
// a start that connects nothing leaves the export as it was.

#include "FrameFixture.h"

#include "project/Main.h"
#include "recording/PacketExport.h"

#include <gtest/gtest.h>

#include <QToolButton>

using namespace zorva;
using namespace zorva::test;

namespace {

using PacketExportStart = FrameTest;

TEST_F(PacketExportStart, AStartThatConnectsResetsThePacketExport)
{
    ASSERT_TRUE(StartProgram());
    Project.ftp_pack = 4;
    for (SlotRecord &slot : Project.Slots)
        slot.active = 0;
    Project.ethslot1_active = 0;
    ExportFileName = QStringLiteral("P20240305_100000.csv");
    ExportRecordsLeft = 1;

    // Nothing to connect: the start falls back to stopped and the export keeps its file.
    FMain->Controls().StartStopTransmision->click();
    EXPECT_FALSE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_EQ(ExportFileName, QStringLiteral("P20240305_100000.csv"));
    EXPECT_EQ(ExportRecordsLeft, 1u);

    // The Ethernet slot connects without touching the network.
    Project.ethslot1_active = 1;
    FMain->Controls().StartStopTransmision->click();
    ASSERT_TRUE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_TRUE(ExportFileName.isEmpty());
    EXPECT_EQ(ExportRecordsLeft, 4u);

    FMain->Controls().StartStopTransmision->click();
    EXPECT_FALSE(FMain->Controls().StartStopTransmision->isChecked());
    ResetPacketExport(0);
}

} // namespace

// A report of the whole program polling a real Modbus slave (pymodbus over loopback TCP): the
// report's tables hold the slave's values, written with the project's decimal point.

#include "DeviceBuilder.h"
#include "FrameFixture.h"
#include "RecordingShell.h"
#include "ReportFixture.h"

#include "peers/ModbusPeer.h"
#include "project/Main.h"
#include "project/Raport.h"
#include "views/Charts.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace zorva::test {
namespace {

class ReportOfARun : public ReportTest {
protected:
    ~ReportOfARun() override { StopProgram(); }
    RecordingShell m_shell;
};

TEST_F(ReportOfARun, TablesHoldTheSlavesValues)
{
    ModbusPeer slave;
    RegisterMap registers;
    registers[1].holding = {{0, 215}, {1, 1240}, {2, 7}};
    ASSERT_TRUE(slave.Start(ModbusPeer::Framing::Tcp, registers)) << slave.errorText().toStdString();

    WriteProject(QStringLiteral("Kotłownia"), QStringLiteral("Kotłownia"), [&slave](ProjectRecord &r) {
        r.PoolingTime = 1;
        r.BufforTime = 1;
        r.tim_eth = 9;
        r.Slots[0].active = 0;
        r.ethslot1_active = 1;
        r.file_sep = 0;
        r.file_dot = 1;
        ComponentRecord &boiler = AppendTcpDevice(r, 1, slave.port(), {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
        CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
        const char *names[] = {"Temperatura", "Ciśnienie", "Przepływ"};
        for (uint32_t v = 0; v < 3; ++v) {
            CopyStringToWideBuffer(boiler.ValueName[v], QString::fromUtf8(names[v]));
            boiler.Dot[v] = v + 1;
            for (float *threshold : {boiler.Alarm1LO, boiler.Alarm1HI, boiler.Alarm2LO, boiler.Alarm2HI})
                threshold[v] = NoValue;
        }
    });
    ASSERT_TRUE(StartProgram());
    FMain->SaveProjectButtonClick();
    ASSERT_TRUE(QFileInfo(QStringLiteral("Projects/Kotłownia/DataReports")).isDir());

    FMain->Controls().StartStopTransmision->click();
    ASSERT_TRUE(FMain->TransmissionOn);
    // 21,5, 12,40 and 0,007 in the value grid and in a row of the online buffer.
    ASSERT_TRUE(WaitFor(
        [] {
            return GridHolds(FMain->Controls().ProjectTableView, QStringLiteral("0,007"))
                && GridHolds(FMain->Controls().ProjectTable, QStringLiteral("0,007"));
        },
        15000));
    m_dialogs.Clear();

    // Generated while the slave is polled: the tables are read as they stand at the press.
    ASSERT_TRUE(FReport->OpenChecked());
    FReport->report_name->setText(QStringLiteral("Kontrola"));
    ASSERT_TRUE(Generate());
    ExpectMessage("Raport wygenerowany poprawnie", DialogIcon::Information);
    FMain->Controls().StartStopTransmision->click();
    EXPECT_FALSE(FMain->TransmissionOn);

    const QString base = QStringLiteral("Projects/Kotłownia/DataReports/Kontrola");
    for (const QString &suffix : {QStringLiteral("_data.csv"), QStringLiteral("_online.csv")}) {
        const QByteArray file = ReadWholeFile(base + suffix);
        const QList<QByteArray> lines = file.split('\n');
        ASSERT_GT(lines.size(), 11) << suffix.toStdString();
        // A data line that holds all three values, with the decimal point and the separator after each.
        bool found = false;
        for (qsizetype i = 10; i < lines.size(); ++i)
            found = found || (lines[i].contains("21.5") && lines[i].contains("12.40") && lines[i].contains("0.007"));
        EXPECT_TRUE(found) << file.toStdString();
        EXPECT_FALSE(file.contains("21,5")) << suffix.toStdString();
        // The device's name in Windows-1250 (ł B3).
        EXPECT_TRUE(file.contains("Kocio\xB3")) << suffix.toStdString();
    }
    EXPECT_TRUE(ReadWholeFile(base + QStringLiteral("_bitmap.bmp")).startsWith("BM"));
}

} // namespace
} // namespace zorva::test

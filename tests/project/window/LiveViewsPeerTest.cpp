// The whole program polling a real Modbus slave (pymodbus over loopback TCP): the readings and
// their alarms reach the map, the indicator boxes, the tree, the value grid, the online buffer, the
// chart and the event table. With ZORVA_SCREENSHOT_DIR set, each view is also saved there as a
// picture, to be looked at.

#include "DeviceBuilder.h"
#include "FrameFixture.h"

#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"
#include "project/Main.h"
#include "project/MainForms.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace zorva::test {
namespace {

// Red goes in the lowest byte: Bgr(0xFF, 0xE0, 0x60) gives 0x0060E0FF. Nothing is masked, so each
// argument must fit in a byte or it spills into the next colour.
constexpr uint32_t Bgr(uint32_t red, uint32_t green, uint32_t blue)
{
    return red | green << 8 | blue << 16;
}

// Grey normal, yellow alarm I, red alarm II, violet communication alarm.
void Colour(ComponentRecord &device)
{
    const uint32_t panels[] = {Bgr(0xE8, 0xEC, 0xEE), Bgr(0xFF, 0xE0, 0x60), Bgr(0xF0, 0x50, 0x40),
                               Bgr(0xB0, 0x90, 0xD0)};
    // The state is the index into panels, so its order has to match the display states, and
    // DisplayStateCount must not exceed its four entries.
    for (uint32_t state = 0; state < DisplayStateCount; ++state) {
        device.Panel[state] = panels[state];
        device.Description[state] = Bgr(0x20, 0x20, 0x20);
        device.ValueSmall[state] = Bgr(0x10, 0x30, 0x80);
        device.ValueBig[state] = Bgr(0x10, 0x30, 0x80);
    }
}

// One value as the slave serves it. The register holds a whole number and dot says how many of its
// digits are decimals: 1240 with dot 2 is displayed as 12,40.
struct Reading {
    const char *name;
    const char *unit;
    uint32_t reg, dot;
};

// Builds a device polled over TCP at the local slave. MakeDevice supplies the defaults, and the
// fields set afterwards override them.
ComponentRecord TcpDevice(const QString &name, uint32_t unit, quint16 port, std::initializer_list<Reading> readings,
                          int left, int top)
{
    ComponentRecord device = MakeDevice({static_cast<uint32_t>(readings.size()), 1, 1, 16});
    CopyStringToWideBuffer(device.Name, name);
    Colour(device);
    device.Protocol = 2;
    device.Slot = EthSlot;
    device.Address = unit;
    device.Timeout = 100;
    CopyStringToWideBuffer(device.IPAddress, QStringLiteral("127.0.0.1"));
    device.Port = port;
    device.Left = static_cast<uint32_t>(left);
    device.Top = static_cast<uint32_t>(top);
    // One index runs through all the per-value arrays, so a reading's name, unit, register and
    // colour stay together.
    uint32_t v = 0;
    for (const Reading &r : readings) {
        CopyStringToWideBuffer(device.ValueName[v], QString::fromUtf8(r.name));
        CopyStringToWideBuffer(device.Unit[v], QString::fromUtf8(r.unit));
        device.ModbusRegister[v] = r.reg;
        device.Dot[v] = r.dot;
        // Gives each line its own colour: value 0 gets (0x30, 0x90, 0xF0) and value 1 gets (0x90,
        // 0x90, 0xA0). Up to three readings fit; for a fourth, red would be 0x150 and overflow its
        // byte.
        device.ChartColor[v] = Bgr(0x30 + 0x60 * v, 0x90, 0xF0 - 0x50 * v);
        ++v;
    }
    return device;
}

// Visits the nodes at every depth, and a part of the text is enough, so the caller need not know
// the device or the rest of the label.
bool TreeHolds(const QString &text)
{
    for (QTreeWidgetItemIterator it(FMain->Controls().ProjectTree); *it; ++it)
        if ((*it)->text(0).contains(text))
            return true;
    return false;
}

class LiveViews : public FrameTest {
protected:
    // Stops the polling even when a failed ASSERT leaves the test before its own stop click.
    ~LiveViews() override { StopProgram(); }

    // Does nothing unless the variable is set, so an ordinary run neither switches views nor
    // writes files.
    void Screenshot(QToolButton *view, const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        view->click();
        // The condition is never true, so this uses up its whole limit and gives the view time to
        // be laid out and painted before it is grabbed.
        WaitFor([] { return false; }, 300);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(FMain->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png")));
    }
};

TEST_F(LiveViews, ReadingsAndAlarmsReachEveryView)
{
    // Runs in this order: the slave starts, the project is written with its port, the program
    // opens that project, polling is switched on, and the views are watched until they agree.
    ModbusPeer slave;
    RegisterMap registers;
    // 21.5 °C above its alarm I, 12.40 bar above its alarm II, 40 % and 7 m³/h within their limits.
    registers[1].holding = {{0, 215}, {1, 1240}, {2, 40}, {3, 7}};
    // The slave has to be running before the project is written, because the devices take their
    // port from it.
    ASSERT_TRUE(slave.Start(ModbusPeer::Framing::Tcp, registers)) << slave.errorText().toStdString();

    WriteProject(QStringLiteral("Kotlownia"), QStringLiteral("Kotłownia"), [&slave](ProjectRecord &r) {
        r.PoolingTime = 1;
        r.BufforTime = 1;
        r.tim_eth = 9;
        // Turns the first slot off and the Ethernet one on, as all three devices are set to
        // EthSlot.
        r.Slots[0].active = 0;
        r.ethslot1_active = 1;
        // With zero delays an alarm is raised as soon as it is judged, with no countdown to wait
        // for.
        r.Alarm1Time = 0;
        r.Alarm2Time = 0;
        r.AlarmComTime = 0;
        r.ChartSize = 120;
        r.ValuesInProjectTree = 1;
        r.ChartYMin = 0.0f;
        r.ChartYMax = 50.0f;
        ComponentRecord boiler = TcpDevice(QStringLiteral("Kocioł"), 1, slave.port(),
                                           {{"Temperatura", "°C", 0, 1}, {"Ciśnienie", "bar", 1, 2}}, 40, 40);
        // Each value of the boiler trips a different alarm: 21.5 is over 20 for alarm I, and 12.40
        // is over 10 for alarm II.
        boiler.Alarm1HI[0] = 20.0f;
        boiler.Alarm2HI[1] = 10.0f;
        // A unit the slave does not serve: no reading, the communication alarm.
        ComponentRecord pump = TcpDevice(QStringLiteral("Pompa obiegowa"), 9, slave.port(),
                                         {{"Przepływ", "m³/h", 3, 0}}, 320, 40);
        // Every request to this unit runs into its timeout, so a short one holds up the polling of
        // the others less.
        pump.Timeout = 30;
        ComponentRecord tank = TcpDevice(QStringLiteral("Zbiornik"), 1, slave.port(),
                                         {{"Poziom", "%", 2, 0}, {"Przepływ", "m³/h", 3, 0}}, 40, 240);
        r.Components[0] = boiler;
        r.Components[1] = pump;
        r.Components[2] = tank;
        r.DeviceCount = 3;
    });
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(Project.DeviceCount, 3u);

    FMain->Controls().StartStopTransmision->click();
    ASSERT_TRUE(FMain->TransmissionOn);
    // Control names count values from 1 but devices from 0, hence the + 1: value 0 of device 2 is
    // ValValue1002.
    const auto label = [](uint32_t device, uint32_t value) {
        return FMain->findChild<QLabel *>(ValueControlName(u"ValValue", value + 1, device));
    };
    // Every view as the slave's registers make it. A reply the loaded machine holds up past its
    // wait shows a reading missing for a second: the views are looked at until a step has them all
    // right, after two recording steps and the pump's missing reading.
    const QString boilerTemperature = QStringLiteral("21,5 [°C] [!1]"), boilerPressure = QStringLiteral("12,40 [bar] [!2]"),
                  pumpFlow = QStringLiteral("--- [m³/h] [!c]"), tankLevel = QStringLiteral("40 [%]");
    const QStringList alarms = {QStringLiteral("Alarm 1: przekroczenie wartości: próg górny"),
                                QStringLiteral("Alarm 2: przekroczenie wartości: próg górny"),
                                QStringLiteral("Komunikacja: błąd połączenia")};
    // Returns a plain bool instead of using EXPECT, since it is called again and again while the
    // views are still filling, and a view that is not ready yet is no failure.
    const auto everyViewRight = [&] {
        bool right = label(0, 0)->text() == boilerTemperature && label(0, 1)->text() == boilerPressure
                     && label(1, 0)->text() == pumpFlow && label(2, 0)->text() == tankLevel
                     && FMain->findChild<QLabel *>(QStringLiteral("ShowVal1002"))->text() == tankLevel
                     && TreeHolds(QStringLiteral("12,40"))
                     && GridHolds(FMain->Controls().ProjectTableView, QStringLiteral("21,5"))
                     && GridHolds(FMain->Controls().ProjectTable, QStringLiteral("12,40"));
        for (const QString &alarm : alarms)
            right = right && GridHolds(FMain->Controls().AlarmTable, alarm);
        return right;
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            // Timeouts[1] belongs to the pump, the device at index 1. Waiting for it to count
            // shows that the pump was really asked and did not answer, as its "---" could also
            // mean it was not polled yet.
            return StoredChartSteps(*FMain->Controls().Chart) >= 2 && Statistics.Timeouts[1].load() > 0
                   && everyViewRight();
        },
        60000));

    // The same checks once more, one at a time, so that a run that timed out reports which view
    // was wrong and what it held.
    EXPECT_EQ(label(0, 0)->text(), boilerTemperature);
    EXPECT_EQ(label(0, 1)->text(), boilerPressure);
    EXPECT_EQ(label(1, 0)->text(), pumpFlow);
    EXPECT_EQ(label(2, 0)->text(), tankLevel);
    EXPECT_EQ(FMain->findChild<QLabel *>(QStringLiteral("ShowVal1002"))->text(), tankLevel);
    EXPECT_TRUE(TreeHolds(QStringLiteral("12,40")));
    EXPECT_TRUE(GridHolds(FMain->Controls().ProjectTableView, QStringLiteral("21,5")));
    EXPECT_TRUE(GridHolds(FMain->Controls().ProjectTable, QStringLiteral("12,40")));
    for (const QString &alarm : alarms)
        EXPECT_TRUE(GridHolds(FMain->Controls().AlarmTable, alarm)) << alarm.toStdString();

    // Taken before polling is stopped, so the pictures show the views in live use.
    Screenshot(FMain->Controls().ButtonMap, "map");
    Screenshot(FMain->Controls().ButtonShow, "indicators");
    Screenshot(FMain->Controls().ButtonTable, "online-buffer");
    Screenshot(FMain->Controls().ButtonTableView, "current-values");
    Screenshot(FMain->Controls().ButtonChart, "chart");
    Screenshot(FMain->Controls().ButtonAlarm, "events");

    // The same button toggles, so this second click switches the transmission off.
    FMain->Controls().StartStopTransmision->click();
    EXPECT_FALSE(FMain->TransmissionOn);
}

} // namespace
} // namespace zorva::test

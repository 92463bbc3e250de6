// A recording step after polling a real Modbus slave (pymodbus over loopback TCP): the online CSV
// line holds the slave's values.

#include "RecordingFixture.h"

#include "comm/RunningTransmission.h"
#include "peers/ModbusPeer.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zorva::test {
namespace {

class NoTerminal : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &) override {}
};

TEST_F(RecordingFixture, OnlineLineOfARunHoldsTheSlavesValues)
{
    RegisterMap registers;
    // Register 1 holds 0xFF38, which is 65336 unsigned and 65336 - 65536 = -200 as a signed 16-bit
    // number. Registers 2 and 3 together, high word first, form 0x41200000, the 32-bit float 10.0.
    registers[1].holding = {{0, 1234}, {1, 0xFF38}, {2, 0x4120}, {3, 0x0000}};
    ModbusPeer slave;
    ASSERT_TRUE(slave.Start(ModbusPeer::Framing::Tcp, registers)) << slave.errorText().toStdString();

    ResetCommRuntime();
    Project.PoolingTime = 1;
    ComponentRecord &device = AppendTcpDevice(Project, 1, slave.port(), {{0, 0, 0}, {1, 0, 1}, {4, 0, 2}});
    device.Timeout = 300;
    // The REAL's high word first; no limits, scaling or correction.
    device.Byte = 0;
    device.Register = 1;
    CopyStringToWideBuffer(device.Name, QStringLiteral("Kocioł"));
    const char *names[] = {"licznik", "różnica", "temperatura"};
    for (uint32_t v = 0; v < 3; ++v) {
        CopyStringToWideBuffer(device.ValueName[v], QString::fromUtf8(names[v]));
        // Two decimals for the third value only, so 10.0 is written as "10,00" while the first two
        // stay whole numbers.
        device.Dot[v] = v == 2 ? 2 : 0;
        device.LimitEn[v] = 0;
        device.Scale[v] = 0;
        device.CorectType[v] = 0;
    }
    // SetUp left zeros here; NoValue ensures that numbers in the line can only come from the poll.
    for (uint32_t v = 0; v < 3; ++v)
        CurrentValues[0][v].store(NoValue);

    NoTerminal terminal;
    RunningTransmission links(terminal, TransmissionHooks{});
    SlotStates[EthSlot].FrameGap = 11;
    SlotStates[EthSlot].SlotConnected = true;
    BuildRequestQueues();
    links.LookUpAddresses();
    links.StartTimer();
    const QDeadlineTimer deadline(15000);
    // Polling advances through the event loop, so the test pumps it until one correct answer is
    // counted or 15 seconds have passed.
    while (Statistics.Correct[0].load() < 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Polling ends before the assertion, because a failed ASSERT returns at once and would skip
    // this shutdown.
    links.StopTimer();
    links.CloseEthernet();
    ASSERT_GE(Statistics.Correct[0].load(), 1u);

    // The time written is the one passed here, 08:00:00, not the fixture clock's 14:37:09.
    RecordOnline(ToDateTimeValue(At(2024, 1, 9, 8, 0, 0)));
    Settle();
    EXPECT_EQ(FromCodePage(Read(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv")), CodePageId::Windows1250)
                  .toStdString(),
              "Data;Czas;Kocioł # licznik;Kocioł # różnica;Kocioł # temperatura;\n"
              "09.01.2024;08:00:00;1234;-200;10,00;\n");
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

} // namespace
} // namespace zorva::test

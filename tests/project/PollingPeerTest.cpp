// The whole program polling real Modbus slaves: pymodbus over socat pty pairs for RTU and ASCII, and
// over loopback TCP for the Ethernet slot, started and stopped with the real button.

#include "DeviceBuilder.h"
#include "FrameFixture.h"

#include "comm/RunningTransmission.h"
#include "project/Terminal.h"
#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"
#include "platform/IniFile.h"
#include "project/Main.h"
#include "recording/Alarms.h"
#include "recording/Databasefile.h"
#include "views/StatusBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace zorva::test {
namespace {

constexpr uint32_t Rtu = 0, Ascii = 1, Tcp = 2;
constexpr uint32_t Word = 0, Int = 1, DWord = 2, DInt = 3, Real = 4;

// A holding register read as the type.
TestValue Value(uint32_t type, uint32_t reg)
{
    return {type, 0, reg};
}

// WORD, INT, DWORD, DINT and REAL in registers 0..7, read as one request.
const std::vector<TestValue> EveryType = {Value(Word, 0), Value(Int, 1), Value(DWord, 2), Value(DInt, 4), Value(Real, 6)};
const QMap<quint16, quint16> EveryTypeRegisters = {{0, 0x0102}, {1, 0xFF38}, {2, 0x0001}, {3, 0x0002},
                                                   {4, 0xFFFF}, {5, 0xFFFE}, {6, 0x4120}, {7, 0x0000}};

ComponentRecord &AddDevice(ProjectRecord &r, uint32_t protocol, uint32_t slot, uint32_t unit,
                           const std::vector<TestValue> &values)
{
    return AppendDevice(r, protocol, slot, unit, values);
}

ComponentRecord &AddTcpDevice(ProjectRecord &r, uint32_t unit, quint16 port, const std::vector<TestValue> &values)
{
    ComponentRecord &device = AppendTcpDevice(r, unit, port, values);
    // Only the low 16 bits name the port.
    device.Port = port + 0x10000u;
    return device;
}

uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// EveryTypeRegisters read as EveryType in the record's default byte and register order.
const std::vector<uint32_t> EveryTypeReadings = {Bits(258), Bits(-200), Bits(131073), Bits(-65537), 0x00004120};

std::vector<uint32_t> ReadingBits(uint32_t device)
{
    std::vector<uint32_t> bits;
    for (uint32_t v = 0; v < Project.Components[device].Count; ++v)
        bits.push_back(Bits(CurrentValues[device][v].load()));
    return bits;
}

struct Counts {
    uint32_t sent, received, bad, timeouts, correct;
    bool operator==(const Counts &) const = default;
};

void PrintTo(const Counts &c, std::ostream *os)
{
    *os << "{sent " << c.sent << ", received " << c.received << ", bad " << c.bad << ", timeouts " << c.timeouts
        << ", correct " << c.correct << "}";
}

Counts CountsOf(uint32_t device)
{
    return {Statistics.Sent[device].load(), Statistics.Received[device].load(), Statistics.BadFrames[device].load(),
            Statistics.Timeouts[device].load(), Statistics.Correct[device].load()};
}

// Each send ended in a reply taken or in a timeout; the stop may leave the last one open.
void ExpectEverySendEnded(uint32_t device)
{
    const Counts counts = CountsOf(device);
    EXPECT_LE(counts.correct + counts.timeouts, counts.sent) << "device " << device << " " << ::testing::PrintToString(counts);
    EXPECT_LE(counts.sent, counts.correct + counts.timeouts + 1) << "device " << device << " " << ::testing::PrintToString(counts);
}

// The requests of a page are the cycle's requests in their order, over and over, at least `cycles`
// times; the stop may cut the last cycle short. How a slave's lateness changes the lines between
// them (a timeout, a late reply) is the machine's, but no request is left out or sent twice.
void ExpectRequestsInCycles(const QStringList &lines, const QStringList &cycle, uint32_t cycles)
{
    QStringList requests;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("TX ")))
            requests << line;
    }
    EXPECT_GE(requests.size(), cycle.size() * cycles);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (requests[i] != cycle[i % cycle.size()]) {
            ADD_FAILURE() << "request " << i << ": " << requests[i].toStdString();
            return;
        }
    }
}

// The lines that are none of those allowed on the page.
QStringList LinesOutside(const QStringList &lines, const QStringList &allowed)
{
    QStringList outside;
    for (const QString &line : lines) {
        if (!allowed.contains(line))
            outside << line;
    }
    return outside;
}

class PollingPeer : public FrameTest {
protected:
    ~PollingPeer() override
    {
        // The program stops before its peers go.
        StopProgram();
    }

    void StartPeer(ModbusPeer &peer, ModbusPeer::Framing framing, const RegisterMap &registers,
                   const ReplyHooks &hooks = {})
    {
        ASSERT_TRUE(peer.Start(framing, registers, hooks)) << peer.errorText().toStdString();
    }

    // Writes the project and the serial ports of config.ini, starts the program (which opens the
    // project) and shows the terminal.
    void StartWith(const std::function<void(ProjectRecord &)> &edit, const QMap<int, QString> &ports = {})
    {
        IniFile config(ConfigPath());
        for (auto it = ports.begin(); it != ports.end(); ++it)
            config.WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(it.key()), it.value());
        ASSERT_TRUE(config.UpdateFile());
        WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&edit](ProjectRecord &r) {
            r.PoolingTime = 1;
            r.trans_echo = 3;
            // Gaps of 30 ms and 110 ms: room for a slave on a loaded machine, which the Ethernet
            // slot's single read after one gap needs.
            r.tim_com = 1;
            r.tim_eth = 9;
            r.Slots[0].active = 0;
            edit(r);
        });
        ASSERT_TRUE(StartProgram());
        ASSERT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Hala"));
        FMain->Controls().ShowTerminalButton->click();
        ASSERT_TRUE(FTerminal->isVisible());
    }

    void ClickStartStop() { FMain->Controls().StartStopTransmision->click(); }

    // The device's readings as soon as a reply of it has been taken; none when none came in a
    // bound that only ends a wait that would never end.
    std::optional<std::vector<uint32_t>> ReadingsOnceTaken(uint32_t device)
    {
        std::optional<std::vector<uint32_t>> readings;
        WaitFor(
            [&] {
                if (Statistics.Correct[device].load() > 0)
                    readings = ReadingBits(device);
                return readings.has_value();
            },
            30000);
        return readings;
    }

    // A page's lines without their time stamps, which must be there.
    QString PageText(uint32_t slot)
    {
        QCoreApplication::processEvents();
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: "));
        QStringList lines;
        const QString text = FTerminal->TransMemos[slot]->toPlainText();
        if (text.isEmpty())
            return {};
        for (QString line : text.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = stamp.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            lines << line.mid(match.capturedLength());
        }
        return lines.join(QLatin1Char('\n'));
    }

    // A page's lines without their time stamps; none on a page that is empty.
    QStringList PageLines(uint32_t slot)
    {
        const QString text = PageText(slot);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    bool ActionVisible(QMenu *menu, const char *name)
    {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String(name))
                return action->isVisible();
        }
        ADD_FAILURE() << "no action " << name;
        return false;
    }
};

const QString RtuRequest = QStringLiteral("TX [008]: 0x01 0x03 0x00 0x00 0x00 0x08 0x44 0x0C ");
const QString RtuReply = QStringLiteral(
    "RX [021]: 0x01 0x03 0x10 0x01 0x02 0xFF 0x38 0x00 0x01 0x00 0x02 0xFF 0xFF 0xFF 0xFE 0x41 0x20 0x00 0x00 "
    "0x73 0x35 ");
const QString SilentRequest = QStringLiteral("TX [008]: 0x02 0x03 0x00 0x00 0x00 0x01 0x84 0x39 ");
const QString PastTheEndRequest = QStringLiteral("TX [008]: 0x01 0x03 0x01 0xF4 0x00 0x01 0xC4 0x04 ");
const QString ExceptionReply = QStringLiteral("RX [005]: 0x01 0x83 0x02 0xC0 0xF1 ");
const QString AsciiRequest = QStringLiteral(
    "TX [017]: 0x3A 0x30 0x34 0x30 0x33 0x30 0x30 0x30 0x30 0x30 0x30 0x30 0x37 0x46 0x32 0x0D 0x0A ");
const QString AsciiReply = QStringLiteral(
    "RX [039]: 0x3A 0x30 0x34 0x30 0x33 0x30 0x45 0x30 0x30 0x37 0x42 0x30 0x30 0x39 0x36 0x30 0x30 0x30 0x43 "
    "0x30 0x30 0x30 0x43 0x46 0x46 0x30 0x36 0x34 0x31 0x32 0x30 0x30 0x30 0x30 0x30 0x35 0x43 0x0D 0x0A ");
const QString TcpRequest = QStringLiteral("TX [012]: 0x00 0x00 0x00 0x00 0x00 0x06 0x05 0x03 0x00 0x00 0x00 0x08 ");
const QString TcpReply = QStringLiteral(
    "RX [025]: 0x00 0x00 0x00 0x00 0x00 0x13 0x05 0x03 0x10 0x01 0x02 0xFF 0x38 0x00 0x01 0x00 0x02 0xFF 0xFF "
    "0xFF 0xFE 0x41 0x20 0x00 0x00 ");

// The Ethernet page of one device polled alone: each reply read was taken, each read that found
// nothing (an empty frame) refused and left to its timeout, and each send ended.
void ExpectEveryEthernetReadAccounted(const QStringList &lines, uint32_t device)
{
    const QString empty = QStringLiteral("RX [000]: ");
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(LinesOutside(lines.mid(1, lines.size() - 2),
                           {TcpRequest, TcpReply, empty, QStringLiteral("Błąd CRC"), QStringLiteral("Timeout"),
                            QStringLiteral("Przepelnienie nadawania")}),
              QStringList());
    const Counts counts = CountsOf(device);
    EXPECT_EQ(qsizetype{counts.correct}, lines.count(TcpReply)) << ::testing::PrintToString(counts);
    EXPECT_EQ(qsizetype{counts.bad}, lines.count(empty)) << ::testing::PrintToString(counts);
    ExpectEverySendEnded(device);
}

TEST_F(PollingPeer, CyclesOverTwoSerialSlotsAndTheEthernetSlot)
{
    ModbusPeer rtu, ascii, tcp;
    RegisterMap rtuRegisters;
    rtuRegisters[1].holding = EveryTypeRegisters;
    ASSERT_NO_FATAL_FAILURE(StartPeer(rtu, ModbusPeer::Framing::Rtu, rtuRegisters));
    RegisterMap asciiRegisters;
    asciiRegisters[4].holding = {{0, 123}, {1, 150}, {2, 12}, {3, 12}, {4, 0xFF06}, {5, 0x4120}, {6, 0}};
    ASSERT_NO_FATAL_FAILURE(StartPeer(ascii, ModbusPeer::Framing::Ascii, asciiRegisters));
    RegisterMap tcpRegisters;
    tcpRegisters[5].holding = EveryTypeRegisters;
    ASSERT_NO_FATAL_FAILURE(StartPeer(tcp, ModbusPeer::Framing::Tcp, tcpRegisters));

    StartWith(
        [&tcp](ProjectRecord &r) {
            r.PoolingTime = 4;
            r.Slots[0] = SlotRecord{1, 0, 0, 4, 0, 0, 0};
            r.Slots[1] = SlotRecord{1, 1, 0, 4, 0, 0, 0};
            r.ethslot1_active = 1;
            AddDevice(r, Rtu, 0, 1, EveryType);
            ComponentRecord &reversed = AddDevice(r, Rtu, 0, 1, EveryType);
            reversed.Byte = 1;
            reversed.Register = 1;
            ComponentRecord &silent = AddDevice(r, Rtu, 0, 2, {Value(Word, 0)});
            silent.Timeout = 15;
            silent.Repeat = 1;
            AddDevice(r, Rtu, 0, 1, {Value(Word, 500)});

            ComponentRecord &pipeline = AddDevice(r, Ascii, 1, 4,
                                                  {Value(Word, 0), Value(Word, 1), Value(Word, 2), Value(Word, 3), Value(Int, 4), Value(Real, 5)});
            pipeline.Register = 1;
            pipeline.Dot[0] = 1;
            pipeline.LimitEn[1] = 1;
            pipeline.LimitLoValue[1] = 0.0f;
            pipeline.LimitHiValue[1] = 100.0f;
            for (uint32_t v : {2u, 3u}) {
                pipeline.Scale[v] = 1;
                pipeline.InMin[v] = 4.0f;
                pipeline.InMax[v] = 20.0f;
                pipeline.OutMin[v] = 0.0f;
                pipeline.OutMax[v] = 100.0f;
            }
            pipeline.CorectType[3] = 2;
            pipeline.CorectCoeff[3] = 0.5f;
            pipeline.Dot[4] = 2;
            pipeline.Dot[5] = 2;

            AddTcpDevice(r, 5, tcp.port(), EveryType).Register = 1;
            AddTcpDevice(r, 5, tcp.port(), EveryType).Byte = 1;
        },
        {{1, rtu.devicePath()}, {2, ascii.devicePath()}});
    ASSERT_FALSE(HasFatalFailure());

    ClickStartStop();
    ASSERT_TRUE(FMain->TransmissionOn);
    EXPECT_TRUE(FMain->Controls().SaveProjectButton->isHidden());
    EXPECT_TRUE(FMain->Controls().OptionstButton->isHidden());
    EXPECT_FALSE(ActionVisible(FMain->PopupMenuPanel, "PopupMenuPanel_Addcomponent"));
    EXPECT_FALSE(ActionVisible(FMain->PopupMenuComponent, "PopupMenuComponent_Delete"));
    EXPECT_EQ(FMain->Controls().TransPB->Maximum(), 7u);

    // The right readings of each device. A slave the machine holds up past a timeout leaves a
    // device's readings missing for that cycle, and never makes them other values: the run goes on
    // until a cycle, the second or a later one, has read every device right.
    const std::vector<std::vector<uint32_t>> right = {
        EveryTypeReadings,
        {Bits(513), Bits(14591), Bits(16777728), Bits(-257), 0x20410000},
        {Bits(NoValue)},
        {Bits(NoValue)},
        {Bits(12.3f), Bits(NoValue), Bits(50.0f), Bits(49.5f), Bits(-2.5f), Bits(10.0f)},
        {Bits(258), Bits(-200), Bits(65538), Bits(-2), Bits(10.0f)},
        {Bits(513), Bits(14591), Bits(33554688), Bits(static_cast<float>(-16777217)), 0x00002041}};
    std::vector<std::vector<uint32_t>> readings(right.size());
    QStringList wrong;
    const auto look = [&] {
        for (uint32_t device = 0; device < right.size(); ++device) {
            readings[device] = ReadingBits(device);
            for (uint32_t v = 0; v < right[device].size(); ++v) {
                const uint32_t bits = readings[device][v];
                const QString seen = QStringLiteral("device %1 value %2: 0x%3").arg(device).arg(v).arg(bits, 8, 16, QLatin1Char('0'));
                if (bits != right[device][v] && bits != Bits(NoValue) && !wrong.contains(seen))
                    wrong << seen;
            }
        }
        return readings == right;
    };
    constexpr uint32_t Cycles = 2;
    ASSERT_TRUE(WaitFor([&] { return (look() && Statistics.Correct[6].load() >= Cycles) || !wrong.isEmpty(); }, 120000))
        << ::testing::PrintToString(readings);
    ClickStartStop();
    ASSERT_FALSE(FMain->TransmissionOn);
    look();
    EXPECT_EQ(wrong, QStringList());

    EXPECT_FALSE(FMain->Controls().SaveProjectButton->isHidden());
    EXPECT_TRUE(ActionVisible(FMain->PopupMenuPanel, "PopupMenuPanel_Addcomponent"));
    EXPECT_EQ(FMain->Controls().TransPB->Position(), 0u);
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("000/007"));

    for (uint32_t device = 0; device < right.size(); ++device)
        ExpectEverySendEnded(device);
    EXPECT_EQ(Statistics.Correct[2].load(), 0u);

    // A slot still on its list from the cycle before when the next one reaches it says so.
    const QString timeout = QStringLiteral("Timeout"), badFrame = QStringLiteral("Błąd CRC"),
                  overrun = QStringLiteral("Przepelnienie nadawania");
    const QStringList com1 = PageLines(0);
    ASSERT_GE(com1.size(), 2);
    EXPECT_EQ(com1.first(), QStringLiteral("COM Slot 1: Połączono poprawnie"));
    EXPECT_EQ(com1.last(), QStringLiteral("COM Slot 1: Rozłączono poprawnie"));
    // The silent device is asked twice a cycle, each time until its timeout.
    ExpectRequestsInCycles(com1, {RtuRequest, RtuRequest, SilentRequest, SilentRequest, PastTheEndRequest}, Cycles);
    EXPECT_EQ(LinesOutside(com1.mid(1, com1.size() - 2),
                           {RtuRequest, RtuReply, SilentRequest, PastTheEndRequest, ExceptionReply, timeout, badFrame,
                            overrun}),
              QStringList());
    EXPECT_GE(com1.count(timeout), 2 * qsizetype{Cycles});

    const QStringList com2 = PageLines(1);
    ASSERT_GE(com2.size(), 2);
    EXPECT_EQ(com2.first(), QStringLiteral("COM Slot 2: Połączono poprawnie"));
    EXPECT_EQ(com2.last(), QStringLiteral("COM Slot 2: Rozłączono poprawnie"));
    ExpectRequestsInCycles(com2, {AsciiRequest}, Cycles);
    EXPECT_EQ(LinesOutside(com2.mid(1, com2.size() - 2), {AsciiRequest, AsciiReply, timeout, overrun}),
              QStringList());

    // A reply the Ethernet slot reads comes on the connection of its own request: each one read is
    // taken, and a read one gap after the request that finds nothing yet waits for the timeout.
    const QStringList eth = PageLines(EthSlot);
    ASSERT_GE(eth.size(), 2);
    EXPECT_EQ(eth.first(), QStringLiteral("ETH Slot: Połączono poprawnie"));
    EXPECT_EQ(eth.last(), QStringLiteral("ETH Slot: Rozłączono poprawnie"));
    ExpectRequestsInCycles(eth, {TcpRequest, TcpRequest}, Cycles);
    EXPECT_EQ(LinesOutside(eth.mid(1, eth.size() - 2),
                           {TcpRequest, TcpReply, QStringLiteral("RX [000]: "), badFrame, timeout, overrun}),
              QStringList());
    EXPECT_EQ(eth.count(TcpReply), qsizetype{Statistics.Correct[5].load() + Statistics.Correct[6].load()});
    for (uint32_t slot : {2u, 3u, 4u})
        EXPECT_EQ(PageText(slot), QString());

    // A project never saved has no folder for the log: the save says so.
    m_dialogs.Clear();
    FTerminal->SaveButtons[0]->click();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(m_dialogs.Calls()[0].text.startsWith(QStringLiteral("Cannot create file")));

    // Saved as shown, with CR LF and in Windows-1250.
    const QString folder = QStringLiteral("Projects/Hala/DataTransmission/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString before = TFTerminal::SaveFileName(0, QDateTime::currentDateTime());
    FTerminal->SaveButtons[0]->click();
    const QString after = TFTerminal::SaveFileName(0, QDateTime::currentDateTime());
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    const QString saved = QFileInfo::exists(folder + before) ? before : after;
    const QByteArray bytes = ReadWholeFile(folder + saved);
    EXPECT_TRUE(bytes.startsWith(FTerminal->TransMemos[0]->toPlainText().left(21).toLatin1()));
    EXPECT_TRUE(bytes.contains(": COM Slot 1: Po\xB3\xB9" "czono poprawnie\r\n"));
    EXPECT_TRUE(bytes.endsWith(": COM Slot 1: Roz\xB3\xB9" "czono poprawnie\r\n"));
    // Every line of the page, each one ended by CR LF.
    EXPECT_EQ(bytes.count("\r\n"), FTerminal->TransMemos[0]->toPlainText().count(QLatin1Char('\n')) + 1);
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
}

TEST_F(PollingPeer, ABrokenChecksumWaitsForTheTimeoutAndTheRetryIsTaken)
{
    ModbusPeer rtu;
    RegisterMap registers;
    registers[1].holding = EveryTypeRegisters;
    ReplyHooks hooks;
    hooks.corrupt = {1};
    ASSERT_NO_FATAL_FAILURE(StartPeer(rtu, ModbusPeer::Framing::Rtu, registers, hooks));
    StartWith(
        [](ProjectRecord &r) {
            r.PoolingTime = 2;
            r.Slots[0] = SlotRecord{1, 0, 0, 4, 0, 0, 0};
            ComponentRecord &device = AddDevice(r, Rtu, 0, 1, EveryType);
            device.Timeout = 60;
            device.Repeat = 2;
        },
        {{1, rtu.devicePath()}});
    ASSERT_FALSE(HasFatalFailure());

    ClickStartStop();
    const std::optional<std::vector<uint32_t>> readings = ReadingsOnceTaken(0);
    ClickStartStop();
    ASSERT_TRUE(readings);

    // The broken reply is refused and the request waits for its timeout before it goes again; a
    // slave the machine holds up may make the retry's reply come late too, which only adds sends.
    EXPECT_EQ(*readings, EveryTypeReadings);
    EXPECT_EQ(Statistics.BadFrames[0].load(), 1u);
    ExpectEverySendEnded(0);
    const QStringList lines = PageLines(0);
    const qsizetype refused = lines.indexOf(QStringLiteral("Błąd CRC"));
    ASSERT_GT(refused, 1) << lines.join(QLatin1Char('\n')).toStdString();
    const QString broken = lines[refused - 1];
    EXPECT_TRUE(broken.startsWith(QStringLiteral("RX [021]: "))) << broken.toStdString();
    EXPECT_NE(broken, RtuReply);
    const qsizetype retry = lines.indexOf(RtuRequest, refused);
    ASSERT_GT(retry, refused);
    EXPECT_TRUE(lines.mid(refused + 1, retry - refused - 1).contains(QStringLiteral("Timeout")));
    EXPECT_GT(lines.indexOf(RtuReply, retry), retry);
    EXPECT_EQ(LinesOutside(lines.mid(1, lines.size() - 2),
                           {RtuRequest, RtuReply, broken, QStringLiteral("Błąd CRC"), QStringLiteral("Timeout")}),
              QStringList());
}

TEST_F(PollingPeer, AReplyLaterThanTheEthernetWaitIsMissedAndRetriedOnANewConnection)
{
    ModbusPeer tcp;
    RegisterMap registers;
    registers[5].holding = EveryTypeRegisters;
    ReplyHooks hooks;
    hooks.delayMs = {{1, 400}};
    ASSERT_NO_FATAL_FAILURE(StartPeer(tcp, ModbusPeer::Framing::Tcp, registers, hooks));
    StartWith([&tcp](ProjectRecord &r) {
        r.PoolingTime = 2;
        r.ethslot1_active = 1;
        ComponentRecord &device = AddTcpDevice(r, 5, tcp.port(), EveryType);
        device.Register = 1;
        device.Timeout = 80;
        device.Repeat = 1;
    });
    ASSERT_FALSE(HasFatalFailure());

    ClickStartStop();
    const std::optional<std::vector<uint32_t>> readings = ReadingsOnceTaken(0);
    ClickStartStop();
    ASSERT_TRUE(readings);
    EXPECT_EQ(*readings, (std::vector<uint32_t>{Bits(258), Bits(-200), Bits(65538), Bits(-2), Bits(10.0f)}));

    // The read one gap after the first request found nothing: an empty frame, then the timeout,
    // then the request again. Whether the retry's reply is there at its own read is the loaded
    // machine's: every reply read is taken, and each read that found nothing waits for the timeout.
    const QString empty = QStringLiteral("RX [000]: ");
    const QStringList lines = PageLines(EthSlot);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{QStringLiteral("ETH Slot: Połączono poprawnie"), TcpRequest, empty,
                                            QStringLiteral("Błąd CRC"), QStringLiteral("Timeout"), TcpRequest}));
    EXPECT_EQ(lines.last(), QStringLiteral("ETH Slot: Rozłączono poprawnie"));
    ExpectEveryEthernetReadAccounted(lines, 0);
}

TEST_F(PollingPeer, AnEthernetSlaveAnsweringLateHasEveryReplyItsReadFindsTaken)
{
    ModbusPeer tcp;
    RegisterMap registers;
    registers[5].holding = EveryTypeRegisters;
    ReplyHooks hooks;
    hooks.lateMs = 5;
    ASSERT_NO_FATAL_FAILURE(StartPeer(tcp, ModbusPeer::Framing::Tcp, registers, hooks));
    StartWith([&tcp](ProjectRecord &r) {
        r.PoolingTime = 1;
        r.tim_eth = 1;
        ComponentRecord &device = AddTcpDevice(r, 5, tcp.port(), EveryType);
        device.Timeout = 50;
        device.Repeat = 3;
        r.ethslot1_active = 1;
    });
    ASSERT_FALSE(HasFatalFailure());

    const std::vector<uint32_t> &right = EveryTypeReadings;
    std::vector<uint32_t> readings;
    bool wrong = false;
    constexpr uint32_t Cycles = 10;
    ClickStartStop();
    ASSERT_TRUE(WaitFor(
        [&] {
            const bool enough = Statistics.Correct[0].load() >= Cycles;
            readings = ReadingBits(0);
            for (uint32_t v = 0; v < right.size(); ++v)
                wrong = wrong || (readings[v] != right[v] && readings[v] != Bits(NoValue));
            return wrong || (enough && readings == right);
        },
        120000))
        << ::testing::PrintToString(CountsOf(0));
    ClickStartStop();

    // Whether a read one gap after its request finds the reply is the loaded machine's figure
    // here: when the read comes against the timer's ticks is held by the polling sequence's tests
    // on the test clock. What holds at any load: no reply read is refused or read wrong, and a
    // read that found nothing yet waits for the timeout before the request goes again.
    EXPECT_FALSE(wrong) << ::testing::PrintToString(readings);
    ExpectEveryEthernetReadAccounted(PageLines(EthSlot), 0);
}

TEST_F(PollingPeer, ALateSerialReplyIsNeverTakenForTheDevicesNextRequest)
{
    // Two requests of the same shape per device: registers 0 and 1, and 50 and 51. Timeout 1 s,
    // Repeat 1. The RTU slave answers 1.3 s late: its first send's reply meets the retry. The ASCII
    // slave answers 3 s late: every reply comes after its request was given up.
    const std::vector<TestValue> twoPairs = {Value(Word, 0), Value(Word, 1), Value(Word, 50), Value(Word, 51)};
    const QMap<quint16, quint16> values = {{0, 100}, {1, 101}, {50, 150}, {51, 151}};
    ModbusPeer rtu, ascii;
    RegisterMap registers;
    registers[1].holding = values;
    ReplyHooks rtuHooks, asciiHooks;
    rtuHooks.lateMs = 1300;
    asciiHooks.lateMs = 3000;
    ASSERT_NO_FATAL_FAILURE(StartPeer(rtu, ModbusPeer::Framing::Rtu, registers, rtuHooks));
    ASSERT_NO_FATAL_FAILURE(StartPeer(ascii, ModbusPeer::Framing::Ascii, registers, asciiHooks));
    StartWith(
        [&twoPairs](ProjectRecord &r) {
            r.Slots[0] = SlotRecord{1, 0, 0, 4, 0, 0, 0};
            r.Slots[1] = SlotRecord{1, 1, 0, 4, 0, 0, 0};
            for (uint32_t protocol : {Rtu, Ascii}) {
                ComponentRecord &device = AddDevice(r, protocol, protocol, 1, twoPairs);
                device.Timeout = 100;
                device.Repeat = 1;
            }
        },
        {{1, rtu.devicePath()}, {2, ascii.devicePath()}});
    ASSERT_FALSE(HasFatalFailure());

    int wrong = 0;
    bool read[2][4] = {}, alarmed[2][4] = {};
    const auto look = [&] {
        for (uint32_t device : {0u, 1u}) {
            for (uint32_t v = 0; v < 4; ++v) {
                const float value = CurrentValues[device][v].load();
                const quint16 own = values.value(static_cast<quint16>(twoPairs[v].reg));
                for (const quint16 held : values)
                    wrong += held != own && value == static_cast<float>(held);
                read[device][v] = read[device][v] || value == static_cast<float>(own);
                alarmed[device][v] = alarmed[device][v] || RaisedAlarmsOf(device, v).comm;
            }
        }
    };
    ClickStartStop();
    ASSERT_TRUE(WaitFor(
        [&] {
            look();
            // Until the communication alarm of every missing value is raised, its delay run out.
            return Statistics.Correct[0].load() >= 3 && Statistics.Timeouts[1].load() >= 6
                   && std::all_of(std::begin(alarmed[1]), std::end(alarmed[1]), [](bool a) { return a; });
        },
        60000));
    ClickStartStop();

    EXPECT_EQ(wrong, 0) << "the values of one request were stored as those of the other:\n"
                        << PageText(0).toStdString() << "\n" << PageText(1).toStdString();
    // The RTU device's first request is read through its retry.
    EXPECT_TRUE(read[0][0] && read[0][1]);
    // Nothing of the ASCII device is ever read: its values are missing, and so is each value that
    // was passed over while its address still owed replies, and the communication alarm is raised.
    // The alarm states are read through their lock: the timer thread judges them meanwhile.
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_FALSE(read[1][v]) << "value " << v;
        EXPECT_TRUE(alarmed[1][v]) << "value " << v;
    }
}

TEST_F(PollingPeer, AMuteEthernetDeviceDoesNotHoldBackASerialSlot)
{
    // Both serve unit 1 only.
    ModbusPeer rtu, tcp;
    RegisterMap registers;
    registers[1].holding = EveryTypeRegisters;
    ASSERT_NO_FATAL_FAILURE(StartPeer(rtu, ModbusPeer::Framing::Rtu, registers));
    ASSERT_NO_FATAL_FAILURE(StartPeer(tcp, ModbusPeer::Framing::Tcp, registers));
    StartWith(
        [&tcp](ProjectRecord &r) {
            r.PoolingTime = 1;
            r.Slots[0] = SlotRecord{1, 0, 0, 4, 0, 0, 0};
            r.ethslot1_active = 1;
            AddDevice(r, Rtu, 0, 1, EveryType);
            // Unit 9 gets no reply: its list takes 4 × 1.5 s.
            ComponentRecord &mute = AddTcpDevice(r, 9, tcp.port(), EveryType);
            mute.Timeout = 150;
            mute.Repeat = 3;
        },
        {{1, rtu.devicePath()}});
    ASSERT_FALSE(HasFatalFailure());

    constexpr uint32_t Cycles = 6;
    ClickStartStop();
    ASSERT_TRUE(WaitFor([] { return Statistics.Correct[0].load() >= Cycles; }, 60000));
    ClickStartStop();

    // The serial device was polled while the mute one waited out its timeouts, with one request
    // out at a time. A serial slave the machine holds up past its timeout only adds seconds, in
    // which the mute device sends more.
    ExpectEverySendEnded(0);
    EXPECT_EQ(Statistics.BadFrames[0].load(), 0u);
    const Counts mute = CountsOf(1);
    EXPECT_GE(mute.sent, 3u);
    EXPECT_EQ(mute.correct, 0u);
    const QStringList ethLines = PageText(EthSlot).split(QLatin1Char('\n'));
    EXPECT_GT(ethLines.count(QStringLiteral("Przepelnienie nadawania")), 0);
    // Each request on the slot was sent only after the one before had timed out.
    qsizetype open = 0;
    for (const QString &line : ethLines) {
        if (line.startsWith(QStringLiteral("TX ")))
            EXPECT_EQ(++open, 1);
        else if (line == QStringLiteral("Timeout"))
            --open;
    }
}

TEST_F(PollingPeer, ASlotThatCannotOpenIsReportedAndTheOthersRun)
{
    StartWith(
        [](ProjectRecord &r) {
            // Four data bits are more than the line can take.
            r.Slots[0] = SlotRecord{1, 0, 0, 0, 0, 0, 0};
            r.Slots[1] = SlotRecord{1, 1, 0, 4, 0, 0, 0};
            r.ethslot1_active = 1;
        },
        {{1, QStringLiteral("/dev/null")}, {2, QDir::current().filePath(QStringLiteral("no-such-port"))}});
    ASSERT_FALSE(HasFatalFailure());

    ClickStartStop();

    EXPECT_TRUE(FMain->TransmissionOn);
    EXPECT_TRUE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_EQ(ProgramErrorFlags.load() & 0x1F8u, ErrComSlot(0) | ErrComSlot(1));
    EXPECT_EQ(PageText(0), QStringLiteral("COM Slot 1: Błąd połączenia"));
    EXPECT_EQ(PageText(1), QStringLiteral("COM Slot 2: Błąd połączenia"));
    EXPECT_EQ(PageText(EthSlot), QStringLiteral("ETH Slot: Połączono poprawnie"));

    ClickStartStop();
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
    EXPECT_EQ(PageText(EthSlot), QStringLiteral("ETH Slot: Połączono poprawnie\nETH Slot: Rozłączono poprawnie"));
    // A second stop has nothing to close and writes nothing.
    FMain->DisconnectSlots();
    EXPECT_EQ(PageText(EthSlot), QStringLiteral("ETH Slot: Połączono poprawnie\nETH Slot: Rozłączono poprawnie"));
    EXPECT_EQ(PageText(0), QStringLiteral("COM Slot 1: Błąd połączenia"));
}

TEST_F(PollingPeer, AFailedDatabaseTestIsReportedAndTransmissionStarts)
{
    StartWith([](ProjectRecord &r) {
        r.ethslot1_active = 1;
        r.option_db_enable = 1;
        CopyStringToWideBuffer(r.option_db_adr, QStringLiteral("127.0.0.1"));
    });
    ASSERT_FALSE(HasFatalFailure());

    ClickStartStop();

    EXPECT_TRUE(FMain->TransmissionOn);
    EXPECT_EQ(ProgramErrorFlags.load() & ErrDbOpen, ErrDbOpen);
    EXPECT_EQ(FMain->Database->Host(), QStringLiteral("127.0.0.1"));
    ClickStartStop();
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

TEST_F(PollingPeer, NothingToConnectLeavesTransmissionStopped)
{
    StartWith([](ProjectRecord &) {});
    ASSERT_FALSE(HasFatalFailure());
    Statistics.Sent[0].store(5);

    ClickStartStop();

    EXPECT_FALSE(FMain->TransmissionOn);
    EXPECT_FALSE(FMain->Controls().StartStopTransmision->isChecked());
    EXPECT_TRUE(FMain->Controls().StatusBar->PanelText(0).endsWith(QStringLiteral("Transmisja: ZATRZYMANA")));
    ASSERT_TRUE(FMain->Transmission);
    EXPECT_FALSE(FMain->Transmission->TimerRunning());
    EXPECT_EQ(Statistics.Sent[0].load(), 0u);
    EXPECT_FALSE(FMain->Controls().SaveProjectButton->isHidden());
}

TEST_F(PollingPeer, TheTerminalShowsTheEnabledSlotsPages)
{
    StartWith([](ProjectRecord &r) {
        r.Slots[2].active = 1;
        r.ethslot1_active = 1;
    });
    ASSERT_FALSE(HasFatalFailure());
    const QTabWidget *pages = FTerminal->TerminalPage;
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(FTerminal->SlotPages[slot])), slot == 2 || slot == EthSlot)
            << "slot " << slot;
    }
    // Closed by its own frame, the window releases the button.
    FTerminal->close();
    EXPECT_FALSE(FMain->Controls().ShowTerminalButton->isChecked());
    FMain->Controls().ShowTerminalButton->click();
    EXPECT_TRUE(FTerminal->isVisible());
    FMain->Controls().ShowTerminalButton->click();
    EXPECT_FALSE(FTerminal->isVisible());
}

} // namespace
} // namespace zorva::test

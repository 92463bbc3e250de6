#include "CommFixture.h"

#include "comm/Polling.h"
#include "platform/Checksums.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zorva::test {
namespace {

constexpr uint32_t Rtu = 0, Ascii = 1, Tcp = 2;

class FakeServices : public PollingServices {
public:
    struct Sent {
        uint32_t slot;
        std::vector<uint8_t> frame;
        QDateTime at;
    };

    void AddTerminalLine(uint32_t slot, const QString &line) override
    {
        lines.emplace_back(slot, line);
        lineTimes.push_back(clock);
    }
    void SendSerial(uint32_t slot, const uint8_t *frame, uint32_t length) override
    {
        sent.push_back({slot, std::vector<uint8_t>(frame, frame + length), clock});
    }
    bool EthConnect(uint32_t, const uint8_t *frame, uint32_t length) override
    {
        sent.push_back({EthSlot, std::vector<uint8_t>(frame, frame + length), clock});
        // The pause and the connect hold the timer's call; the frame is written at their end.
        monotonic += connectTakes;
        ethWrites.push_back(monotonic);
        return ethConnects;
    }
    std::optional<uint32_t> EthReadReply(uint8_t *buffer, uint32_t capacity) override
    {
        ++ethReads;
        ethReadTimes.push_back(monotonic);
        if (!ethReply)
            return std::nullopt;
        if (emptyReads > 0) {
            --emptyReads;
            return 0;
        }
        const auto length = std::min<uint32_t>(static_cast<uint32_t>(ethReply->size()), capacity);
        std::memcpy(buffer, ethReply->data(), length);
        return length;
    }
    void EthDisconnect() override { ++ethDisconnects; }
    void ValuesChanged() override { ++valuesChanged; }
    void ValueGivenUp(uint32_t device, uint32_t value) override { givenUp.emplace_back(device, value); }
    void ProgressChanged(uint32_t position) override { progress.push_back(position); }
    void TestAlarm(uint32_t number) override { testAlarms.push_back(number); }
    void RecordDue(DateTimeValue time) override { records.push_back(SecondOf(time)); }
    void ExportDue(DateTimeValue time, bool packet, bool html) override
    {
        exports.push_back({SecondOf(time), packet, html});
    }
    void AlarmSecond() override { ++alarmSeconds; }
    void FifteenSeconds() override { ++fifteenSeconds; }
    QDateTime WallClock() override { return clock; }

    static int SecondOf(DateTimeValue time) { return FromDateTimeValue(time).time().second(); }

    struct Export {
        int second;
        bool packet;
        bool html;
        bool operator==(const Export &) const = default;
    };

    QDateTime clock;
    // The monotonic clock of a test that drives the timer's grid.
    TransmissionTimer::Clock::time_point monotonic{};
    TransmissionTimer::Clock::duration connectTakes{};
    std::vector<TransmissionTimer::Clock::time_point> ethWrites;
    std::vector<TransmissionTimer::Clock::time_point> ethReadTimes;
    bool ethConnects = true;
    std::optional<std::vector<uint8_t>> ethReply;
    int emptyReads = 0; // reads that find nothing before ethReply
    std::vector<std::pair<uint32_t, QString>> lines;
    std::vector<QDateTime> lineTimes; // when each line was written
    std::vector<Sent> sent;
    std::vector<std::pair<uint32_t, uint32_t>> givenUp;
    std::vector<uint32_t> progress;
    std::vector<uint32_t> testAlarms;
    std::vector<int> records;
    std::vector<Export> exports;
    int ethReads = 0;
    int ethDisconnects = 0;
    int valuesChanged = 0;
    int alarmSeconds = 0;
    int fifteenSeconds = 0;
};

QDateTime At(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second, ms));
}

class PollingSequenceTest : public CommTest {
protected:
    void SetUp() override
    {
        CommTest::SetUp();
        services = FakeServices{};
        services.clock = At(12, 0, 0);
    }

    void Connect(std::initializer_list<uint32_t> slots)
    {
        for (uint32_t slot : slots)
            SlotStates[slot].SlotConnected = true;
        BuildRequestQueues();
    }

    void Begin(const QDateTime &start)
    {
        services.clock = start;
        polling.Begin(start);
    }

    // Ticks of 10 ms, the clock going on with them.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            services.clock = services.clock.addMSecs(10);
            polling.TransZylTimerTimer(1);
        }
    }

    // One late tick: the clock has gone on by `ms` since the tick before.
    void LateTick(int ms)
    {
        services.clock = services.clock.addMSecs(ms);
        polling.TransZylTimerTimer(ms / 10);
    }

    void Receive(uint32_t slot, const std::vector<uint8_t> &bytes)
    {
        ComAfterReceive(slot, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    int LinesOf(const QString &text) const
    {
        return static_cast<int>(std::count_if(services.lines.begin(), services.lines.end(),
                                              [&text](const auto &line) { return line.second == text; }));
    }

    FakeServices services;
    PollingSequence polling{services};
};

TEST_F(PollingSequenceTest, SkippedSecondsStillGetTheirDuties)
{
    Project.PoolingTime = 1;
    Project.BufforTime = 1;
    Project.ftp_time = 1;
    Project.ftp_active = 1;
    Project.AlarmTest[2] = 12 * 3600 + 3; // test alarm 3 at 12:00:03
    Begin(At(12, 0, 0, 0));

    // The first step comes just after 12:00:01: the first cycle is due, so nothing is recorded yet.
    Ticks(101);
    EXPECT_TRUE(polling.FirstPollStarted());
    EXPECT_TRUE(services.records.empty());
    EXPECT_EQ(services.alarmSeconds, 1);

    // A tick 2.5 s late walks over 12:00:02 and 12:00:03.
    LateTick(2500);
    EXPECT_EQ(services.records, (std::vector<int>{2, 3}));
    EXPECT_EQ(services.exports, (std::vector<FakeServices::Export>{{2, true, false}, {3, true, false}}));
    EXPECT_EQ(services.testAlarms, std::vector<uint32_t>{3});
    EXPECT_EQ(services.alarmSeconds, 3);

    // Nothing is handled twice, however often the step comes within a second.
    Ticks(30);
    EXPECT_EQ(services.alarmSeconds, 3);
}

TEST_F(PollingSequenceTest, SecondsWalkedTogetherStartOneCycle)
{
    Project.PoolingTime = 1;
    ComponentRecord &device = AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    device.Timeout = 1000;
    Connect({0});
    Begin(At(12, 0, 0, 500));

    LateTick(3600);

    ASSERT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(LinesOf(QStringLiteral("Przepelnienie nadawania")), 0);
    // The next second finds the cycle still running.
    Ticks(100);
    EXPECT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(LinesOf(QStringLiteral("Przepelnienie nadawania")), 1);
    EXPECT_EQ(services.lines.back().first, 0u);
}

TEST_F(PollingSequenceTest, AClockSetBackOrFarAheadGetsOnlyTheCurrentSecond)
{
    Project.BufforTime = 1;
    Begin(At(12, 0, 0, 0));
    Ticks(101);
    const int before = services.alarmSeconds;

    services.clock = services.clock.addSecs(3600);
    Ticks(101);
    EXPECT_EQ(services.alarmSeconds, before + 1);

    services.clock = services.clock.addSecs(-7200);
    Ticks(101);
    EXPECT_EQ(services.alarmSeconds, before + 2);
}

TEST_F(PollingSequenceTest, CyclesFollowTheSecondsOfTheDayAndRecordingWaitsForTheFirst)
{
    Project.PoolingTime = 15;
    Project.BufforTime = 15;
    ComponentRecord &device = AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    device.Timeout = 10;
    Connect({0});
    Begin(At(12, 0, 7, 300));

    Ticks(2400); // to 12:00:31.3

    ASSERT_EQ(services.sent.size(), 2u);
    EXPECT_EQ(services.sent[0].at.time().second(), 15);
    EXPECT_EQ(services.sent[1].at.time().second(), 30);
    // A step comes shortly after its second has begun.
    EXPECT_LT(services.sent[0].at.time().msec(), 30);
    // 12:00:15 is the first cycle of the connection: only 12:00:30 is recorded.
    EXPECT_EQ(services.records, std::vector<int>{30});
    EXPECT_EQ(services.alarmSeconds, 24);
    EXPECT_EQ(services.fifteenSeconds, 1);
}

struct RetryCase {
    uint32_t repeat;
};

void PrintTo(const RetryCase &c, std::ostream *os)
{
    *os << "Repeat " << c.repeat;
}

class PollingRetries : public PollingSequenceTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(PollingRetries, TimeoutsRetryThenGiveUp)
{
    const uint32_t repeat = GetParam().repeat;
    Project.trans_time = 1;
    ComponentRecord &device = AddDevice(Rtu, 0, 1, {{0, 0, 0}, {0, 0, 1}});
    device.Repeat = repeat;
    Connect({0});
    CurrentValues[0][0].store(5.0f);
    CurrentValues[0][1].store(6.0f);

    polling.StartTransmissionSequence();
    // The timeout runs out on the 100th tick after the send.
    Ticks(99);
    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), 0);
    Ticks(1);
    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), 1);
    Ticks(100 * static_cast<int>(repeat));

    EXPECT_EQ(services.sent.size(), repeat + 1);
    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), static_cast<int>(repeat + 1));
    EXPECT_EQ(LinesOf(QStringLiteral("Czas transmisji (ramka): 1000ms")), static_cast<int>(repeat + 1));
    EXPECT_EQ(services.lines.back(),
              std::make_pair(0u, QStringLiteral("Czas transmisji (sekwencja): %1ms").arg(1000 * (repeat + 1))));
    EXPECT_EQ(Statistics.Sent[0].load(), repeat + 1);
    EXPECT_EQ(Statistics.Timeouts[0].load(), repeat + 1);
    EXPECT_EQ(CurrentValues[0][0].load(), NoValue);
    EXPECT_EQ(CurrentValues[0][1].load(), NoValue);
    EXPECT_EQ(services.givenUp, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(ValueDirty[0][0].load(), 0);
    // A retry does not move the progress.
    EXPECT_EQ(services.progress, (std::vector<uint32_t>{1, 0}));
    EXPECT_FALSE(SlotStates[0].SlotBusy);

    Ticks(500);
    EXPECT_EQ(services.sent.size(), repeat + 1);
}

INSTANTIATE_TEST_SUITE_P(Repeats, PollingRetries, ::testing::Values(RetryCase{0}, RetryCase{3}));

TEST_F(PollingSequenceTest, RepliesMoveTheCycleThroughTheConnectedSlots)
{
    // Two requests on COM Slot 1, none on COM Slot 2, one on the ETH Slot.
    AddDevice(Rtu, 0, 1, {{0, 0, 0}, {0, 0, 5}});
    AddDevice(Tcp, EthSlot, 7, {{0, 1, 2}});
    Connect({0, 1, EthSlot});

    polling.StartTransmissionSequence();
    ASSERT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(services.sent[0].frame, Hex("01 03 00 00 00 01 84 0A"));
    Receive(0, RtuFrame(Hex("01 03 02 00 0A")));
    Ticks(1);
    EXPECT_EQ(services.sent.size(), 1u); // the line is quiet for the whole gap first
    Ticks(1);
    ASSERT_EQ(services.sent.size(), 2u);
    Receive(0, RtuFrame(Hex("01 03 02 00 14")));
    Ticks(2);

    ASSERT_EQ(services.sent.size(), 3u);
    EXPECT_EQ(services.sent[2].slot, EthSlot);
    EXPECT_EQ(polling.CurrentSlot(), static_cast<uint32_t>(EthSlot));
    // Armed in the tick whose reply on slot 0 started it, the wait has counted once already.
    services.ethReply = TcpFrame(Hex("07 04 02 00 1E"));
    EXPECT_EQ(services.ethReads, 0);
    Ticks(1);
    EXPECT_EQ(services.ethReads, 1);

    EXPECT_EQ(CurrentValues[0][0].load(), 10.0f);
    EXPECT_EQ(CurrentValues[0][1].load(), 20.0f);
    EXPECT_EQ(CurrentValues[1][0].load(), 30.0f);
    EXPECT_EQ(services.progress, (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(polling.CurrentSlot(), 0u);
    for (const SlotState &state : SlotStates)
        EXPECT_FALSE(state.SlotBusy);
    EXPECT_EQ(services.valuesChanged, 3);
}

TEST_F(PollingSequenceTest, OnlyTheFirstSlotHoldsACycleBackAndABusySlotIsPassedOver)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
    Connect({0, EthSlot});
    services.ethConnects = false;

    polling.StartTransmissionSequence();
    Receive(0, RtuFrame(Hex("01 03 02 00 0A")));
    Ticks(2);
    ASSERT_TRUE(SlotStates[EthSlot].SlotBusy);
    ASSERT_EQ(services.sent.size(), 2u);

    // The Ethernet slot is still on its list: the next cycle polls COM Slot 1 all the same.
    polling.StartTransmissionSequence();
    ASSERT_EQ(services.sent.size(), 3u);
    EXPECT_EQ(services.sent[2].slot, 0u);
    // The first slot busy refuses the cycle after it.
    polling.StartTransmissionSequence();
    EXPECT_EQ(services.lines.back(), std::make_pair(0u, QStringLiteral("Przepelnienie nadawania")));
    EXPECT_EQ(services.sent.size(), 3u);

    // At its end the cycle reaches the Ethernet slot, whose request is still open: passed over.
    Receive(0, RtuFrame(Hex("01 03 02 00 0B")));
    Ticks(2);
    EXPECT_EQ(services.sent.size(), 3u);
    EXPECT_EQ(LinesOf(QStringLiteral("Przepelnienie nadawania")), 2);
    EXPECT_EQ(services.lines.back(), std::make_pair(static_cast<uint32_t>(EthSlot), QStringLiteral("Przepelnienie nadawania")));
    EXPECT_EQ(CurrentValues[0][0].load(), 11.0f);
    EXPECT_TRUE(SlotStates[EthSlot].SlotBusy);
    EXPECT_GT(SlotStates[EthSlot].ReplyTimeoutCountdown, 0);
}

// The timer's grid driven on the test's monotonic clock, with the calls taking no time but the
// Ethernet connects. After each call `afterCall` may deliver bytes.
class PollingOnGrid : public PollingSequenceTest {
protected:
    using Clock = TransmissionTimer::Clock;

    void RunOnGrid(std::chrono::milliseconds length, const std::function<void()> &afterCall = {})
    {
        const QDateTime wall = services.clock;
        const Clock::time_point base = services.monotonic;
        TransmissionTimer::Grid grid(base);
        for (;;) {
            services.monotonic = std::max(services.monotonic, grid.DueAt());
            if (services.monotonic - base > length)
                break;
            const TransmissionTimer::Tick call = grid.CallAt(services.monotonic);
            services.clock = wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(call.deadline - base).count());
            polling.Tick(call);
            if (afterCall)
                afterCall();
            grid.Planned(call, polling.NextWork(), services.monotonic);
        }
    }

    // Each frame sent on COM Slot 1 since the last look is answered at once with unit, function 3
    // and one register.
    void AnswerSerialAtOnce()
    {
        for (; answered < services.sent.size(); ++answered) {
            if (services.sent[answered].slot == 0)
                Receive(0, RtuFrame({services.sent[answered].frame[0], 0x03, 0x02, 0x00, 0x0A}));
        }
    }

    std::vector<QString> EthFrameTimes() const
    {
        std::vector<QString> times;
        for (const auto &[slot, line] : services.lines) {
            if (slot == EthSlot && line.startsWith(QStringLiteral("Czas transmisji (ramka): ")))
                times.push_back(line.mid(25));
        }
        return times;
    }

    size_t answered = 0;
};

enum class SendPath { SecondStep, AfterSerialSlot, OwnFrameStep, AfterTimeout };

struct ReplyWindowCase {
    const char *name;
    SendPath path;
    std::chrono::microseconds connectBeyond20ms;
    size_t request;                   // the Ethernet request measured, from 0
    std::chrono::milliseconds window; // from its write to its read
    std::vector<QString> frameTimes;  // the Ethernet slot's frame-time lines
};

void PrintTo(const ReplyWindowCase &c, std::ostream *os)
{
    *os << c.name << " +" << c.connectBeyond20ms.count() << "us";
}

class EthernetReplyWindow : public PollingOnGrid, public ::testing::WithParamInterface<ReplyWindowCase> {};

TEST_P(EthernetReplyWindow, TheReplyIsReadNoSoonerAfterItsWriteThanTheGapAllows)
{
    using namespace std::chrono_literals;
    const ReplyWindowCase &c = GetParam();
    Project.PoolingTime = 1;
    Project.trans_time = 1;
    services.ethReply = TcpFrame(Hex("07 03 02 00 1E"));
    services.connectTakes = 20ms + c.connectBeyond20ms;
    switch (c.path) {
    case SendPath::SecondStep:
        AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
        Connect({EthSlot});
        break;
    case SendPath::AfterSerialSlot:
        AddDevice(Rtu, 0, 1, {{0, 0, 0}});
        AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
        Connect({0, EthSlot});
        break;
    case SendPath::OwnFrameStep:
        // Two requests of one register each.
        AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}, {0, 0, 5}});
        Connect({EthSlot});
        break;
    case SendPath::AfterTimeout: {
        ComponentRecord &device = AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
        device.Timeout = 10;
        device.Repeat = 1;
        services.emptyReads = 1;
        Connect({EthSlot});
        break;
    }
    }
    Begin(At(12, 0, 0, 500));

    RunOnGrid(900ms, [this] { AnswerSerialAtOnce(); });

    ASSERT_GT(services.ethWrites.size(), c.request);
    ASSERT_GT(services.ethReadTimes.size(), c.request);
    EXPECT_EQ(services.ethReadTimes[c.request] - services.ethWrites[c.request], Clock::duration(c.window));
    // Counted in calls: the one that held the connect counts once.
    EXPECT_EQ(EthFrameTimes(), c.frameTimes);
    EXPECT_EQ(Statistics.Correct[c.path == SendPath::AfterSerialSlot ? 1 : 0].load(),
              c.path == SendPath::OwnFrameStep ? 2u : 1u);
}

std::vector<ReplyWindowCase> ReplyWindowCases()
{
    using namespace std::chrono_literals;
    std::vector<ReplyWindowCase> cases;
    for (const std::chrono::microseconds beyond : {0us, 5000us, 9900us}) {
        // Sent before the slot's own frame step of the same call, which counts the wait once.
        cases.push_back({"from the second step", SendPath::SecondStep, beyond, 0, 10ms, {"10ms"}});
        cases.push_back({"after a serial slot", SendPath::AfterSerialSlot, beyond, 0, 10ms, {"10ms"}});
        cases.push_back({"from its own frame step", SendPath::OwnFrameStep, beyond, 1, 20ms, {"10ms", "20ms"}});
        cases.push_back({"after a timeout", SendPath::AfterTimeout, beyond, 1, 20ms, {"10ms", "90ms", "20ms"}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SendPaths, EthernetReplyWindow, ::testing::ValuesIn(ReplyWindowCases()),
                         [](const ::testing::TestParamInfo<ReplyWindowCase> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_plus_" + std::to_string(info.param.connectBeyond20ms.count()) + "us";
                         });

// A slave on COM Slot 1 behind every unit of the project, on the test clock. Each device has two
// requests of one shape (two WORDs at its first register and two at 50 past it); register r of
// every unit holds 100 + r, so a value is right, missing, or the value of another register.
// Timeout 20 ticks, so the line state's bound is 1 s after a unit's last send; PoolingTime 1.
enum class Reading {
    EveryCycle, // all its values read in every cycle
    Sometimes,  // some of its values read in some cycle
    Never,      // none of its values ever read
};

struct Station {
    uint32_t unit;
    uint32_t firstRegister;
    int lateMs; // from the send to the reply; -1: mute
    Reading reading;
    qint64 answersFromMs = 0; // mute before then: sends made earlier get no reply
};

struct LineCase {
    std::string name;
    uint32_t protocol;
    uint32_t repeat;
    std::vector<Station> stations; // in the project's order
    int glitchEvery = 0;           // every nth reply comes with a broken checksum
    bool noise = false;            // a stray 0x00 after 150, 300, 450 ms in turn
    // Nothing is late: every cycle asks each device at the same moment of it, and a mute device's
    // every request is sent 1 + Repeat times.
    bool cycleTiming = false;
    // The late replies meet the neighbour's so often that the device is at times not heard at all
    // and is then asked as a mute one.
    bool repliesCollide = false;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class SerialLineCases : public PollingSequenceTest, public ::testing::WithParamInterface<LineCase> {
public:
    static constexpr int TimeoutMs = 200;

protected:
    static constexpr qint64 RunMs = 30000;

    uint32_t Register(size_t station, uint32_t value) const
    {
        return GetParam().stations[station].firstRegister + (value < 2 ? value : 48 + value);
    }

    // Unit, function, start and quantity of a request frame.
    std::array<uint8_t, 6> RequestPdu(const std::vector<uint8_t> &frame) const
    {
        std::array<uint8_t, 6> pdu{};
        for (size_t i = 0; i < pdu.size(); ++i)
            pdu[i] = GetParam().protocol == Ascii ? static_cast<uint8_t>(HexPairToByte(static_cast<char>(frame[1 + 2 * i]),
                                                                                     static_cast<char>(frame[2 + 2 * i])))
                                                  : frame[i];
        return pdu;
    }

    // The station a request frame is for, by its unit and start register.
    std::optional<size_t> StationOf(const std::vector<uint8_t> &frame) const
    {
        const std::array<uint8_t, 6> pdu = RequestPdu(frame);
        const uint32_t start = pdu[2] * 256u + pdu[3];
        for (size_t s = 0; s < GetParam().stations.size(); ++s) {
            const Station &station = GetParam().stations[s];
            if (station.unit == pdu[0] && (start == station.firstRegister || start == station.firstRegister + 50))
                return s;
        }
        return std::nullopt;
    }

    std::vector<uint8_t> Reply(const std::vector<uint8_t> &request, bool broken) const
    {
        const std::array<uint8_t, 6> pdu = RequestPdu(request);
        const uint32_t start = pdu[2] * 256u + pdu[3];
        const std::vector<uint8_t> unitPdu = {pdu[0], 0x03, 0x04, 0x00, static_cast<uint8_t>(100 + start), 0x00,
                                              static_cast<uint8_t>(101 + start)};
        std::vector<uint8_t> frame = GetParam().protocol == Ascii ? AsciiFrame(unitPdu) : RtuFrame(unitPdu);
        if (broken)
            frame[frame.size() - 3] ^= 0x01;
        return frame;
    }
};

TEST_P(SerialLineCases, NoWrongValueNoStoppedListNoStaleValue)
{
    const LineCase &c = GetParam();
    Project.PoolingTime = 1;
    for (const Station &station : c.stations) {
        ComponentRecord &device =
            AddDevice(c.protocol, 0, station.unit,
                      {{0, 0, station.firstRegister}, {0, 0, station.firstRegister + 1},
                       {0, 0, station.firstRegister + 50}, {0, 0, station.firstRegister + 51}});
        device.Timeout = TimeoutMs / 10;
        device.Repeat = c.repeat;
    }
    Connect({0});
    SlotStates[0].FrameGap = 3;
    Begin(At(12, 0, 0, 500));

    const size_t count = c.stations.size();
    struct Arrival {
        qint64 at; // ms after the start
        std::vector<uint8_t> bytes;
        uint32_t unit;
    };
    std::vector<Arrival> arrivals;
    // Requests sent to an address whose reply to an earlier request is still on its way.
    int sentIntoLateReply = 0;
    size_t seen = 0, progressSeen = 0;
    int replies = 0, noiseStep = 0;
    qint64 nextNoise = 150;
    std::vector<std::array<bool, 4>> readInCycle(count);
    std::vector<int> readings(count), wrong(count), staleAtCycleEnd(count), cyclesMissed(count);
    std::vector<qint64> cycleEnds = {1000}; // ms after the start; the first cycle starts at 500
    for (qint64 ms = 10; ms <= RunMs; ms += 10) {
        for (auto it = arrivals.begin(); it != arrivals.end();) {
            if (it->at <= ms) {
                Receive(0, it->bytes);
                it = arrivals.erase(it);
            } else {
                ++it;
            }
        }
        if (c.noise && ms >= nextNoise) {
            Receive(0, {0x00});
            nextNoise += 150 * (1 + noiseStep++ % 3);
        }
        Ticks(1);
        for (; seen < services.sent.size(); ++seen) {
            const std::vector<uint8_t> &frame = services.sent[seen].frame;
            const std::optional<size_t> s = StationOf(frame);
            ASSERT_TRUE(s.has_value());
            const uint32_t unit = c.stations[*s].unit;
            const bool retry = seen > 0 && services.sent[seen - 1].frame == frame;
            sentIntoLateReply += !retry && std::any_of(arrivals.begin(), arrivals.end(), [&](const Arrival &a) {
                return a.unit == unit && a.at > ms;
            });
            if (c.stations[*s].lateMs < 0 || ms < c.stations[*s].answersFromMs)
                continue;
            ++replies;
            const bool broken = c.glitchEvery > 0 && replies % c.glitchEvery == 0;
            arrivals.push_back({ms + std::max(c.stations[*s].lateMs, 20), Reply(frame, broken), unit});
        }
        for (size_t s = 0; s < count; ++s) {
            for (uint32_t v = 0; v < 4; ++v) {
                const float value = CurrentValues[s][v].load();
                wrong[s] += value != 0.0f && value != NoValue && value != static_cast<float>(100 + Register(s, v));
                if (ValueDirty[s][v].exchange(0) != 0) {
                    readInCycle[s][v] = true;
                    ++readings[s];
                }
            }
        }
        // The end of a cycle: what was not read in it is missing.
        for (; progressSeen < services.progress.size(); ++progressSeen) {
            if (services.progress[progressSeen] != 0)
                continue;
            cycleEnds.push_back(ms);
            for (size_t s = 0; s < count; ++s) {
                bool all = true;
                for (uint32_t v = 0; v < 4; ++v) {
                    all = all && readInCycle[s][v];
                    staleAtCycleEnd[s] += !readInCycle[s][v] && CurrentValues[s][v].load() != NoValue;
                }
                cyclesMissed[s] += !all;
                readInCycle[s] = {};
            }
        }
    }

    // No list ever stops. A device not heard (from the start, or when its late replies are lost
    // in collisions) is asked as a mute one, whose retries can make a cycle longer than the period:
    // the next cycle is then refused, but one ends within every three periods.
    cycleEnds.push_back(RunMs);
    for (size_t i = 1; i < cycleEnds.size(); ++i)
        EXPECT_LE(cycleEnds[i] - cycleEnds[i - 1], 3000) << "no cycle ended after " << cycleEnds[i - 1] << " ms";
    // Once a late device has been heard, no request goes to it while a reply of its is on its way.
    // Before that (the first cycle) it is asked as a mute one.
    if (!c.repliesCollide) {
        EXPECT_LE(sentIntoLateReply, 1);
    }
    if (c.cycleTiming) {
        EXPECT_EQ(LinesOf(QStringLiteral("Przepelnienie nadawania")), 0);
    }
    for (size_t s = 0; s < count; ++s) {
        SCOPED_TRACE("station " + std::to_string(s));
        EXPECT_EQ(wrong[s], 0) << "a value of another register was stored";
        EXPECT_EQ(staleAtCycleEnd[s], 0) << "a value not read in its cycle was left as current";
        switch (c.stations[s].reading) {
        case Reading::EveryCycle:
            EXPECT_EQ(cyclesMissed[s], 0);
            break;
        case Reading::Sometimes:
            EXPECT_GT(readings[s], 0);
            break;
        case Reading::Never:
            EXPECT_EQ(readings[s], 0);
            break;
        }
        // Each whole cycle (from second to second of the clock, the first at 500 ms) asks each
        // device at the same moment, a mute one once per request and retry.
        qint64 firstOffset = -1;
        for (qint64 cycle = 1500; c.cycleTiming && cycle + 1000 <= RunMs; cycle += 1000) {
            std::vector<qint64> sends;
            for (const FakeServices::Sent &sent : services.sent) {
                const qint64 at = At(12, 0, 0, 500).msecsTo(sent.at);
                if (at >= cycle && at < cycle + 1000 && StationOf(sent.frame) == s)
                    sends.push_back(at - cycle);
            }
            SCOPED_TRACE("cycle at " + std::to_string(cycle) + " ms");
            ASSERT_FALSE(sends.empty());
            EXPECT_EQ(sends.size(), c.stations[s].lateMs < 0 ? 2 * (1 + c.repeat) : 2u);
            if (firstOffset < 0)
                firstOffset = sends.front();
            EXPECT_EQ(sends.front(), firstOffset);
        }
        // Every device is asked in every 5 s.
        for (qint64 window = 0; window + 5000 <= RunMs; window += 5000) {
            const bool asked = std::any_of(services.sent.begin(), services.sent.end(), [&](const FakeServices::Sent &sent) {
                const qint64 at = At(12, 0, 0, 500).msecsTo(sent.at);
                return at >= window && at < window + 5000 && StationOf(sent.frame) == s;
            });
            EXPECT_TRUE(asked) << "not asked between " << window << " and " << window + 5000 << " ms";
        }
    }
}

std::vector<LineCase> SerialLineCaseList()
{
    using R = Reading;
    std::vector<LineCase> cases;
    for (const uint32_t protocol : {Rtu, Ascii}) {
        const std::string framing = protocol == Rtu ? "rtu" : "ascii";
        for (const uint32_t repeat : {1u, 2u}) {
            // Late by 1.3, 1.5, 3 and 4 Timeouts, before a good device on the same line.
            for (const int late : {260, 300, 600, 800}) {
                // While a retry is open the first send's reply still meets the request.
                const R reading = late < static_cast<int>(repeat + 1) * SerialLineCases::TimeoutMs - 20 ? R::Sometimes : R::Never;
                cases.push_back({framing + "_late_" + std::to_string(late) + "ms_repeat_" + std::to_string(repeat),
                                 protocol, repeat, {{1, 0, late, reading}, {2, 2, 0, R::EveryCycle}}, 0, false, false,
                                 late == 600 && repeat == 2});
            }
        }
        cases.push_back({framing + "_mute_before_good", protocol, 1, {{1, 0, -1, R::Never}, {2, 2, 0, R::EveryCycle}},
                         0, false, true});
        // A mute device that comes back, at once or late: its first replies meet its earlier
        // sends and are dropped, none is taken for a later request.
        for (const int late : {0, 260})
            cases.push_back({framing + "_mute_then_answering_" + std::to_string(late) + "ms_late", protocol, 1,
                             {{1, 0, late, R::Sometimes, 10000}, {2, 2, 0, R::EveryCycle}}});
        // A broken reply is the device's answer: its retry is taken and nothing is held.
        cases.push_back({framing + "_glitch_every_12th_reply", protocol, 1,
                         {{1, 0, 0, R::EveryCycle}, {2, 2, 0, R::EveryCycle}}, 12});
        cases.push_back({framing + "_healthy", protocol, 1, {{1, 0, 0, R::EveryCycle}, {2, 2, 0, R::EveryCycle}}, 0,
                         false, true});
        cases.push_back({framing + "_noise", protocol, 1, {{1, 0, 0, R::Sometimes}, {2, 2, 0, R::Sometimes}}, 0, true});
        // One address, two devices: the late one is held by what the address owes.
        cases.push_back({framing + "_shared_address_one_late", protocol, 1,
                         {{1, 4, 0, R::EveryCycle}, {1, 0, 300, R::Sometimes}}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SerialLineCases, ::testing::ValuesIn(SerialLineCaseList()),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// Unit 1 never answers in time; unit 2 answers at once. Each late reply of unit 1 is dropped,
// whether another request is open or none, and it answers one of unit 1's sends: unit 1 is sent
// to again in the next cycle instead of being held to its bound.
TEST_F(PollingSequenceTest, AFrameThatAnswersNoOpenRequestIsDroppedAndSettlesItsAddress)
{
    Project.PoolingTime = 1;
    AddDevice(Rtu, 0, 1, {{0, 0, 0}}).Timeout = 30;
    AddDevice(Rtu, 0, 2, {{0, 0, 0}}).Timeout = 30;
    Connect({0});
    SlotStates[0].FrameGap = 3;
    Begin(At(12, 0, 0, 990));
    const auto sendsTo = [this](uint8_t unit) {
        return std::count_if(services.sent.begin(), services.sent.end(),
                             [unit](const FakeServices::Sent &sent) { return sent.frame[0] == unit; });
    };

    // Cycle 1: unit 1 is given up, unit 2 is asked; unit 1's reply comes while unit 2's is open.
    Ticks(2);
    ASSERT_EQ(sendsTo(1), 1);
    Ticks(30);
    ASSERT_EQ(sendsTo(2), 1);
    Receive(0, RtuFrame(Hex("01 03 02 00 0A")));
    Ticks(5);
    EXPECT_EQ(Statistics.Received[1].load(), 0u);
    Receive(0, RtuFrame(Hex("02 03 02 00 14")));
    Ticks(5);
    EXPECT_EQ(CurrentValues[1][0].load(), 20.0f);

    // Cycle 2: unit 1 is asked again and given up; its reply comes after the list has ended.
    Ticks(60);
    ASSERT_EQ(sendsTo(1), 2);
    Ticks(30);
    Receive(0, RtuFrame(Hex("02 03 02 00 14")));
    Ticks(5);
    ASSERT_FALSE(SlotStates[0].SlotBusy);
    Receive(0, RtuFrame(Hex("01 03 02 00 0A")));
    Ticks(5);

    // Cycle 3: unit 1 owes nothing and is asked.
    Ticks(60);
    EXPECT_EQ(sendsTo(1), 3);
    EXPECT_EQ(CurrentValues[0][0].load(), NoValue);
    EXPECT_EQ(Statistics.Received[0].load(), 0u);
    EXPECT_EQ(Statistics.BadFrames[0].load() + Statistics.BadFrames[1].load(), 0u);
    EXPECT_EQ(LinesOf(QStringLiteral("Błąd CRC")), 0);
}

TEST_F(PollingSequenceTest, ANewConnectionOwesNothingOfTheLast)
{
    Project.PoolingTime = 1;
    AddDevice(Rtu, 0, 1, {{0, 0, 0}}).Timeout = 30;
    Connect({0});
    Begin(At(12, 0, 0, 990));
    Ticks(2 + 30); // sent and given up: unit 1 owes a reply
    ASSERT_EQ(services.sent.size(), 1u);

    Begin(services.clock);
    Ticks(100);
    EXPECT_EQ(services.sent.size(), 2u);
}

TEST_F(PollingSequenceTest, BytesFromBeforeTheSendDoNotJoinTheReply)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}});
    Connect({0});
    Receive(0, Hex("55 AA"));

    polling.StartTransmissionSequence();
    Receive(0, RtuFrame(Hex("01 03 02 00 0A")));
    Ticks(2);

    EXPECT_EQ(Statistics.Correct[0].load(), 1u);
    EXPECT_EQ(Statistics.BadFrames[0].load(), 0u);
    EXPECT_EQ(CurrentValues[0][0].load(), 10.0f);
}

TEST_F(PollingSequenceTest, AFailedEthernetReadEndsTheTick)
{
    AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
    Connect({EthSlot});

    polling.StartTransmissionSequence();
    Ticks(2);

    EXPECT_EQ(services.ethReads, 1);
    EXPECT_EQ(Statistics.Received[0].load(), 0u);
    // The failing tick skipped the slot's reply-timeout step.
    EXPECT_EQ(SlotStates[EthSlot].ReplyTimeoutCountdown, 99);
    Ticks(99);
    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), 1);
    EXPECT_EQ(services.ethDisconnects, 1);
}

TEST_F(PollingSequenceTest, AFailedEthernetConnectWaitsForTheTimeout)
{
    AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}});
    Connect({EthSlot});
    services.ethConnects = false;

    polling.StartTransmissionSequence();
    Ticks(100);

    EXPECT_EQ(services.ethReads, 0);
    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), 1);
    EXPECT_EQ(CurrentValues[0][0].load(), NoValue);
}

TEST_F(PollingSequenceTest, AReplyTimeoutOfZeroStillEndsTheRequest)
{
    AddDevice(Rtu, 0, 1, {{0, 0, 0}}).Timeout = 0;
    Connect({0});

    polling.StartTransmissionSequence();
    Ticks(1);

    EXPECT_EQ(LinesOf(QStringLiteral("Timeout")), 1);
    EXPECT_FALSE(SlotStates[0].SlotBusy);
}

// A slave on COM Slot 1 behind units 1 to 3 (unit 2 never answers: it is retried, then given up)
// and one on the ETH Slot, polled every second for a few seconds: once with a call at every tick,
// once by a timer that sleeps through the idle ticks and is woken by the received bytes. Both
// must send every frame at the same moment and write the same lines.
class SleepingTimerEquivalence : public PollingSequenceTest {
protected:
    using Clock = TransmissionTimer::Clock;
    static constexpr int RunMs = 4000;

    struct Trace {
        std::vector<std::pair<uint32_t, std::string>> lines;
        std::vector<std::pair<uint32_t, qint64>> sends; // slot, ms after the start
        std::vector<uint32_t> progress;
        std::vector<std::pair<uint32_t, uint32_t>> givenUp;
        int alarmSeconds = 0;
        int calls = 0;
    };

    void Prepare()
    {
        PollingSequenceTest::SetUp();
        arrivals.clear();
        seen = 0;
        delivered = 0;
        calls = 0;
        Project.PoolingTime = 1;
        Project.trans_time = 1;
        for (uint32_t unit = 1; unit <= 3; ++unit) {
            ComponentRecord &device = AddDevice(Rtu, 0, unit, {{0, 0, 0}});
            device.Timeout = 7;
            device.Repeat = 1;
        }
        AddDevice(Tcp, EthSlot, 7, {{0, 0, 0}}).Timeout = 9;
        services.ethReply = TcpFrame(Hex("07 03 02 00 1E"));
        SlotStates[0].FrameGap = 3;
        SlotStates[EthSlot].FrameGap = 4;
        Connect({0, EthSlot});
        Begin(start);
    }

    // The slave's answer to each frame sent since the last look: in two pieces, 3 and 14 ms on.
    void Answer()
    {
        for (; seen < services.sent.size(); ++seen) {
            const FakeServices::Sent &sent = services.sent[seen];
            if (sent.slot != 0 || sent.frame[0] == 2)
                continue;
            const qint64 at = start.msecsTo(sent.at);
            const std::vector<uint8_t> reply = RtuFrame({sent.frame[0], 0x03, 0x02, 0x00, sent.frame[0]});
            arrivals.emplace_back(at + 3, std::vector<uint8_t>(reply.begin(), reply.begin() + 3));
            arrivals.emplace_back(at + 14, std::vector<uint8_t>(reply.begin() + 3, reply.end()));
        }
    }

    Trace Finish()
    {
        Trace trace{{}, {}, services.progress, services.givenUp, services.alarmSeconds, calls};
        for (const auto &[slot, line] : services.lines)
            trace.lines.emplace_back(slot, line.toStdString());
        for (const FakeServices::Sent &sent : services.sent)
            trace.sends.emplace_back(sent.slot, start.msecsTo(sent.at));
        return trace;
    }

    Trace EveryTick()
    {
        Prepare();
        for (qint64 ms = 10; ms <= RunMs; ms += 10) {
            for (; delivered < arrivals.size() && arrivals[delivered].first <= ms; ++delivered)
                Receive(0, arrivals[delivered].second);
            services.clock = start.addMSecs(ms);
            polling.TransZylTimerTimer(1);
            ++calls;
            Answer();
        }
        return Finish();
    }

    Trace Sleeping()
    {
        Prepare();
        const Clock::time_point base{};
        TransmissionTimer::Grid grid(base);
        for (;;) {
            qint64 now = (grid.DueAt() - base) / std::chrono::milliseconds(1);
            if (delivered < arrivals.size() && arrivals[delivered].first <= now) {
                now = arrivals[delivered].first;
                Receive(0, arrivals[delivered++].second);
            }
            if (now > RunMs)
                break;
            const TransmissionTimer::Tick call = grid.CallAt(base + std::chrono::milliseconds(now));
            services.clock = start.addMSecs((call.deadline - base) / std::chrono::milliseconds(1));
            const TransmissionTimer::Next next = polling.Tick(call);
            ++calls;
            grid.Planned(call, next, base + std::chrono::milliseconds(now));
            Answer();
        }
        return Finish();
    }

    const QDateTime start = At(12, 0, 0, 500);
    // The slave's replies to come (ms after the start, bytes), and how far they have been taken.
    std::vector<std::pair<qint64, std::vector<uint8_t>>> arrivals;
    size_t seen = 0;      // frames sent that the slave has looked at
    size_t delivered = 0; // arrivals received
    int calls = 0;
};

TEST_F(SleepingTimerEquivalence, EveryFrameLeavesAtTheSameTickAndEveryLineIsTheSame)
{
    const Trace ticking = EveryTick();
    const Trace sleeping = Sleeping();

    ASSERT_GE(ticking.sends.size(), 20u);
    EXPECT_EQ(sleeping.sends, ticking.sends);
    EXPECT_EQ(sleeping.lines, ticking.lines);
    EXPECT_EQ(sleeping.progress, ticking.progress);
    EXPECT_EQ(sleeping.givenUp, ticking.givenUp);
    EXPECT_EQ(sleeping.alarmSeconds, ticking.alarmSeconds);
    EXPECT_GT(LinesOf(QStringLiteral("Timeout")), 0);
    EXPECT_LT(sleeping.calls * 2, ticking.calls) << "the idle ticks are slept through";
}

TEST_F(PollingSequenceTest, WithNothingToPollTheTimerWakesOncePerSecond)
{
    Connect({0, EthSlot});
    Begin(At(12, 0, 0, 500));

    TransmissionTimer::Next next = polling.NextWork();
    EXPECT_EQ(next.periods, 51);
    polling.SkipIdleTicks(next.periods - 1, next.periods - 1);
    services.clock = At(12, 0, 1, 10);
    polling.TransZylTimerTimer(1);
    EXPECT_EQ(services.alarmSeconds, 1);
    next = polling.NextWork();
    EXPECT_EQ(next.periods, 100);
    EXPECT_GE(next.ticks, next.periods);
}

TEST_F(PollingSequenceTest, NoConnectedSlotPollsNothing)
{
    AddDevice(Rtu, 1, 1, {{0, 0, 0}});
    Connect({0});

    polling.StartTransmissionSequence();

    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(services.progress, std::vector<uint32_t>{0});
    EXPECT_FALSE(SlotStates[0].SlotBusy);
}

} // namespace
} // namespace zorva::test

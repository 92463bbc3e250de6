// Parse and decode of one reply carrying nine values, per framing: the work of the transmission
// timer's tick on which a reply ends. Plain timing main; run a Release build by hand.

#include "platform/Checksums.h"
#include "comm/ModbusFraming.h"
#include "comm/Transmision.h"
#include "comm/ValuePipeline.h"
#include "platform/DateTimeValue.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using namespace zorva;

// Stands in for the running program while replies are parsed: the terminal, send and value-change
// callbacks do nothing, so their cost stays out of the figures.
class BenchHooks : public PollingHooks {
public:
    void AddTerminalLine(uint32_t, const QString &) override {}
    void SendFrame(uint32_t, uint32_t, const uint8_t *, uint32_t) override {}
    void ValuesChanged() override {}
    // Only counts. It leaves the slot on the same request, so one reply can be parsed round after
    // round, and main compares the count with Rounds.
    void NextRequest(uint32_t) override { ++answered; }
    // The real clock, as the polling sequence reads it for every reply.
    DateTimeValue Now() override { return NowDateTimeValue(); }
    long answered = 0;
};

constexpr long Rounds = 2000000;

// Nine REAL values from input register 300 of unit 17, two with scaling and correction.
void SetUpDevice(uint32_t protocol)
{
    Project.DeviceCount = 1;
    ComponentRecord &device = Project.Components[0];
    device.Protocol = protocol;
    device.Slot = protocol == 2 ? EthSlot : 0;
    device.Address = 17;
    device.Count = 9;
    device.Register = 1;
    for (uint32_t v = 0; v < 9; ++v) {
        device.ModbusType[v] = 4;
        device.ModbusFunction[v] = 1;
        // Each REAL takes two registers, so the values sit at 300, 302 and on to 316 without a
        // gap: 18 registers, the 36 data bytes that Reply builds.
        device.ModbusRegister[v] = 300 + 2 * v;
    }
    device.Scale[0] = 1;
    device.InMin[0] = 4.0f;
    device.InMax[0] = 20.0f;
    device.OutMax[0] = 100.0f;
    device.CorectType[1] = 3;
    device.CorectCoeff[1] = 1.5f;
    // The queues come from Project, so the device must be filled in first. The slot is then marked
    // busy on request 0, as if that request had just been sent.
    BuildRequestQueues();
    SlotState &state = SlotStates[device.Slot];
    state.SlotBusy = true;
    state.RequestIndex = 0;
}

std::vector<uint8_t> Reply(uint32_t protocol)
{
    // Unit 17, function 4 and a byte count of 36, nine values of four bytes. Unit and count must
    // agree with SetUpDevice.
    std::vector<uint8_t> pdu = {17, 4, 36};
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(12.5f + static_cast<float>(k));
        // High byte first: 12.5 is 0x41480000 and goes out as 41 48 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            pdu.push_back(static_cast<uint8_t>(bits >> shift));
    }
    // Twice the PDU length leaves room for ASCII framing, which writes each byte as two hex
    // characters.
    uint8_t frame[MaxUnitPduLength * 2 + 8];
    const uint32_t length = FramingFor(protocol)->Wrap(pdu.data(), static_cast<uint32_t>(pdu.size()), frame);
    return std::vector<uint8_t>(frame, frame + length);
}

template <typename Work>
double NanosecondsPerRound(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < Rounds; ++i)
        work();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / Rounds;
}

} // namespace

// The machine's load beside each figure.
std::string LoadAverage()
{
    // Where the file cannot be opened or read, the load is printed as an empty string.
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    char text[64] = {};
    if (file) {
        if (!std::fgets(text, sizeof text, file))
            text[0] = 0;
        std::fclose(file);
    }
    std::string load(text);
    while (!load.empty() && load.back() == '\n')
        load.pop_back();
    return load;
}

int main()
{
    unsetenv("TZ");
    tzset();
    const char *names[] = {"RTU", "ASCII", "TCP"};
    std::printf("load %s\n", LoadAverage().c_str());
    for (int zoneLoaded = 0; zoneLoaded < 2; ++zoneLoaded) {
    if (zoneLoaded) {
        // Called only in the second pass, so the first is measured before the zone is kept loaded.
        KeepLocalTimeZoneLoaded();
        std::printf("with the time zone kept loaded (as the program runs):\n");
    } else {
        std::printf("with TZ unset (the zone file looked at on every reply):\n");
    }
    for (uint32_t protocol = 0; protocol < 3; ++protocol) {
        SetUpDevice(protocol);
        const std::vector<uint8_t> reply = Reply(protocol);
        const uint32_t slot = Project.Components[0].Slot;
        BenchHooks hooks;
        const double parse = NanosecondsPerRound([&] {
            ParseReply(reply.data(), static_cast<uint16_t>(reply.size()), slot, hooks);
        });
        // The last value is 12.5 + 8 = 20.5, with no scaling or correction set for it, and a float
        // holds it exactly, so plain comparison works.
        if (hooks.answered != Rounds || CurrentValues[0][8].load() != 20.5f) {
            std::fprintf(stderr, "%s: the reply was not accepted\n", names[protocol]);
            return 1;
        }
        std::printf("ParseReply, 9 REAL values, %-5s %3zu bytes: %7.1f ns\n", names[protocol], reply.size(), parse);
    }
    }

    const ComponentRecord &device = Project.Components[0];
    // In an RTU frame the data start after unit, function and byte count, hence the offset of 3
    // below: value 1 is read from byte 7.
    const std::vector<uint8_t> reply = Reply(0);
    // Volatile, so the compiler has to store each sum and cannot drop the decoding as unused.
    volatile float sink = 0;
    const double decode = NanosecondsPerRound([&] {
        float sum = 0;
        for (uint32_t v = 0; v < 9; ++v)
            sum += ApplyValuePipeline(device, v, DecodeReading(device, v, reply.data() + 3 + 4 * v));
        sink = sum;
    });
    std::printf("DecodeReading + ApplyValuePipeline, 9 values:   %7.1f ns\n", decode);
    return sink == 0 ? 1 : 0;
}

// libFuzzer target for the reply parser over the three framings. The first bytes of an input
// choose the framing (byte 0), unit (1), value count and orders (2), value pipeline (3), open
// request (4) and per value its type, function, register break and decimals (5..13); the rest is
// the received frame. With the seal bit set the rest is taken as unit and
// protocol data and framed with a correct checksum (and, with the header bit, the expected unit,
// function and byte count), so that the value path is reached as often as the rejection path.
// Besides memory errors it traps on a stored value that is neither finite nor NoValue, on a
// rejection without its reason (or a reason without a rejection), and on a parser that answers
// the request where the check rejects the frame or the other way round.

#include "comm/ModbusFraming.h"
#include "comm/Transmision.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace zorva;

class NullHooks : public PollingHooks {
public:
    void AddTerminalLine(uint32_t, const QString &) override {}
    void SendFrame(uint32_t, uint32_t, const uint8_t *, uint32_t) override {}
    void ValuesChanged() override {}
    void NextRequest(uint32_t) override { ++answered; }
    DateTimeValue Now() override { return 45000.0; }
    int answered = 0;
};

constexpr size_t SetupLength = 5 + MaxValues;
constexpr uint8_t SealBit = 0x80;
constexpr uint8_t HeaderBit = 0x40;

void SetUpDevice(const uint8_t *setup)
{
    Project.DeviceCount = 1;
    ComponentRecord &device = Project.Components[0];
    device.Protocol = setup[0] % 3;
    device.Slot = device.Protocol == ToField(ModbusProtocol::Tcp) ? EthSlot : 0;
    device.Address = setup[1];
    device.Count = 1 + setup[2] % MaxValues;
    device.Byte = setup[2] >> 4 & 1;
    device.Register = setup[2] >> 5 & 1;
    const uint8_t pipeline = setup[3];
    uint32_t reg = 100;
    for (uint32_t v = 0; v < MaxValues; ++v) {
        const uint8_t spec = setup[5 + v];
        device.ModbusType[v] = spec & 7;          // 5..7: no such type
        device.ModbusFunction[v] = spec >> 3 & 1;
        device.ModbusRegister[v] = reg;
        reg += (spec >> 4 & 1) ? 7 : RegisterCountOf(device.ModbusType[v]);
        device.Dot[v] = spec >> 5;                // 6 and 7 lie beyond the table
        device.LimitEn[v] = pipeline & 1;
        device.LimitLoValue[v] = -1000.0f;
        device.LimitHiValue[v] = 1000.0f;
        device.Scale[v] = pipeline & 2;
        device.InMin[v] = 4.0f;
        device.InMax[v] = (pipeline & 4) ? 4.0f : 20.0f;
        device.OutMin[v] = 0.0f;
        device.OutMax[v] = 100.0f;
        device.CorectType[v] = pipeline >> 3 & 7;
        device.CorectCoeff[v] = (pipeline & 0x40) ? 0.0f : 0.5f;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SetupLength)
        return 0;
    SetUpDevice(data);
    BuildRequestQueues();
    const ComponentRecord &device = Project.Components[0];
    const uint32_t slot = device.Slot;
    SlotState &state = SlotStates[slot];
    state.SlotBusy = true;
    state.RequestIndex = data[4] % RequestQueues[slot].Count;
    state.PolledDevice = 0;
    const RequestEntry &entry = RequestQueues[slot].Entries[state.RequestIndex];

    const uint8_t *rest = data + SetupLength;
    const size_t restLength = size - SetupLength;
    std::vector<uint8_t> frame;
    if (data[0] & SealBit) {
        std::vector<uint8_t> unitPdu(rest, rest + std::min<size_t>(restLength, 250));
        if ((data[0] & HeaderBit) && unitPdu.size() >= 3) {
            const ReadRequest request = ReadRequestFor(entry);
            unitPdu[0] = request.Unit;
            unitPdu[1] = request.Function;
            unitPdu[2] = static_cast<uint8_t>(2 * request.Quantity);
        }
        uint8_t sealed[FrameBufferSize];
        const uint32_t length = FramingFor(device.Protocol)->Wrap(unitPdu.data(), static_cast<uint32_t>(unitPdu.size()), sealed);
        frame.assign(sealed, sealed + length);
    } else {
        frame.assign(rest, rest + std::min<size_t>(restLength, FrameBufferSize));
    }

    // An exactly sized copy, so that a read past the frame is caught.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
    if (!frame.empty())
        std::memcpy(exact.get(), frame.data(), frame.size());
    for (uint32_t k = 0; k < entry.ValueCount; ++k)
        CurrentValues[0][entry.ValueIndex[k]].store(-7.0f);
    uint8_t scratch[MaxUnitPduLength];
    const CheckedReply checked = CheckReply(*FramingFor(device.Protocol), ReadRequestFor(entry), exact.get(),
                                            static_cast<uint32_t>(frame.size()), scratch);
    const bool rejected = checked.Kind == ReplyKind::Bad;
    if (rejected != (checked.Rejection != ReplyRejection::None))
        __builtin_trap();
    NullHooks hooks;
    ParseReply(exact.get(), static_cast<uint16_t>(frame.size()), slot, hooks);
    if ((hooks.answered != 0) == rejected)
        __builtin_trap();

    // A stored value is a finite number or NoValue; an unanswered request keeps its values.
    for (uint32_t k = 0; k < entry.ValueCount; ++k) {
        const float value = CurrentValues[0][entry.ValueIndex[k]].load();
        if (!std::isfinite(value) || (hooks.answered == 0 && value != -7.0f))
            __builtin_trap();
    }
    return 0;
}

/*
 * Fills device records for tests in two ways. One builds a free-standing record with its look:
 * names, units, colours per display state and thresholds switched off. The other takes the next
 * place in a project record and sets a name and how the device is polled; the TCP form runs
 * through it first and then adds the IP address and port.
 */
#include "DeviceBuilder.h"

#include <algorithm>

namespace zorva::test {

// Array 1 in state 2 gives red 0x50, green 0x90 and blue 0x80, so 0x809050. Each part stays within
// its byte for arrays 0 to 4 and states 0 to 3; beyond that it would spill into the next colour.
uint32_t StateColour(int array, uint32_t state)
{
    // Blue-green-red: a different red per array, a different green per state.
    return static_cast<uint32_t>(0x20 + 0x30 * array) | ((0x10 + 0x40 * state) << 8) | (0x80u << 16);
}

ComponentRecord MakeDevice(const DeviceShape &shape, int n)
{
    // Zeroed first, so a field not set below reads as 0.
    ComponentRecord device{};
    device.Count = shape.count;
    device.Size = shape.size;
    device.FontSize = shape.fontSize;
    device.PanelWidth = shape.panelWidth;
    CopyStringToWideBuffer(device.Name, QStringLiteral("Urządzenie %1").arg(n));
    for (uint32_t state = 0; state < DisplayStateCount; ++state) {
        device.Panel[state] = StateColour(0, state);
        device.Description[state] = StateColour(1, state);
        device.ValueSmall[state] = StateColour(2, state);
        device.ValueBig[state] = StateColour(3, state);
    }
    // All MaxValues places are filled, not just the first shape.count.
    for (uint32_t v = 0; v < MaxValues; ++v) {
        CopyStringToWideBuffer(device.ValueName[v], QStringLiteral("Wartość %1").arg(v + 1));
        CopyStringToWideBuffer(device.Unit[v], QStringLiteral("bar"));
        device.Dot[v] = std::min<uint32_t>(v, 2);
        device.ShowEnable[v] = 1;
        for (float *threshold : {device.Alarm1LO, device.Alarm1HI, device.Alarm2LO, device.Alarm2HI})
            threshold[v] = NoValue;
        device.Alarm1Hysteresis[v] = 0;
        device.Alarm2Hysteresis[v] = 0;
    }
    return device;
}

ComponentRecord &AppendDevice(ProjectRecord &record, uint32_t protocol, uint32_t slot, uint32_t address,
                              const std::vector<TestValue> &values)
{
    // The old count is the new device's index, so the first one is named D0; the count must still
    // be within Components on entry. Fields not assigned here keep what that place held.
    ComponentRecord &device = record.Components[record.DeviceCount];
    CopyStringToWideBuffer(device.Name, QStringLiteral("D%1").arg(record.DeviceCount));
    ++record.DeviceCount;
    device.Protocol = protocol;
    device.Slot = slot;
    device.Address = address;
    device.Timeout = 100;
    device.Count = static_cast<uint32_t>(values.size());
    uint32_t v = 0;
    for (const TestValue &value : values) {
        device.ModbusType[v] = value.type;
        device.ModbusFunction[v] = value.function;
        device.ModbusRegister[v] = value.reg;
        ++v;
    }
    return device;
}

ComponentRecord &AppendTcpDevice(ProjectRecord &record, uint32_t address, uint16_t port,
                                 const std::vector<TestValue> &values)
{
    ComponentRecord &device = AppendDevice(record, 2, EthSlot, address, values);
    CopyStringToWideBuffer(device.IPAddress, QStringLiteral("127.0.0.1"));
    device.Port = port;
    return device;
}

} // namespace zorva::test

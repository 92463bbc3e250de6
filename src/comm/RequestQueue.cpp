/*
 * Turns the project's devices into lists of Modbus reads, one list per slot. BuildRequestQueues
 * empties the queues and passes each accepted device to QueueDevice, which appends to the queue of
 * the device's slot, so requests stand in project order. RegisterCountOf decides both where a run
 * continues and how much a request reads.
 */
#include "comm/RequestQueue.h"

#include <cstring>

namespace zorva {

RequestQueue RequestQueues[SlotCount];

uint32_t RegisterCountOf(uint32_t modbusType)
{
    const bool oneRegister = modbusType == ToField(ModbusDataType::Word) || modbusType == ToField(ModbusDataType::Int);
    return oneRegister ? 1 : 2;
}

uint32_t RequestRegisterCount(const RequestEntry &entry)
{
    uint32_t registers = 0;
    for (uint32_t k = 0; k < entry.ValueCount && k < MaxValues; ++k)
        registers += entry.RegisterCount[k];
    return registers;
}

namespace {

// Splits the device's values, in value order, into runs of neighbouring registers with one
// function and appends one request per run.
void QueueDevice(RequestQueue &queue, uint32_t d, const ComponentRecord &device)
{
    const uint32_t count = ValuesOf(device);
    uint32_t v = 0;
    while (v < count) {
        RequestEntry &entry = queue.Entries[queue.Count];
        entry.Device = d;
        entry.ValueCount = 1;
        entry.ValueIndex[0] = v;
        entry.RegisterCount[0] = RegisterCountOf(device.ModbusType[v]);
        uint32_t previous = v;
        for (uint32_t w = v + 1; w < count; ++w) {
            if (device.ModbusFunction[w] != device.ModbusFunction[previous])
                break;
            // With two-register values at 100 and 104 and a WORD at 102 between them, the first
            // two share a request; the third starts another, because 103 was expected.
            if (device.ModbusRegister[w]
                != device.ModbusRegister[previous] + RegisterCountOf(device.ModbusType[previous]))
                break;
            entry.ValueIndex[entry.ValueCount] = w;
            entry.RegisterCount[entry.ValueCount] = RegisterCountOf(device.ModbusType[w]);
            ++entry.ValueCount;
            previous = w;
        }
        ++queue.Count;
        // Resumes after the last value merged, so none is queued twice or skipped.
        v = previous + 1;
    }
}

} // namespace

uint32_t BuildRequestQueues()
{
    // QueueDevice relies on this: it appends at Count and leaves unused array places unwritten.
    std::memset(RequestQueues, 0, sizeof RequestQueues);
    const uint32_t deviceCount = DevicesInUse(Project);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &device = Project.Components[d];
        // Must precede the call below, which indexes RequestQueues by Slot.
        if (device.Protocol > ToField(ModbusProtocol::Tcp) || device.Slot >= SlotCount)
            continue;
        QueueDevice(RequestQueues[device.Slot], d, device);
    }
    uint32_t total = 0;
    for (const RequestQueue &queue : RequestQueues)
        total += queue.Count;
    return total;
}

} // namespace zorva

#pragma once

// The per-slot request queues: every device value of the project lies in exactly one Modbus read
// request, and each slot polls its queue in order once per polling period.

#include "record/Myproject.h"

#include <cstdint>

namespace zorva {

inline constexpr uint32_t MaxRequestsPerSlot = MaxDevices * MaxValues;

// One read request: the values of one device whose registers follow on one another and share one
// function. Carried value k occupies RegisterCount[k] registers after those of the values before it.
struct RequestEntry {
    uint32_t Device;                  // index into Project.Components
    uint32_t ValueCount;              // 1..9
    uint32_t ValueIndex[MaxValues];   // value numbers 0..8, ascending; 0 from ValueCount on
    uint32_t RegisterCount[MaxValues]; // 1 (WORD, INT) or 2; 0 from ValueCount on
};

struct RequestQueue {
    uint32_t Count;
    RequestEntry Entries[MaxRequestsPerSlot]; // 0..Count-1 valid, the rest zero
};

// Indexed like a device's Slot: 0..4 the COM slots, 5 the ETH slot. Written only by
// BuildRequestQueues; read by the polling sequence and the reply parser on the timer thread.
extern RequestQueue RequestQueues[SlotCount];

// 1 for the 16-bit types WORD and INT, 2 for every other ModbusType.
uint32_t RegisterCountOf(uint32_t modbusType);

// The number of registers a request reads: the sum of its RegisterCounts.
uint32_t RequestRegisterCount(const RequestEntry &entry);

// Rebuilds all six queues from the devices of Project and returns the progress maximum: the
// number of requests over all six queues, whether their slots are connected or not. Devices with
// a protocol above TCP, or (in a damaged record) a slot above 5, get no request.
uint32_t BuildRequestQueues();

} // namespace zorva

#pragma once

// The fixed sizes of the project record: how many devices, values, groups, users, slots and test
// alarms a project holds, and the mark of a missing reading.

#include <cstdint>

namespace zorva {

inline constexpr int MaxDevices = 200;
inline constexpr int MaxValues = 9;
inline constexpr int MaxGroups = 10;
inline constexpr int MaxSubGroups = 20;
inline constexpr int MaxUsers = 100;
inline constexpr int SerialSlotCount = 5;
inline constexpr int SlotCount = 6; // five serial slots and the Ethernet slot
inline constexpr int EthSlot = 5;
inline constexpr int DisplayStateCount = 4;
inline constexpr int MaxGroupIndex = 210;

// The float that marks a missing reading, or a threshold that is not set (bits 0x4F800000).
inline constexpr float NoValue = 4294967296.0f;

inline constexpr int TestAlarmCount = 12;

} // namespace zorva

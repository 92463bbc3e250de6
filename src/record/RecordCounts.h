#pragma once

// The devices and values a loop may visit. DeviceCount and Count come from a file and index fixed
// arrays; these clamp them to the arrays once, so that no loop walks past them.

#include <cstdint>

namespace zorva {

struct ProjectRecord;
struct ComponentRecord;

// The devices in use: 0 .. DevicesInUse - 1, at most MaxDevices.
uint32_t DevicesInUse(const ProjectRecord &record);
// The values of a device: 0 .. ValuesOf - 1, at most MaxValues.
uint32_t ValuesOf(const ComponentRecord &device);

} // namespace zorva

#pragma once

// Groups and subgroups: the combined group index and the device counters of the group table.

#include "record/Myproject.h"

namespace zorva {

// 0 = no group; otherwise 21 * (group - 1) + 1 + subgroup, subgroup 0 being the group itself.
void GroupIndexToPair(uint32_t &group, uint32_t &subgroup, uint32_t index);
uint32_t PairToGroupIndex(uint32_t group, uint32_t subgroup);

// The counters follow each change step by step: a device joining raises its group's and
// subgroup's counters, a device leaving lowers them. Group or subgroup 0 counts nowhere.
void AddDeviceToGroupCounters(ProjectRecord &record, const ComponentRecord &device);
void RemoveDeviceFromGroupCounters(ProjectRecord &record, const ComponentRecord &device);

} // namespace zorva

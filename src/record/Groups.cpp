#include "record/Groups.h"


namespace zorva {

void GroupIndexToPair(uint32_t &group, uint32_t &subgroup, uint32_t index)
{
    if (index == 0) {
        group = 0;
        subgroup = 0;
        return;
    }
    group = (index - 1) / 21 + 1;
    subgroup = (index - 1) % 21;
}

uint32_t PairToGroupIndex(uint32_t group, uint32_t subgroup)
{
    if (group == 0)
        return 0;
    return 21 * (group - 1) + 1 + subgroup;
}

namespace {

// A counter of a file whose counts disagree with its devices never wraps below zero.
void Step(uint32_t &counter, int step)
{
    if (step < 0 && counter == 0)
        return;
    counter += static_cast<uint32_t>(step);
}

// Group or subgroup 0, or one outside the table, counts nowhere.
void ChangeGroupCounters(ProjectRecord &record, const ComponentRecord &device, int step)
{
    if (device.Group == 0 || device.Group > MaxGroups)
        return;
    GroupRecord &group = record.Groups[device.Group - 1];
    Step(group.DeviceCount, step);
    if (device.SubGroup != 0 && device.SubGroup <= MaxSubGroups)
        Step(group.SubGroupDeviceCount[device.SubGroup - 1], step);
}

} // namespace

void AddDeviceToGroupCounters(ProjectRecord &record, const ComponentRecord &device)
{
    ChangeGroupCounters(record, device, +1);
}

void RemoveDeviceFromGroupCounters(ProjectRecord &record, const ComponentRecord &device)
{
    ChangeGroupCounters(record, device, -1);
}

} // namespace zorva

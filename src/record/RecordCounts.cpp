/*
 * Limits stored counts to the array sizes, leaving the record unchanged: a DeviceCount above
 * MaxDevices yields MaxDevices.
 */
#include "record/RecordCounts.h"

#include "record/Myproject.h"

#include <algorithm>

namespace zorva {

uint32_t DevicesInUse(const ProjectRecord &record)
{
    return std::min<uint32_t>(record.DeviceCount, MaxDevices);
}

uint32_t ValuesOf(const ComponentRecord &device)
{
    return std::min<uint32_t>(device.Count, MaxValues);
}

} // namespace zorva

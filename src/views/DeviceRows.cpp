#include "views/DeviceRows.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"

namespace zorva {

void MoveDeviceRowsOnDelete(uint32_t device)
{
    RemoveDeviceRow(device);
    RemoveDeviceAlarmRow(device);
    RemoveDeviceMinMaxRow(device);
}

void SwapDeviceRuntimeRows(uint32_t a, uint32_t b)
{
    SwapDeviceRows(a, b);
    SwapDeviceAlarmRows(a, b);
    SwapDeviceMinMaxRows(a, b);
}

} // namespace zorva

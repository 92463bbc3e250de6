/*
 * Passes each move or clearing of device records on to three tables in turn, so that one index
 * means the same device in the records and in every table.
 */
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

void ClearDeviceRuntimeRows(uint32_t first, uint32_t end)
{
    // The second test cuts the range off at the table's end.
    for (uint32_t d = first; d < end && d < MaxDevices; ++d) {
        ClearDeviceRow(d);
        ClearDeviceAlarmRow(d);
        ClearDeviceMinMaxRow(d);
    }
}

void SwapDeviceRuntimeRows(uint32_t a, uint32_t b)
{
    SwapDeviceRows(a, b);
    SwapDeviceAlarmRows(a, b);
    SwapDeviceMinMaxRows(a, b);
}

} // namespace zorva

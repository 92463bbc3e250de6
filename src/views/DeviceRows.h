#pragma once

// The run-time tables indexed by device (current values with their change marks, statistics,
// alarm states, MIN/MAX) follow their device records when records move, so that no device ever
// shows another device's reading or alarm. Transmission is stopped while records move.

#include <cstdint>

namespace zorva {

// The MIN/MAX table's own moves.
void RemoveDeviceMinMaxRow(uint32_t device);
void SwapDeviceMinMaxRows(uint32_t a, uint32_t b);
void ClearDeviceMinMaxRow(uint32_t device);

// Device d has been removed and the records above it moved down: every table moves with them.
void MoveDeviceRowsOnDelete(uint32_t device);
// The records of devices a and b have been exchanged: every table exchanges their rows.
void SwapDeviceRuntimeRows(uint32_t a, uint32_t b);
// Device indices first .. end - 1 receive new records (open, new, add, copy): every table starts
// empty there, with nothing of the records that held those places before.
void ClearDeviceRuntimeRows(uint32_t first, uint32_t end);

} // namespace zorva

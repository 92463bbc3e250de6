#pragma once

// The grids: the online buffer, the current values and the event table.

namespace zorva {

// Rebuilds the online buffer grid (empty) and the current-value grid from the open project.
void SetupProjectTables();
// Empties the event table down to its header and one empty row.
void SetupAlarmTable();

} // namespace zorva

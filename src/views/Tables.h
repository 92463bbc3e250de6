#pragma once

// The grids: the online buffer, the current values and the event table.

#include <QString>

#include <cstdint>

namespace zorva {

// Rebuilds the online buffer grid (empty) and the current-value grid from the open project.
void SetupProjectTables();
// Empties the event table down to its header and one empty row.
void SetupAlarmTable();
// The value redraw's write into the current-value grid: the value cell gets the full text and, when
// the grid shows MIN/MAX rows, the MAX and MIN cells their texts followed by the unit text.
void WriteTableViewValue(uint32_t device, uint32_t value, const QString &fullText, const QString &unitText);

} // namespace zorva

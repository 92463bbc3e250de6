#pragma once

// The grids of the main window: the online buffer (one row per recording step, newest on top),
// the current values (optionally with MAX and MIN rows) and the event table (newest on top).
// Each is a QTableView over a model of its own; the two growing grids keep their rows in a ring,
// so a new row costs the same whatever the grid holds. Main thread, except where said.

#include "platform/DateTimeValue.h"
#include "record/Myproject.h"

#include <QString>

#include <cstdint>

class QTableView;

namespace zorva {

// The online grid's column of each device value (the first value column is 2), and the 1-based
// place of each device in the current-value grid (its row, or its group of three rows with the
// MIN/MAX rows). Written by SetupProjectTables.
extern uint32_t OnlineColumn[MaxDevices][MaxValues];
extern uint32_t TableViewRow[MaxDevices];

// The newest rows the event table keeps.
inline constexpr int AlarmTableMaxRows = 10000;

// Rebuilds the online buffer grid (empty) and the current-value grid from the open project.
void SetupProjectTables();
// Empties the event table down to its header and one empty row.
void SetupAlarmTable();
// The value redraw's write into the current-value grid: the value cell gets the full text and, when
// the grid shows MIN/MAX rows, the MAX and MIN cells their texts followed by the unit text.
// From another thread it is posted to the main thread.
void WriteTableViewValue(uint32_t device, uint32_t value, const QString &fullText, const QString &unitText);
// The MAX and MIN cells of a value, when the grid shows them.
void WriteTableViewMinMax(uint32_t device, uint32_t value, const QString &maxText, const QString &minText);

// One recording step: the date, the time and every current value into the top row of the online
// buffer (the oldest row drops out when it is full), and the same values to the chart when it is on.
void AddOnlineBufferRow(DateTimeValue time);
// Empties the online buffer's rows; the header and the chart stay.
void ClearOnlineBuffer();

// One event on top of the event table: the first event fills the empty row, each later one adds a
// row; beyond AlarmTableMaxRows the oldest row drops out.
void InsertAlarmTableRow(const QString &date, const QString &time, const QString &device, const QString &value,
                         const QString &text);

// A grid's cells as the grids number them: row 0 is the header row, data from row 1.
int GridRowCount(const QTableView *grid);
int GridColumnCount(const QTableView *grid);
QString GridCell(const QTableView *grid, int column, int row);

} // namespace zorva

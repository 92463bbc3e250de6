/*
 * Keeps the lowest and highest reading of every device value, with their times, in one table
 * behind one mutex. Readings enter through UpdateMinMax; the cell formatters read through
 * GetMinMax, which copies an entry under the lock. Rows move, change places or are cleared along
 * with the device records. The mutex is not recursive, so a function holding it must not call
 * another that locks it.
 */
#include "views/MinMax.h"

#include "record/Myproject.h"
#include "views/DeviceRows.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace zorva {

namespace {

struct MinMaxTable {
    std::mutex Lock;
    MinMaxEntry Entries[MaxDevices][MaxValues];
};

MinMaxTable &Table()
{
    // Built on first use; the language guarantees a single construction even when two threads
    // arrive together.
    static MinMaxTable table;
    return table;
}

bool InTable(uint32_t device, uint32_t value)
{
    return device < MaxDevices && value < MaxValues;
}

// Answers 0 outside the table, where GetMinMax gives an empty entry, so the cell formatters end in
// a placeholder there.
uint32_t Decimals(uint32_t device, uint32_t value)
{
    return InTable(device, value) ? Project.Components[device].Dot[value] : 0;
}

} // namespace

void UpdateMinMax(float reading, uint32_t device, uint32_t value, DateTimeValue time)
{
    // NaN needs its own test because every ordering comparison with it is false: stored as the
    // first reading, it would never be replaced by a later one.
    if (reading == NoValue || std::isnan(reading) || !InTable(device, value))
        return;
    MinMaxTable &table = Table();
    const std::lock_guard lock(table.Lock);
    MinMaxEntry &e = table.Entries[device][value];
    if (!e.Initialised) {
        // The first reading is both extremes. Comparing it with the zero defaults instead would
        // report a minimum of 0 for a value that never fell below 20.
        e.Max = e.Min = reading;
        e.MinTime = e.MaxTime = time;
        e.Initialised = 1;
        return;
    }
    // Equal readings keep the first moment an extreme was reached.
    if (reading < e.Min) {
        e.Min = reading;
        e.MinTime = time;
    }
    if (reading > e.Max) {
        e.Max = reading;
        e.MaxTime = time;
    }
}

MinMaxEntry GetMinMax(uint32_t device, uint32_t value)
{
    if (!InTable(device, value))
        return {};
    MinMaxTable &table = Table();
    const std::lock_guard lock(table.Lock);
    return table.Entries[device][value];
}

// The table is cleared whether or not the grid shows it: no view may show extremes from before
// the reset, or from another project.
void ResetMinMax(uint32_t device, uint32_t value)
{
    if (!InTable(device, value))
        return;
    {
        // This block releases the lock before the cells are refreshed: the refresh reads the entry
        // back through GetMinMax, which locks the same mutex.
        MinMaxTable &table = Table();
        const std::lock_guard lock(table.Lock);
        table.Entries[device][value] = MinMaxEntry{};
    }
    if (device < Project.DeviceCount && value < Project.Components[device].Count)
        RefreshMinMaxCells(device, value);
}

void RemoveDeviceMinMaxRow(uint32_t device)
{
    if (device >= MaxDevices)
        return;
    MinMaxTable &table = Table();
    const std::lock_guard lock(table.Lock);
    // Swapping neighbours carries the removed row to the last place, where it is cleared. Removing
    // index 1 from A B C D gives A C D B, then A C D and an empty row.
    for (uint32_t d = device; d + 1 < MaxDevices; ++d)
        std::swap(table.Entries[d], table.Entries[d + 1]);
    for (MinMaxEntry &e : table.Entries[MaxDevices - 1])
        e = MinMaxEntry{};
}

void ClearDeviceMinMaxRow(uint32_t device)
{
    if (device >= MaxDevices)
        return;
    MinMaxTable &table = Table();
    const std::lock_guard lock(table.Lock);
    for (MinMaxEntry &e : table.Entries[device])
        e = MinMaxEntry{};
}

void SwapDeviceMinMaxRows(uint32_t a, uint32_t b)
{
    if (a >= MaxDevices || b >= MaxDevices || a == b)
        return;
    MinMaxTable &table = Table();
    const std::lock_guard lock(table.Lock);
    std::swap(table.Entries[a], table.Entries[b]);
}

QString FormatReading(float reading, uint32_t decimals)
{
    return reading == NoValue ? MakeValuePlaceholder(3, decimals) : FormatValueText(reading, decimals);
}

QString FormatMaxCell(uint32_t device, uint32_t value)
{
    const MinMaxEntry e = GetMinMax(device, value);
    const uint32_t decimals = Decimals(device, value);
    return e.Initialised ? FormatValueText(e.Max, decimals) : MakeValuePlaceholder(3, decimals);
}

QString FormatMinCell(uint32_t device, uint32_t value)
{
    const MinMaxEntry e = GetMinMax(device, value);
    const uint32_t decimals = Decimals(device, value);
    return e.Initialised ? FormatValueText(e.Min, decimals) : MakeValuePlaceholder(3, decimals);
}

void RefreshMinMaxCells(uint32_t device, uint32_t value)
{
    if (!InTable(device, value))
        return;
    const QString unit = MakeUnitText(Project.Components[device], value);
    WriteTableViewMinMax(device, value, FormatMaxCell(device, value) + unit, FormatMinCell(device, value) + unit);
}

} // namespace zorva

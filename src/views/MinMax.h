#pragma once

// MIN/MAX tracking of every device value: the lowest and highest reading since the last reset,
// with the time each was reached. One mutex guards the table: the reply parser writes it on the
// transmission timer's thread while the main thread shows and resets it.

#include "platform/DateTimeValue.h"

#include <QString>

#include <cstdint>

namespace zorva {

struct MinMaxEntry {
    float Max = 0.0f;
    float Min = 0.0f;
    DateTimeValue MinTime = 0.0;
    DateTimeValue MaxTime = 0.0;
    uint8_t Initialised = 0; // Min and Max hold a reading
};

// Takes a new reading of a value into its MIN/MAX; a missing reading (NoValue) or a NaN is
// ignored. Called on the transmission timer's thread by the reply parser.
void UpdateMinMax(float reading, uint32_t device, uint32_t value, DateTimeValue time);
// A copy of the entry; an empty one outside the table.
MinMaxEntry GetMinMax(uint32_t device, uint32_t value);
// Clears the entry, and rewrites its MAX and MIN cells where the current-value grid shows them.
void ResetMinMax(uint32_t device, uint32_t value);

// The reading in the value's own notation, or the missing-value placeholder.
QString FormatReading(float reading, uint32_t decimals);
// The text of Max or Min for a cell (without the unit); the placeholder before the first reading.
QString FormatMaxCell(uint32_t device, uint32_t value);
QString FormatMinCell(uint32_t device, uint32_t value);
// Rewrites the value's MAX and MIN cells in the current-value grid when it shows them.
void RefreshMinMaxCells(uint32_t device, uint32_t value);

} // namespace zorva

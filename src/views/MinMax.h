#pragma once

// MIN/MAX tracking of every device value.

#include "platform/DateTimeValue.h"

#include <cstdint>

namespace zorva {

// Takes a new reading of a value into its MIN/MAX; a missing reading (NoValue) is ignored.
// Called on the transmission timer's thread by the reply parser.
void UpdateMinMax(float reading, uint32_t device, uint32_t value, DateTimeValue time);

} // namespace zorva

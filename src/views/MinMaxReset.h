#pragma once

// Resetting the MIN/MAX of every value.

namespace zorva {

// While the MIN/MAX rows are shown, clears the MIN/MAX of every value and redraws their cells.
void ResetAllMinMax();

} // namespace zorva

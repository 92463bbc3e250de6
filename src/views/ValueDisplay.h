#pragma once

// The redraw of one device value everywhere it is shown.

#include <cstdint>

namespace zorva {

// Unless clear is set, evaluates the value's alarms first; clear draws the missing-value
// placeholder. Called on the main thread by the dispatcher and on the timer thread.
void RefreshValueDisplay(uint32_t device, uint32_t value, bool clear);

} // namespace zorva

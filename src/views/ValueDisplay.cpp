#include "views/ValueDisplay.h"

namespace zorva {

// The redraw comes with the value display's work.
void RefreshValueDisplay(uint32_t, uint32_t, bool)
{
}

} // namespace zorva

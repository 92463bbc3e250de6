#include "views/MinMax.h"

namespace zorva {

void UpdateMinMax(float, uint32_t, uint32_t, DateTimeValue)
{
}

} // namespace zorva

#include "views/MinMaxReset.h"

namespace zorva {

// The reset comes with the MIN/MAX work.
void ResetAllMinMax()
{
}

} // namespace zorva

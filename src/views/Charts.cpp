#include "views/Charts.h"

namespace zorva {

// The series come with the chart's work.
void SetupCharts()
{
}

} // namespace zorva

#pragma once

// The time chart: one line series per device value.

namespace zorva {

// Rebuilds the series and axes from the open project, or shows the chart as inactive.
void SetupCharts();

} // namespace zorva

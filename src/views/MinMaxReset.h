#pragma once

// Resetting MIN/MAX, the online buffer and the chart: the commands of the popup menus, each
// guarded by the reset permission and a confirmation.

#include <cstdint>

namespace zorva {

class TimeChart;

// Clears the MIN/MAX of every value and redraws the cells the grid shows.
void ResetAllMinMax();

// The commands: permission, question, then the reset. The chart's does nothing while the chart
// is off. A device index outside the table is passed over after the question.
void ResetAllMinMaxCommand();
void ResetDeviceMinMaxCommand(int32_t device);
void ResetOnlineBufferCommand();
void ResetChartCommand(TimeChart &chart);

} // namespace zorva

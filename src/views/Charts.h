#pragma once

// The time chart: one line series per device value, a time axis whose window follows the
// recording steps, and the chart's bitmap.
//
// The points live in the chart's own store, one column per recording step, and points older than
// the window are dropped, so memory stays bounded however long the program runs. The step only
// stores; the line series are filled from the store, thinned to the plot's width, while the chart
// is shown (and before a bitmap is saved), as redrawing every series at each step would stall the
// main thread with many values. Main thread.

#include "platform/DateTimeValue.h"

#include <QString>

#include <cstdint>
#include <functional>

class QLineSeries;

namespace zorva {

// Rebuilds the series and axes from the open project, or shows the chart as inactive.
void SetupCharts();
// Removes every point and restarts the time window at the present moment.
void ResetCharts();

// One recording step: a point for every series whose reading is not missing (held inside the
// value axis), then the time window moves.
void AddChartStep(DateTimeValue time, const std::function<float(uint32_t device, uint32_t value)> &reading);

// Puts the stored points and the window into the chart now.
void RefreshChart();
// The whole chart as a bitmap file; false when it could not be written.
bool SaveChartBitmap(const QString &path);

// The series of a device value from the last build; null when it has none.
QLineSeries *ChartSeriesOf(uint32_t device, uint32_t value);
// The recording steps the chart's store holds: those inside the time window.
qsizetype StoredChartSteps();
// The time axis format of a ChartXLabel setting.
QString ChartTimeFormat(uint32_t label);

} // namespace zorva

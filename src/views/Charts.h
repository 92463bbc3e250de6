#pragma once

// The time chart: one line per device value, a time axis whose window follows the recording steps,
// a legend of check boxes below the plot, and the chart's bitmap.
//
// The points live in the chart's own store, one column per recording step, and points older than
// the window are dropped, so memory stays bounded however long the program runs. The step only
// stores; the lines are filled from the store, thinned to the plot's width, and redrawn while the
// chart is shown (and before a bitmap is saved), as redrawing every line at each step would stall
// the main thread with many values. Main thread.

#include "platform/DateTimeValue.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCPGraph;
class QCustomPlot;
class QListView;

namespace zorva {

// The chart's widget: the plot above, the legend below it (one checkable row per line, written in
// the line's colour; unchecking a row hides its line).
class TimeChart : public QWidget {
    Q_OBJECT
public:
    explicit TimeChart(QWidget *parent = nullptr);

    QCustomPlot *Plot() const { return m_plot; }
    QListView *Legend() const { return m_legend; }
    void SetBackground(const QColor &colour);
    // The legend shows all its rows up to a third of the chart's height, and scrolls beyond.
    void FitLegend();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCustomPlot *m_plot;
    QListView *m_legend;
};

// Rebuilds the lines and axes from the open project, or shows the chart as inactive.
void SetupCharts();
// Removes every point and restarts the time window at the present moment.
void ResetCharts();

// One recording step: a point for every line whose reading is not missing (held inside the value
// axis), then the time window moves.
void AddChartStep(DateTimeValue time, const std::function<float(uint32_t device, uint32_t value)> &reading);

// Puts the stored points and the window into the lines now; redraws them when the chart is shown.
void RefreshChart();
// The whole chart, plot and legend, as a bitmap file; false when it could not be written.
bool SaveChartBitmap(const QString &path);

// The line of a device value from the last build; null when it has none.
QCPGraph *ChartSeriesOf(uint32_t device, uint32_t value);
// The recording steps the chart's store holds: those inside the time window.
qsizetype StoredChartSteps();
// The time axis format of a ChartXLabel setting.
QString ChartTimeFormat(uint32_t label);

} // namespace zorva

#pragma once

// The time chart: one line per device value, a time axis whose window follows the recording steps,
// a legend of check boxes below the plot, and the chart's bitmap.
//
// The chart owns its lines, its time window and its point store (ChartStore), which keeps a
// bounded number of time buckets per line however long the program runs. A recording step only
// stores; the lines are drawn from the store, thinned to the plot's width, while the chart is shown
// (and before a bitmap is saved): into one picture laid on the plot, by worker threads that each
// draw a strip of its columns while the main thread waits, from the last line to the first, so
// that each pixel is written once however many lines cross it. The picture's columns are fixed to
// time, so a refresh moves the picture on by whole columns and draws afresh only the columns that
// the steps since, and the buckets dropped at the window's start, changed; the result is the
// picture that drawing every line afresh gives. Every line is drawn afresh when the plot's size,
// the lines or their visibility change. Main thread; the workers read the store and the lines only
// while the main thread waits for them.
//
// Its parts lie in views/chart/. What the drawing may cost is written in bench/ChartBench.cpp, which
// measures it and fails when a figure goes over its limit; the tests that are the drawing's contract
// are named in views/chart/ChartPainter.h.

#include "platform/DateTimeValue.h"
#include "views/chart/ChartStore.h"

#include <QImage>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCustomPlot;
class QLabel;
class QListView;
class QMenu;
class QTimer;

namespace zorva {

struct ProjectRecord;
class ChartLegendModel;
class ChartRaster;
class ChartLinesLayer;
class ChartPlot;

// One line of the chart: the device value it shows, its legend text, its pen, and whether its
// legend row shows it.
struct ChartLine {
    uint32_t device = 0;
    uint32_t value = 0;
    QString name;
    QPen pen;
    bool visible = true;
};

// The chart's widget: the plot above, the legend below it (one checkable row per line, written in
// the line's colour; unchecking a row hides its line).
class TimeChart : public QWidget {
    Q_OBJECT
public:
    explicit TimeChart(QWidget *parent = nullptr);
    ~TimeChart() override;

    QCustomPlot *Plot() const;
    QListView *Legend() const { return m_legend; }
    // "PopupMenuChart" with its one entry "Resetuj wykres" (objectName "MenuItem1"), which emits
    // ResetRequested; no control shows the menu.
    QMenu *PopupMenu() const { return m_menu; }
    // The label of the chart's page that says why the chart is switched off; may be none.
    void SetCaption(QLabel *caption);
    void SetBackground(const QColor &colour);
    // The legend shows all its rows up to a third of the chart's height, and scrolls beyond.
    void FitLegend();
    const ChartStore &Store() const { return m_store; }
    // The picture's columns that the last drawing of the lines painted: its whole width when every
    // line was drawn afresh, fewer when only the columns that changed since were.
    int LastDrawnColumns() const { return m_drawnColumns; }

Q_SIGNALS:
    void ResetRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend void SetupCharts(TimeChart &chart, const ProjectRecord &project);
    friend void ResetCharts(TimeChart &chart, const ProjectRecord &project);
    friend void AddChartStep(TimeChart &chart, const ProjectRecord &project, DateTimeValue time,
                             const std::function<float(uint32_t device, uint32_t value)> &reading);
    friend void RefreshChart(TimeChart &chart);
    friend bool SaveChartBitmap(TimeChart &chart, const QString &path);
    friend const ChartLine *ChartSeriesOf(const TimeChart &chart, uint32_t device, uint32_t value);
    friend QVector<QPointF> ChartPointsOf(const TimeChart &chart, uint32_t device, uint32_t value);

    // Lays the plot out at its present size and draws the lines into it.
    void Render();
    // While the chart is shown the lines follow the store, with at most half of the main thread's
    // time going to them; a hidden chart draws them as it is next painted.
    void RedrawSoon();
    void SetWindow(DateTimeValue from, DateTimeValue to);

    std::vector<ChartLine> m_lines;
    std::vector<int> m_lineOf; // by device and value: the index into m_lines, or -1
    ChartStore m_store;
    std::vector<float> m_readings; // one step's readings, by line
    std::unique_ptr<ChartRaster> m_raster; // what the picture was drawn from

    DateTimeValue m_windowStart = 0.0;
    bool m_windowRestart = true;
    double m_axisMin = 0.0; // the time window on the axis, seconds since the epoch
    double m_axisMax = 0.0;
    qint64 m_lastRefreshMs = 0;
    int m_drawnColumns = 0;
    QImage m_picture; // the lines as last drawn

    // Children of the chart, made after the state above.
    QTimer *m_refreshTimer;
    ChartPlot *m_plot;
    ChartLinesLayer *m_linesLayer;
    QListView *m_legend;
    ChartLegendModel *m_legendModel;
    QMenu *m_menu;
    QPointer<QLabel> m_caption;
};

// Rebuilds the lines, the store and the axes from the project, or shows the chart as switched off.
void SetupCharts(TimeChart &chart, const ProjectRecord &project);
// Removes every point and restarts the time window at the present moment.
void ResetCharts(TimeChart &chart, const ProjectRecord &project);

// One recording step: a point for every line whose reading is not missing (held inside the value
// axis), then the time window moves and what has left it is dropped.
void AddChartStep(TimeChart &chart, const ProjectRecord &project, DateTimeValue time,
                  const std::function<float(uint32_t device, uint32_t value)> &reading);

// Draws the stored points in the present window now when the chart is shown, else when it is next
// painted.
void RefreshChart(TimeChart &chart);
// The whole chart, plot and legend, as a bitmap file that replaces the one at the path whole;
// false when it could not be written, and the older file then stays as it was.
bool SaveChartBitmap(TimeChart &chart, const QString &path);

// The line of a device value from the last build; null when it has none.
const ChartLine *ChartSeriesOf(const TimeChart &chart, uint32_t device, uint32_t value);
// The points that line draws at the plot's present size: time (seconds since the epoch, the time
// axis's unit) and value; none when it has no line.
QVector<QPointF> ChartPointsOf(const TimeChart &chart, uint32_t device, uint32_t value);
// The recording steps the chart's store holds: those inside the time window.
qsizetype StoredChartSteps(const TimeChart &chart);
// The time axis format of a ChartXLabel setting.
QString ChartTimeFormat(uint32_t label);

} // namespace zorva

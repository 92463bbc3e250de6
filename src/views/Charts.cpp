/*
 * Keeps the readings of each line in a store, draws them through a raster into one image, and
 * shows that image inside a plot widget which supplies the axes, with a checkable legend below.
 * SetupCharts builds the lines, their lookup table and an empty store. AddChartStep then adds one
 * reading per line, moves the time window and asks for a redraw. Redraws end in Render, at once,
 * after a throttling delay, or at the next paint while the chart is hidden. The line list is
 * shared by legend, raster and store by position, so it changes only in SetupCharts, which resizes
 * the rest with it.
 */
#include "views/Charts.h"

#include "platform/WholeFile.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "views/ComponentPanels.h"
#include "views/chart/ChartPainter.h"
#include "views/chart/ChartRaster.h"
#include "views/chart/PlotLibrary.h"

#include <QAbstractListModel>
#include <QAction>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorva {

// One row per line: its check box shows and hides the line, its text is in the line's colour
// (faded while hidden), its symbol the colour alone, without a pen.
class ChartLegendModel : public QAbstractListModel {
public:
    // Holds a reference to the chart's own line list, not a copy, so the list must outlive the
    // model. `toggled` runs after each change of a check box.
    ChartLegendModel(std::vector<ChartLine> &lines, std::function<void()> toggled, QObject *parent)
        : QAbstractListModel(parent)
        , m_lines(lines)
        , m_toggled(std::move(toggled))
    {
    }

    // The lines change only between these two calls.
    void BeginRebuild() { beginResetModel(); }
    void EndRebuild() { endResetModel(); }

    int rowCount(const QModelIndex &parent) const override
    {
        // The list is flat: only the invalid root index has children.
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const ChartLine *line = Line(index);
        if (!line)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return line->name;
        case Qt::ForegroundRole: {
            QColor colour = line->pen.color();
            colour.setAlphaF(line->visible ? 1.0f : 0.35f);
            return colour;
        }
        case Qt::DecorationRole:
            return line->pen.color();
        case Qt::CheckStateRole:
            return line->visible ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    // Takes the check state alone and refuses other roles. The line is changed before the signal
    // and the callback, because both lead to code that reads `visible` from the same list.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        ChartLine *line = Line(index);
        if (!line || role != Qt::CheckStateRole)
            return false;
        line->visible = value.toInt() == Qt::Checked;
        Q_EMIT dataChanged(index, index);
        m_toggled();
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Rows are checkable but not selectable, so a click can do nothing except toggle the line.
        return Line(index) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    ChartLine *Line(const QModelIndex &index) const
    {
        // Guards both ends, so an index from before a rebuild with fewer lines gives null instead
        // of reading past the list.
        if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_lines.size())
            return nullptr;
        return &m_lines[static_cast<size_t>(index.row())];
    }

    std::vector<ChartLine> &m_lines;
    std::function<void()> m_toggled;
};

// The lines as one picture, drawn on the plot's layer for plottables, inside the data area.
class ChartLinesLayer : public QCPLayerable {
public:
    // The "main" layer lies above the grid and below the axes, so the lines cover the grid but not
    // the axis strokes.
    explicit ChartLinesLayer(QCustomPlot *plot)
        : QCPLayerable(plot, QStringLiteral("main"))
    {
    }

    // The picture stays the chart's: it is drawn anew into the same memory.
    void SetPicture(const QImage *picture) { m_picture = picture; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override {}
    // Keeps the picture off the axis labels and margins.
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter *painter) override
    {
        // The picture is in device pixels and the target rectangle in logical ones: at a ratio of
        // 1.5, a data area 600 wide takes a picture 900 wide, pixel for pixel. Before the first
        // drawing the picture is null and nothing is painted.
        if (m_picture && !m_picture->isNull())
            painter->drawImage(QRectF(mParentPlot->axisRect()->rect()), *m_picture);
    }

private:
    // Not owned; the image must stay at its address for as long as the layer may be painted.
    const QImage *m_picture = nullptr;
};

// Redrawing 1,800 lines at every resize would stall the window: a resize only takes the new size
// and asks for a throttled redraw. A plot that is shown again, or drawn into a bitmap, draws its
// lines afresh as it is painted.
class ChartPlot : public QCustomPlot {
public:
    ChartPlot(QWidget *parent, std::function<void()> render, std::function<void()> resized)
        : QCustomPlot(parent)
        , m_render(std::move(render))
        , m_resized(std::move(resized))
    {
        setObjectName(QStringLiteral("ChartPlot"));
        setAutoAddPlottableToLegend(false);
        legend->setVisible(false);
    }

    // The data area at the present size, before the lines are drawn at its width.
    void LayOut()
    {
        setViewport(rect());
        updateLayout();
    }
    void RenderWhenPainted() { m_renderWhenPainted = true; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Calls QWidget's handler and passes over QCustomPlot's, which would replot at every step
        // of a resize.
        QWidget::resizeEvent(event);
        setViewport(rect());
        m_resized();
    }
    void showEvent(QShowEvent *event) override
    {
        QCustomPlot::showEvent(event);
        m_renderWhenPainted = true;
    }
    void paintEvent(QPaintEvent *event) override
    {
        if (m_renderWhenPainted) {
            // Cleared before rendering: the replot inside asks for another paint, which would
            // render again without end if the flag were still set. The base class then paints the
            // buffers just filled.
            m_renderWhenPainted = false;
            m_render();
        }
        QCustomPlot::paintEvent(event);
    }

private:
    std::function<void()> m_render;
    std::function<void()> m_resized;
    bool m_renderWhenPainted = false;
};

namespace {

// DateTimeValue counts in days while the axis and the store count in seconds; this converts
// between them.
constexpr double SecondsPerDay = 86400.0;
// By ChartXLabel; the axis draws a line break in a label as two lines.
constexpr std::array<QStringView, 8> TimeFormats = {
    u"dd-MM-yy\nhh:mm:ss", u"dd-MM-yy\nhh:mm", u"dd-MM\nhh:mm", u"dd-MM-yy",
    u"dd-MM \\ hh",       u"dd-MM \\ hh:mm", u"hh:mm:ss",     u"hh:mm",
};

// Gives seconds since the epoch, the unit of QCPAxisTickerDateTime's keys. A time that cannot be
// converted becomes 0 instead of an undefined key.
double ToAxisTime(DateTimeValue time)
{
    const QDateTime dateTime = FromDateTimeValue(time);
    return dateTime.isValid() ? QCPAxisTickerDateTime::dateTimeToKey(dateTime) : 0.0;
}

Qt::PenStyle LineStyle(uint32_t type)
{
    switch (type) {
    case 1:
        return Qt::DotLine;
    case 2:
        return Qt::DashLine;
    case 3:
        return Qt::DashDotLine;
    default:
        return Qt::SolidLine;
    }
}

ChartLine MakeLine(const ComponentRecord &c, uint32_t d, uint32_t v)
{
    QPen pen(BgrColor(c.ChartColor[v]));
    // Stored size 0 gives a pen 1 wide, and 8 or more gives 9. The cap comes before the cast, so a
    // huge stored value cannot turn negative.
    pen.setWidth(static_cast<int>(std::min<uint32_t>(c.ChartSize[v], 8)) + 1);
    pen.setStyle(LineStyle(c.ChartType[v]));
    return {d, v,
            WideBufferToString(c.Name) + QStringLiteral(" # ") + WideBufferToString(c.ValueName[v]) +
                QStringLiteral(" [") + WideBufferToString(c.Unit[v]) + u']',
            pen, true};
}

// Derives the pixel mapping from the plot's present layout, so the layout must be up to date
// before the call. An empty data area falls back to the widget's size, and every dimension is at
// least 1.
PixelGrid GridOf(const QCustomPlot &plot, double from, double to, qreal pixelRatio, const ChartStore &store)
{
    const QRect rect = plot.axisRect()->rect();
    const QSize logical(std::max(rect.width() > 0 ? rect.width() : plot.width(), 1),
                        std::max(rect.height() > 0 ? rect.height() : plot.height(), 1));
    const QSize size = logical * pixelRatio;
    const QCPRange values = plot.yAxis->range();
    PixelGrid grid;
    grid.width = std::max(size.width(), 1);
    grid.height = std::max(size.height(), 1);
    // Columns are counted centre to centre: a width of 1001 over 500 s gives 1000 / 500 = 2 pixels
    // per second. An empty window counts as 1 s, and a width of 1 still gives a positive scale, so
    // there is no division by zero.
    grid.scale = std::max(grid.width - 1, 1) / (to > from ? to - from : 1.0);
    // With a scale of 2 and a start of 100.3 s, 200.6 + 0.5 is floored to 201, and X(100.3) is
    // then 0.1, inside the first column.
    grid.base = static_cast<int64_t>(std::floor(from * grid.scale + 0.5));
    grid.low = values.lower;
    grid.high = values.upper;
    // A height of 201 over values 0 to 100 gives 2 pixels per unit: 100 lands at 0.5 and 0 at
    // 200.5, the centres of the first and last row.
    grid.yScale = (grid.height - 1) / (values.size() > 0 ? values.size() : 1.0);
    // With no more buckets than twice the columns every bucket's points are drawn.
    grid.everyBucket = store.BucketCount() <= 2 * static_cast<qsizetype>(grid.width);
    return grid;
}

} // namespace


TimeChart::TimeChart(QWidget *parent)
    : QWidget(parent)
    , m_lineOf(static_cast<size_t>(MaxDevices) * MaxValues, -1)
    , m_raster(std::make_unique<ChartRaster>())
    , m_refreshTimer(new QTimer(this))
    , m_plot(new ChartPlot(
          this, [this] { Render(); }, [this] { RedrawSoon(); }))
    , m_linesLayer(new ChartLinesLayer(m_plot))
    , m_legend(new QListView(this))
    , m_legendModel(new ChartLegendModel(
          m_lines,
          [this] {
              // A toggle affects the line over the whole window, not just at a new step, so the
              // raster is invalidated before the redraw.
              m_raster->Invalidate();
              RefreshChart(*this);
          },
          m_legend))
    , m_menu(new QMenu(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_legend);

    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    // Set once: each Render draws into this same member, so the layer's pointer stays good.
    m_linesLayer->SetPicture(&m_picture);

    m_legend->setObjectName(QStringLiteral("ChartLegend"));
    m_legend->setModel(m_legendModel);
    m_legend->setUniformItemSizes(true);
    m_legend->setIconSize(QSize(20, 6)); // a stroke of the line's colour
    m_legend->setSelectionMode(QAbstractItemView::NoSelection);
    m_legend->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_legend->setFrameShape(QFrame::NoFrame);
    // Transparent: the chart's background shows through.
    QPalette palette = m_legend->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_legend->setPalette(palette);
    m_legend->viewport()->setAutoFillBackground(false);
    m_legend->setVisible(false);

    m_menu->setObjectName(QStringLiteral("PopupMenuChart"));
    QAction *reset = m_menu->addAction(QStringLiteral("Resetuj wykres"));
    reset->setObjectName(QStringLiteral("MenuItem1"));
    connect(reset, &QAction::triggered, this, [this] { Q_EMIT ResetRequested(); });

    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { RefreshChart(*this); });
}

// Defined here, where ChartRaster is a complete type, as the unique_ptr needs for deleting it.
TimeChart::~TimeChart() = default;

QCustomPlot *TimeChart::Plot() const
{
    return m_plot;
}

void TimeChart::SetCaption(QLabel *caption)
{
    m_caption = caption;
}

void TimeChart::SetBackground(const QColor &colour)
{
    m_plot->setBackground(QBrush(colour));
    QPalette own = palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
    setAutoFillBackground(true);
}

// Gives the legend the height of all its rows, up to a third of the chart but at least one row.
// With 40 rows of 20 pixels in a chart 600 high, 800 is cut to 200 and the rest scrolls. Measuring
// row 0 is enough because item sizes are uniform.
void TimeChart::FitLegend()
{
    const int rows = m_legendModel->rowCount({});
    if (rows == 0) {
        m_legend->setVisible(false);
        return;
    }
    const int row = m_legend->sizeHintForRow(0);
    const int all = rows * row + 2 * m_legend->frameWidth();
    m_legend->setFixedHeight(std::min(all, std::max(height() / 3, row)));
    m_legend->setVisible(true);
}

void TimeChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The legend's limit depends on the chart's height, so it is worked out again at each resize.
    FitLegend();
}

// The order matters: the layout fixes the data area, the grid is taken from it, the raster fills
// the picture, and only then does the replot put that picture into the plot's buffers. The time
// taken sets the next delay in RedrawSoon.
void TimeChart::Render()
{
    QElapsedTimer timer;
    timer.start();
    m_plot->LayOut();
    m_plot->xAxis->setRange(m_axisMin, m_axisMax);
    const qreal ratio = m_plot->devicePixelRatioF();
    m_drawnColumns = m_raster->Draw(m_picture, m_store, m_lines, GridOf(*m_plot, m_axisMin, m_axisMax, ratio, m_store), ratio);
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
    m_lastRefreshMs = timer.elapsed();
}

void TimeChart::RedrawSoon()
{
    if (!isVisible()) {
        m_plot->RenderWhenPainted();
        return;
    }
    // Waits as long as the last drawing took, at most 5 s: after a drawing of 120 ms the next
    // starts 120 ms after the request, leaving the window time for other work. A running timer is
    // not restarted, so a steady flow of steps cannot put the redraw off for ever.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(static_cast<int>(std::min<qint64>(m_lastRefreshMs, 5000)));
}

// Takes times in days and keeps them in axis seconds. It moves the axis only; the caller must ask
// for the redraw.
void TimeChart::SetWindow(DateTimeValue from, DateTimeValue to)
{
    m_axisMin = ToAxisTime(from);
    m_axisMax = ToAxisTime(to);
    m_plot->xAxis->setRange(m_axisMin, m_axisMax);
}

QString ChartTimeFormat(uint32_t label)
{
    // A label number outside the table falls back to the first format.
    return TimeFormats[label < TimeFormats.size() ? label : 0].toString();
}

// Rebuilds the chart from the project and drops all stored readings. With the chart switched off
// it only hides it and shows the caption, leaving lines and readings as they were.
void SetupCharts(TimeChart &chart, const ProjectRecord &project)
{
    if (!project.UseChart) {
        chart.setVisible(false);
        if (chart.m_caption) {
            chart.m_caption->setText(QStringLiteral("Wykres nieaktywny. Sprawdź Opcje->Ustawienia->Aktywność wykresu "
                                                    "dla widoku „Przebiegi pomiarów\"."));
            chart.m_caption->setVisible(true);
        }
        return;
    }
    chart.setVisible(true);
    if (chart.m_caption) {
        chart.m_caption->clear();
        chart.m_caption->setVisible(false);
    }
    const DateTimeValue now = NowDateTimeValue();

    chart.m_legendModel->BeginRebuild();
    chart.m_lines.clear();
    // Old positions must go together with the old lines, or ChartSeriesOf would index into a list
    // that no longer has them.
    std::fill(chart.m_lineOf.begin(), chart.m_lineOf.end(), -1);
    const uint32_t deviceCount = DevicesInUse(project);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &c = project.Components[d];
        for (uint32_t v = 0; v < ValuesOf(c); ++v) {
            // The position is taken before the line is added, so the first line gets 0. Slots of
            // unused devices and values stay at -1.
            chart.m_lineOf[d * MaxValues + v] = static_cast<int>(chart.m_lines.size());
            chart.m_lines.push_back(MakeLine(c, d, v));
        }
    }
    chart.m_legendModel->EndRebuild();
    chart.FitLegend();
    // The store's span is in seconds: a ChartSize of 3600 with 1 day gives 3600 + 86400 = 90000.
    chart.m_store = ChartStore::ForWindow(static_cast<qsizetype>(chart.m_lines.size()), project.ChartYMin,
                                          project.ChartYMax, project.ChartSize + project.ChartDays * SecondsPerDay);
    // One slot per line, in the same order, because AddChartStep fills it by line position.
    chart.m_readings.assign(chart.m_lines.size(), NoValue);
    chart.m_raster->Invalidate();

    if (auto ticker = chart.m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeFormat(ChartTimeFormat(project.ChartXLabel));
    chart.m_windowStart = 0.0;
    // The window set below starts now only provisionally; the first step moves its start to that
    // step's own time.
    chart.m_windowRestart = true;
    chart.m_plot->yAxis->setRange(project.ChartYMin, project.ChartYMax);
    chart.SetWindow(now, now + project.ChartSize / SecondsPerDay + project.ChartDays);
    RefreshChart(chart);
}

// Drops the readings but keeps the lines, their visibility and the legend.
void ResetCharts(TimeChart &chart, const ProjectRecord &project)
{
    const DateTimeValue now = NowDateTimeValue();
    chart.m_windowStart = 0.0;
    chart.m_windowRestart = true;
    chart.m_store.Clear();
    chart.m_raster->Invalidate();
    // Until the next step the window has the width of ChartSize alone.
    chart.SetWindow(now, now + project.ChartSize / SecondsPerDay);
    RefreshChart(chart);
}

void AddChartStep(TimeChart &chart, const ProjectRecord &project, DateTimeValue time,
                  const std::function<float(uint32_t device, uint32_t value)> &reading)
{
    // Hidden lines are read as well, so a line shown again later has its readings for the time it
    // was hidden.
    for (size_t i = 0; i < chart.m_lines.size(); ++i)
        chart.m_readings[i] = reading(chart.m_lines[i].device, chart.m_lines[i].value);
    const double at = ToAxisTime(time);
    chart.m_store.AddStep(at, chart.m_readings);
    // Told after the store has the step, with the same time in axis seconds.
    chart.m_raster->StepAdded(at);

    if (chart.m_windowRestart) {
        chart.m_windowStart = time;
        chart.m_windowRestart = false;
    }
    const double width = project.ChartSize / SecondsPerDay + project.ChartDays;
    // The window stands still until a step passes its end, then ends at the newest step. With a
    // width of one hour from 10:00, a step at 10:40 keeps 10:00 to 11:00, and one at 11:15 gives
    // 10:15 to 11:15.
    if (time <= chart.m_windowStart + width)
        chart.SetWindow(chart.m_windowStart, chart.m_windowStart + width);
    else
        chart.SetWindow(time - width, time);
    // Must follow SetWindow, since it cuts at the new left edge.
    chart.m_store.DropBefore(chart.m_axisMin);
    chart.RedrawSoon();
}

// Draws at once, without RedrawSoon's delay; a hidden chart is drawn when it is next painted.
void RefreshChart(TimeChart &chart)
{
    if (chart.isVisible())
        chart.Render();
    else
        chart.m_plot->RenderWhenPainted();
}

bool SaveChartBitmap(TimeChart &chart, const QString &path)
{
    // The grab paints the widget, and this flag makes that paint draw the lines first, so the
    // bitmap is up to date even when a throttled redraw is still waiting or the chart is hidden.
    chart.m_plot->RenderWhenPainted();
    const QPixmap picture = chart.grab();
    QBuffer bitmap;
    bitmap.open(QIODevice::WriteOnly);
    // Written whole or not at all: a picture of an earlier period is never left cut.
    return !picture.isNull() && picture.save(&bitmap, "BMP") && ReplaceWholeFile(path, bitmap.data());
}

// Gives null for a device or value out of range or without a line. The pointer is into the line
// list and holds only until the next SetupCharts.
const ChartLine *ChartSeriesOf(const TimeChart &chart, uint32_t device, uint32_t value)
{
    // Both bounds are needed: a value of MaxValues would otherwise fall on the next device's first
    // slot.
    if (device >= MaxDevices || value >= MaxValues)
        return nullptr;
    const int line = chart.m_lineOf[device * MaxValues + value];
    return line < 0 ? nullptr : &chart.m_lines[static_cast<size_t>(line)];
}

// Gives the points as thinned for the present size and window, not the raw readings, so the result
// changes with the plot's width. Hidden lines give their points too.
QVector<QPointF> ChartPointsOf(const TimeChart &chart, uint32_t device, uint32_t value)
{
    QVector<QPointF> points;
    if (!ChartSeriesOf(chart, device, value))
        return points;
    const PixelGrid grid =
        GridOf(*chart.m_plot, chart.m_axisMin, chart.m_axisMax, chart.m_plot->devicePixelRatioF(), chart.m_store);
    const std::vector<ChartStore::ColumnRun> runs = RunsOf(chart.m_store, grid);
    const RunBlocks blocks(runs);
    BlockPoints(chart.m_store, chart.m_lineOf[device * MaxValues + value], runs, blocks, 0, blocks.block.size(), grid,
                points, nullptr);
    return points;
}

qsizetype StoredChartSteps(const TimeChart &chart)
{
    return static_cast<qsizetype>(chart.Store().StepCount());
}

} // namespace zorva

#include "views/Charts.h"

#include "views/ViewWidgets.h"
#include "record/Myproject.h"
#include "views/ComponentPanels.h"
#include "views/PlotLibrary.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QSharedPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace zorva {

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr float NoPoint = std::numeric_limits<float>::quiet_NaN();

// One row per line: its check box shows and hides the line, its text is in the line's colour
// (faded while hidden), its symbol the colour alone, without a pen.
class LegendModel : public QAbstractListModel {
public:
    LegendModel(QCustomPlot *plot, QObject *parent)
        : QAbstractListModel(parent)
        , m_plot(plot)
    {
    }

    void Show(std::vector<QCPGraph *> lines)
    {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QCPGraph *line = Line(index);
        if (!line)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return line->name();
        case Qt::ForegroundRole: {
            QColor colour = line->pen().color();
            colour.setAlphaF(line->visible() ? 1.0f : 0.35f);
            return colour;
        }
        case Qt::DecorationRole:
            return line->pen().color();
        case Qt::CheckStateRole:
            return line->visible() ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        QCPGraph *line = Line(index);
        if (!line || role != Qt::CheckStateRole)
            return false;
        line->setVisible(value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index);
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return Line(index) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    QCPGraph *Line(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_lines.size())
            return nullptr;
        return m_lines[static_cast<size_t>(index.row())];
    }

    QCustomPlot *m_plot;
    std::vector<QCPGraph *> m_lines;
};

struct ChartState {
    QPointer<QCustomPlot> Plot; // the plot these lines belong to
    QSharedPointer<QCPAxisTickerDateTime> Ticker;
    QPointer<QTimer> RefreshTimer;
    qint64 LastRefreshMs = 0;

    std::vector<QCPGraph *> Series;
    int Index[MaxDevices][MaxValues];

    // One column per recording step inside the window: its time (seconds since the epoch, the
    // axis's unit) and each line's reading, NaN where the step brought no point.
    std::deque<double> Times;
    std::vector<std::deque<float>> Values;

    DateTimeValue WindowStart = 0.0;
    bool WindowRestart = true;
    double AxisMin = 0.0;
    double AxisMax = 0.0;
};

ChartState &State()
{
    static ChartState state;
    return state;
}

LegendModel &LegendOf(const TimeChart &chart)
{
    return *static_cast<LegendModel *>(chart.Legend()->model());
}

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

void ClearIndex(ChartState &s)
{
    for (auto &row : s.Index)
        std::fill(std::begin(row), std::end(row), -1);
}

void SetWindow(ChartState &s, DateTimeValue from, DateTimeValue to)
{
    s.AxisMin = ToAxisTime(from);
    s.AxisMax = ToAxisTime(to);
}

void ClearStore(ChartState &s)
{
    s.Times.clear();
    for (auto &values : s.Values)
        values.clear();
}

// Keeps only the steps the window still shows.
void DropOlderThan(ChartState &s, double seconds)
{
    while (!s.Times.empty() && s.Times.front() < seconds) {
        s.Times.pop_front();
        for (auto &values : s.Values)
            values.pop_front();
    }
}

// The chart of the main window, set up once per chart widget.
ChartState *Ready()
{
    if (!Widgets() || !Widgets()->Chart)
        return nullptr;
    ChartState &s = State();
    QCustomPlot *plot = Widgets()->Chart->Plot();
    if (s.Plot == plot)
        return &s;
    // A new chart widget: nothing of the old one is valid any more.
    s = ChartState{};
    s.Plot = plot;
    ClearIndex(s);
    s.Ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    plot->xAxis->setTicker(s.Ticker);
    s.RefreshTimer = new QTimer(Widgets()->Chart);
    s.RefreshTimer->setSingleShot(true);
    QObject::connect(s.RefreshTimer, &QTimer::timeout, Widgets()->Chart, [] { RefreshChart(); });
    return &s;
}

bool ChartShown()
{
    return Widgets() && Widgets()->Chart && Widgets()->Chart->isVisible();
}

// While the chart is shown the lines follow the store, at most half of the main thread's time
// going to it; a hidden chart is refreshed when it is shown.
void ScheduleRefresh(ChartState &s)
{
    if (!ChartShown() || !s.RefreshTimer || s.RefreshTimer->isActive())
        return;
    s.RefreshTimer->start(static_cast<int>(std::min<qint64>(s.LastRefreshMs, 5000)));
}

void RefreshSoon(const QCustomPlot &plot)
{
    ChartState &s = State();
    if (s.Plot == &plot)
        ScheduleRefresh(s);
}

// The steps [first, end) of the store that fall in one pixel column.
struct ColumnRun {
    size_t first;
    size_t end;
};

// With more steps than twice the plot's width, the steps grouped by pixel column, once for all
// lines; none when every step is drawn.
std::vector<ColumnRun> ColumnRuns(const ChartState &s, int columns)
{
    std::vector<ColumnRun> runs;
    const size_t n = s.Times.size();
    if (n <= 2 * static_cast<size_t>(columns))
        return runs;
    runs.reserve(2 * static_cast<size_t>(columns));
    const double scale = columns / (s.AxisMax > s.AxisMin ? s.AxisMax - s.AxisMin : 1.0);
    int column = -1;
    for (size_t k = 0; k < n; ++k) {
        const int c = std::clamp(static_cast<int>((s.Times[k] - s.AxisMin) * scale), 0, columns - 1);
        if (c != column) {
            runs.push_back({k, k + 1});
            column = c;
        } else {
            runs.back().end = k + 1;
        }
    }
    return runs;
}

// A line's points inside the window: every step's, or with column runs the lowest and the highest
// point of each pixel column, in time order, which draws the same line.
QVector<QCPGraphData> ThinnedPoints(const ChartState &s, const std::deque<float> &values,
                                    const std::vector<ColumnRun> &runs)
{
    QVector<QCPGraphData> points;
    if (runs.empty()) {
        points.reserve(static_cast<qsizetype>(values.size()));
        auto time = s.Times.begin();
        for (const float y : values) {
            if (!std::isnan(y))
                points.append(QCPGraphData(*time, y));
            ++time;
        }
        return points;
    }
    points.reserve(2 * static_cast<qsizetype>(runs.size()));
    auto value = values.begin();
    for (const ColumnRun &run : runs) {
        size_t low = run.end;
        size_t high = run.end;
        float lowValue = 0.0f;
        float highValue = 0.0f;
        for (size_t k = run.first; k < run.end; ++k, ++value) {
            const float y = *value;
            if (std::isnan(y))
                continue;
            if (low == run.end) {
                low = high = k;
                lowValue = highValue = y;
            } else if (y < lowValue) {
                low = k;
                lowValue = y;
            } else if (y > highValue) {
                high = k;
                highValue = y;
            }
        }
        if (low == run.end)
            continue;
        if (high < low) {
            std::swap(low, high);
            std::swap(lowValue, highValue);
        }
        points.append(QCPGraphData(s.Times[low], lowValue));
        if (high != low)
            points.append(QCPGraphData(s.Times[high], highValue));
    }
    return points;
}

// Pixels per second and per unit of the value axis in the plot's data area at its last layout, or
// in the whole plot before one.
struct PixelScale {
    int columns;
    double x;
    double y;
};

PixelScale PlotScale(const ChartState &s)
{
    const QRect area = s.Plot->axisRect()->rect();
    const int columns = std::max(area.width() > 0 ? area.width() : s.Plot->width(), 1);
    const int rows = std::max(area.height() > 0 ? area.height() : s.Plot->height(), 1);
    const double span = s.AxisMax > s.AxisMin ? s.AxisMax - s.AxisMin : 1.0;
    const QCPRange values = s.Plot->yAxis->range();
    return {columns, columns / span, rows / (values.size() > 0 ? values.size() : 1.0)};
}

// Drops the points that lie within half a pixel of the straight line between their neighbours
// that stay, so the line looks the same with far fewer segments to draw: a steady or evenly
// changing reading keeps only where it turns. Every point kept is a point of the line.
void DropStraightRuns(QVector<QCPGraphData> &points, const PixelScale &scale)
{
    const qsizetype n = points.size();
    if (n < 3)
        return;
    constexpr double Tolerance = 0.5;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    // The run's first point, and the slopes from it that pass every point since within the tolerance.
    qsizetype anchor = 0;
    double ax = points[0].key * scale.x;
    double ay = points[0].value * scale.y;
    double low = -Unbounded;
    double high = Unbounded;
    qsizetype kept = 1;
    const auto startAt = [&](qsizetype k) {
        anchor = k;
        ax = points[k].key * scale.x;
        ay = points[k].value * scale.y;
        points[kept++] = points[k];
        low = -Unbounded;
        high = Unbounded;
    };
    for (qsizetype k = 1; k < n; ++k) {
        const double px = points[k].key * scale.x;
        const double py = points[k].value * scale.y;
        double dx = px - ax;
        if (dx > 0.0) {
            const double slope = (py - ay) / dx;
            if (slope >= low && slope <= high) {
                low = std::max(low, slope - Tolerance / dx);
                high = std::min(high, slope + Tolerance / dx);
                continue;
            }
        }
        // The previous point ends the straight run and starts the next one.
        if (anchor != k - 1)
            startAt(k - 1);
        dx = px - ax;
        if (dx > 0.0) {
            const double slope = (py - ay) / dx;
            low = slope - Tolerance / dx;
            high = slope + Tolerance / dx;
        } else {
            // A point at the same moment: kept, and the next run starts from it.
            startAt(k);
        }
    }
    if (anchor != n - 1)
        points[kept++] = points[n - 1];
    points.resize(kept);
}

void FillSeries(ChartState &s)
{
    s.Plot->xAxis->setRange(s.AxisMin, s.AxisMax);
    const PixelScale scale = PlotScale(s);
    const std::vector<ColumnRun> runs = ColumnRuns(s, scale.columns);
    // A clock set back brings steps out of time order: the lines then sort their points.
    const bool sorted = std::is_sorted(s.Times.begin(), s.Times.end());
    for (size_t i = 0; i < s.Series.size(); ++i) {
        QVector<QCPGraphData> points = ThinnedPoints(s, s.Values[i], runs);
        if (sorted)
            DropStraightRuns(points, scale);
        s.Series[i]->data()->set(points, sorted);
    }
}

// A long wide line stroked at once takes time growing much faster than its length (a minute for
// 1,800 dashed lines): wide lines are drawn segment by segment, their dash pattern carried on from
// one segment to the next. One-pixel lines keep the fast single stroke.
class ChartLine : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        QPen pen = painter->pen();
        if (pen.style() == Qt::NoPen || lines.size() < 2)
            return;
        applyDefaultAntialiasingHint(painter);
        if (pen.widthF() <= 1.0) {
            pen.setWidth(0);
            painter->setPen(pen);
            painter->drawPolyline(lines.constData(), static_cast<int>(lines.size()));
            return;
        }
        const bool dashed = pen.style() != Qt::SolidLine;
        double pattern = 0.0;
        for (const qreal dash : pen.dashPattern())
            pattern += dash;
        double offset = 0.0;
        for (qsizetype k = 1; k < lines.size(); ++k) {
            const QLineF segment(lines[k - 1], lines[k]);
            if (dashed) {
                pen.setDashOffset(offset);
                painter->setPen(pen);
                offset = pattern > 0.0 ? std::fmod(offset + segment.length() / pen.widthF(), pattern) : 0.0;
            }
            painter->drawLine(segment);
        }
    }
};

// Redrawing 1,800 lines at every resize would stall the window: a resize only takes the new size
// and asks for a throttled refresh, which thins the points to the new width and redraws.
class ChartPlot : public QCustomPlot {
public:
    explicit ChartPlot(QWidget *parent)
        : QCustomPlot(parent)
    {
        setObjectName(QStringLiteral("ChartPlot"));
        setAutoAddPlottableToLegend(false);
        legend->setVisible(false);
        setNotAntialiasedElements(QCP::aePlottables);
    }

    // The data area at the present size, before the points are thinned to its width.
    void LayOut()
    {
        setViewport(rect());
        updateLayout();
    }
    // A chart that is not shown gets its present size only as it is drawn into a bitmap: the lines
    // are filled and drawn then.
    void RefillWhenPainted() { m_refillWhenPainted = true; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        setViewport(rect());
        RefreshSoon(*this);
    }
    void showEvent(QShowEvent *event) override
    {
        QCustomPlot::showEvent(event);
        RefreshSoon(*this);
    }
    void paintEvent(QPaintEvent *event) override
    {
        if (m_refillWhenPainted && State().Plot == this) {
            LayOut();
            FillSeries(State());
            replot(rpQueuedRefresh);
        }
        m_refillWhenPainted = false;
        QCustomPlot::paintEvent(event);
    }

private:
    bool m_refillWhenPainted = false;
};

void StyleSeries(QCPGraph &series, const ComponentRecord &c, uint32_t v)
{
    series.setName(WideBufferToString(c.Name) + QStringLiteral(" # ") + WideBufferToString(c.ValueName[v]) +
                   QStringLiteral(" [") + WideBufferToString(c.Unit[v]) + u']');
    QPen pen(BgrColor(c.ChartColor[v]));
    pen.setWidth(static_cast<int>(std::min<uint32_t>(c.ChartSize[v], 8)) + 1);
    pen.setStyle(LineStyle(c.ChartType[v]));
    series.setPen(pen);
}

QLabel *ChartPageCaption()
{
    QWidget *page = Widgets()->PageChartPanel;
    if (auto *label = page->findChild<QLabel *>(QStringLiteral("PageChartPanelCaption"), Qt::FindDirectChildrenOnly))
        return label;
    auto *label = new QLabel(page);
    label->setObjectName(QStringLiteral("PageChartPanelCaption"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (page->layout())
        page->layout()->addWidget(label);
    return label;
}

} // namespace

TimeChart::TimeChart(QWidget *parent)
    : QWidget(parent)
    , m_plot(new ChartPlot(this))
    , m_legend(new QListView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_legend);

    m_legend->setObjectName(QStringLiteral("ChartLegend"));
    m_legend->setModel(new LegendModel(m_plot, m_legend));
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
}

void TimeChart::SetBackground(const QColor &colour)
{
    m_plot->setBackground(QBrush(colour));
    QPalette own = palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
    setAutoFillBackground(true);
}

void TimeChart::FitLegend()
{
    const int rows = m_legend->model()->rowCount();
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
    FitLegend();
}

// The axis draws a line break in a label as two lines.
QString ChartTimeFormat(uint32_t label)
{
    static const std::array<QString, 8> formats = {
        QStringLiteral("dd-MM-yy\nhh:mm:ss"), QStringLiteral("dd-MM-yy\nhh:mm"), QStringLiteral("dd-MM\nhh:mm"),
        QStringLiteral("dd-MM-yy"),           QStringLiteral("dd-MM \\ hh"),    QStringLiteral("dd-MM \\ hh:mm"),
        QStringLiteral("hh:mm:ss"),           QStringLiteral("hh:mm"),
    };
    return formats[label < formats.size() ? label : 0];
}

void SetupCharts()
{
    ChartState *s = Ready();
    if (!s)
        return;
    QLabel *caption = ChartPageCaption();
    if (!Project.UseChart) {
        Widgets()->Chart->setVisible(false);
        caption->setText(QStringLiteral("Wykres nieaktywny. Sprawdź Opcje->Ustawienia->Aktywność wykresu dla "
                                        "widoku „Przebiegi pomiarów\"."));
        caption->setVisible(true);
        return;
    }
    Widgets()->Chart->setVisible(true);
    caption->clear();
    caption->setVisible(false);
    const DateTimeValue now = NowDateTimeValue();

    // The legend lets go of the lines before the plot deletes them.
    LegendModel &legend = LegendOf(*Widgets()->Chart);
    legend.Show({});
    s->Plot->clearGraphs();
    s->Series.clear();
    s->Values.clear();
    s->Times.clear();
    ClearIndex(*s);
    s->Ticker->setDateTimeFormat(ChartTimeFormat(Project.ChartXLabel));

    const uint32_t deviceCount = DevicesInUse(Project);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &c = Project.Components[d];
        for (uint32_t v = 0; v < ValuesOf(c); ++v) {
            QCPGraph *series = new ChartLine(s->Plot->xAxis, s->Plot->yAxis);
            StyleSeries(*series, c, v);
            s->Index[d][v] = static_cast<int>(s->Series.size());
            s->Series.push_back(series);
        }
    }
    s->Values.resize(s->Series.size());
    legend.Show(s->Series);
    Widgets()->Chart->FitLegend();

    s->WindowStart = 0.0;
    s->WindowRestart = true;
    s->Plot->yAxis->setRange(Project.ChartYMin, Project.ChartYMax);
    SetWindow(*s, now, now + Project.ChartSize / SecondsPerDay + Project.ChartDays);
    RefreshChart();
}

void ResetCharts()
{
    ChartState *s = Ready();
    if (!s)
        return;
    const DateTimeValue now = NowDateTimeValue();
    s->WindowStart = 0.0;
    s->WindowRestart = true;
    ClearStore(*s);
    // Until the next step the window has the width of ChartSize alone.
    SetWindow(*s, now, now + Project.ChartSize / SecondsPerDay);
    RefreshChart();
}

void AddChartStep(DateTimeValue time, const std::function<float(uint32_t device, uint32_t value)> &reading)
{
    ChartState *s = Ready();
    if (!s)
        return;
    s->Times.push_back(ToAxisTime(time));
    const float low = Project.ChartYMin;
    const float high = Project.ChartYMax;
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        for (uint32_t v = 0; v < MaxValues; ++v) {
            const int i = s->Index[d][v];
            if (i < 0)
                continue;
            float y = reading(d, v);
            if (y == NoValue || std::isnan(y)) {
                y = NoPoint;
            } else {
                if (y < low)
                    y = low;
                if (y > high)
                    y = high;
            }
            s->Values[static_cast<size_t>(i)].push_back(y);
        }
    }

    if (s->WindowRestart) {
        s->WindowStart = time;
        s->WindowRestart = false;
    }
    const double width = Project.ChartSize / SecondsPerDay + Project.ChartDays;
    if (time <= s->WindowStart + width)
        SetWindow(*s, s->WindowStart, s->WindowStart + width);
    else
        SetWindow(*s, time - width, time);
    DropOlderThan(*s, s->AxisMin);
    ScheduleRefresh(*s);
}

void RefreshChart()
{
    ChartState *s = Ready();
    if (!s)
        return;
    QElapsedTimer timer;
    timer.start();
    auto *plot = static_cast<ChartPlot *>(s->Plot.data());
    const bool shown = ChartShown();
    if (shown)
        plot->LayOut();
    FillSeries(*s);
    if (shown)
        plot->replot(QCustomPlot::rpQueuedRefresh);
    s->LastRefreshMs = timer.elapsed();
}

bool SaveChartBitmap(const QString &path)
{
    ChartState *s = Ready();
    if (!s)
        return false;
    static_cast<ChartPlot *>(s->Plot.data())->RefillWhenPainted();
    const QPixmap picture = Widgets()->Chart->grab();
    return !picture.isNull() && picture.save(path, "BMP");
}

QCPGraph *ChartSeriesOf(uint32_t device, uint32_t value)
{
    ChartState *s = Ready();
    if (!s || device >= MaxDevices || value >= MaxValues || s->Index[device][value] < 0)
        return nullptr;
    return s->Series[static_cast<size_t>(s->Index[device][value])];
}

qsizetype StoredChartSteps()
{
    const ChartState *s = Ready();
    return s ? static_cast<qsizetype>(s->Times.size()) : 0;
}

} // namespace zorva

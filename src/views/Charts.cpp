#include "views/Charts.h"

#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "views/ComponentPanels.h"
#include "views/PlotLibrary.h"

#include <QAbstractListModel>
#include <QAction>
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
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace zorva {

// A point of a line in the picture's pixels: pixel (c, r) covers [c, c + 1) x [r, r + 1).
// `along` is the length of the line up to the point, where its dash pattern stands.
struct PixelPoint {
    float x;
    float y;
    float along;
};

// The threads that draw the chart's picture with the main thread, started at the first drawing and
// kept: a refresh is several short drawings, and starting threads for each would cost more than
// some of them. One caller at a time.
class ChartThreads {
public:
    ChartThreads() = default;
    ChartThreads(const ChartThreads &) = delete;
    ChartThreads &operator=(const ChartThreads &) = delete;
    ~ChartThreads()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // The most that Run puts to work, the caller among them.
    static size_t Most() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

    // Runs `work` on `count` threads at once (at most Most()), the caller among them, and waits for them.
    void Run(size_t count, const std::function<void()> &work)
    {
        count = std::clamp<size_t>(count, 1, Most());
        if (count == 1) {
            work();
            return;
        }
        while (m_threads.size() < count - 1)
            m_threads.emplace_back([this] { Serve(); });
        {
            const std::lock_guard lock(m_mutex);
            m_work = &work;
            m_wanted = count - 1;
            m_running = count - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        work();
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_running == 0; });
        m_work = nullptr;
    }

private:
    void Serve()
    {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void()> *work = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_wanted > 0); });
                if (m_stop)
                    return;
                seen = m_generation;
                --m_wanted;
                work = m_work;
            }
            (*work)();
            const std::lock_guard lock(m_mutex);
            if (--m_running == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void()> *m_work = nullptr;
    size_t m_wanted = 0;  // threads still to take the present work
    size_t m_running = 0; // threads still on it
    uint64_t m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// One row per line: its check box shows and hides the line, its text is in the line's colour
// (faded while hidden), its symbol the colour alone, without a pen.
class ChartLegendModel : public QAbstractListModel {
public:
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
        return Line(index) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    ChartLine *Line(const QModelIndex &index) const
    {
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
    explicit ChartLinesLayer(QCustomPlot *plot)
        : QCPLayerable(plot, QStringLiteral("main"))
    {
    }

    // The picture stays the chart's: it is drawn anew into the same memory.
    void SetPicture(const QImage *picture) { m_picture = picture; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override {}
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter *painter) override
    {
        if (m_picture && !m_picture->isNull())
            painter->drawImage(QRectF(mParentPlot->axisRect()->rect()), *m_picture);
    }

private:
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

constexpr double SecondsPerDay = 86400.0;
// Lines whose points are held at once while drawing.
constexpr size_t LinesPerBatch = 256;
constexpr size_t StripsPerThread = 4;
// By ChartXLabel; the axis draws a line break in a label as two lines.
constexpr std::array<QStringView, 8> TimeFormats = {
    u"dd-MM-yy\nhh:mm:ss", u"dd-MM-yy\nhh:mm", u"dd-MM\nhh:mm", u"dd-MM-yy",
    u"dd-MM \\ hh",       u"dd-MM \\ hh:mm", u"hh:mm:ss",     u"hh:mm",
};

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
    pen.setWidth(static_cast<int>(std::min<uint32_t>(c.ChartSize[v], 8)) + 1);
    pen.setStyle(LineStyle(c.ChartType[v]));
    return {d, v,
            WideBufferToString(c.Name) + QStringLiteral(" # ") + WideBufferToString(c.ValueName[v]) +
                QStringLiteral(" [") + WideBufferToString(c.Unit[v]) + u']',
            pen, true};
}

// Where the picture lies: pixel columns on a grid fixed to time, so that what is drawn stays in its
// column as the window moves on and a refresh redraws only the columns whose lines changed. Grid
// column floor(t * scale + 0.5) holds time t; the picture's first column is grid column `base`, so
// the window's ends fall on the centres of the first and last column within half a pixel. The value
// axis's ends fall on the centres of the first and last row.
struct PixelGrid {
    int width = 1; // the picture's pixels
    int height = 1;
    double scale = 1.0; // pixels per second
    int64_t base = 0;
    double low = 0.0;
    double high = 1.0;
    double yScale = 1.0; // pixels per unit of the value axis
    bool everyBucket = false;

    double X(double time) const { return time * scale + 0.5 - static_cast<double>(base); }
    double Y(double value) const { return (high - value) * yScale + 0.5; }
};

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
    grid.scale = std::max(grid.width - 1, 1) / (to > from ? to - from : 1.0);
    grid.base = static_cast<int64_t>(std::floor(from * grid.scale + 0.5));
    grid.low = values.lower;
    grid.high = values.upper;
    grid.yScale = (grid.height - 1) / (values.size() > 0 ? values.size() : 1.0);
    // With no more buckets than twice the columns every bucket's points are drawn.
    grid.everyBucket = store.BucketCount() <= 2 * static_cast<qsizetype>(grid.width);
    return grid;
}

std::vector<ChartStore::ColumnRun> RunsOf(const ChartStore &store, const PixelGrid &grid)
{
    return store.GridRuns(grid.scale, 0.5, grid.base + grid.width - 1, grid.everyBucket);
}

// The points of a line are thinned in blocks of grid columns, each block on its own, so that a change
// of the readings in one block changes the points of that block alone.
constexpr int64_t BlockColumns = 32;

int64_t BlockOf(int64_t column)
{
    return column >= 0 ? column / BlockColumns : -((-column + BlockColumns - 1) / BlockColumns);
}

// The runs of each block that has any: block k's runs are [begin[j], begin[j + 1]) where block[j] is k.
struct RunBlocks {
    std::vector<int64_t> block;
    std::vector<size_t> begin; // one more than the blocks: the last is the count of runs

    explicit RunBlocks(const std::vector<ChartStore::ColumnRun> &runs)
    {
        for (size_t r = 0; r < runs.size(); ++r) {
            const int64_t k = BlockOf(runs[r].column);
            if (block.empty() || block.back() != k) {
                block.push_back(k);
                begin.push_back(r);
            }
        }
        begin.push_back(runs.size());
    }
    // The blocks from the first at or after `from` on.
    size_t FirstAtOrAfter(int64_t from) const
    {
        return static_cast<size_t>(std::lower_bound(block.begin(), block.end(), from) - block.begin());
    }
    // The blocks before the first after `to`.
    size_t EndAfter(int64_t to) const
    {
        return static_cast<size_t>(std::upper_bound(block.begin(), block.end(), to) - block.begin());
    }
};

// Drops the points that lie within half a pixel of the straight line between their neighbours
// that stay, so the line looks the same with far fewer segments to draw: a steady or evenly
// changing reading keeps only where it turns. Every point kept is a point of the line. Works on the
// points from `first` on.
void DropStraightRuns(QVector<QPointF> &points, qsizetype first, double xScale, double yScale)
{
    const qsizetype n = points.size();
    if (n - first < 3)
        return;
    constexpr double Tolerance = 0.5;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    // The run's first point, and the slopes from it that pass every point since within the tolerance.
    qsizetype anchor = first;
    double ax = points[first].x() * xScale;
    double ay = points[first].y() * yScale;
    double low = -Unbounded;
    double high = Unbounded;
    qsizetype kept = first + 1;
    const auto startAt = [&](qsizetype k) {
        anchor = k;
        ax = points[k].x() * xScale;
        ay = points[k].y() * yScale;
        points[kept++] = points[k];
        low = -Unbounded;
        high = Unbounded;
    };
    for (qsizetype k = first + 1; k < n; ++k) {
        const double px = points[k].x() * xScale;
        const double py = points[k].y() * yScale;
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

// A line's points as drawn, in time and value, over the blocks [first, end) of `blocks`: the extremes
// of each pixel column, without the straight runs of each block. `done` hears of each block with a
// point: its number and where its points start.
template <typename BlockDone>
void BlockPoints(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const RunBlocks &blocks, size_t first, size_t end, const PixelGrid &grid, QVector<QPointF> &points,
                 BlockDone &&done)
{
    for (size_t j = first; j < end; ++j) {
        const qsizetype start = points.size();
        store.AppendLinePoints(line, std::span(runs).subspan(blocks.begin[j], blocks.begin[j + 1] - blocks.begin[j]),
                               points);
        DropStraightRuns(points, start, grid.scale, grid.yScale);
        if (points.size() > start)
            done(blocks.block[j], start);
    }
}

// The points in the picture's pixels. Across the picture is in steps of 1/1024 pixel, which a float
// holds exactly at any column: a point lies at the same place in the picture moved on by whole
// columns as in one drawn afresh, so both draw the same pixels.
void AddPixels(const QVector<QPointF> &points, qsizetype from, const PixelGrid &grid, std::vector<PixelPoint> &pixels)
{
    for (qsizetype k = from; k < points.size(); ++k) {
        pixels.push_back({static_cast<float>(std::round(grid.X(points[k].x()) * 1024.0) / 1024.0),
                          static_cast<float>(grid.Y(points[k].y())), 0.0f});
    }
}

float Distance(const PixelPoint &a, const PixelPoint &b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Where the dash pattern stands at each point of the blocks [from, to) of `points`, whose blocks
// start as `starts` says: at a block's first point, its grid column taken round the pattern, then
// on along the block's points. So a block's dashes follow from its own points, however the line
// was drawn before, and a flat line's dashes run on unbroken from one block to the next.
void AlongInBlocks(std::vector<PixelPoint> &points, size_t from, size_t to,
                   const std::vector<std::pair<int64_t, size_t>> &starts, const PixelGrid &grid, double period)
{
    if (period <= 0.0)
        return;
    for (size_t j = 0; j < starts.size(); ++j) {
        const size_t first = from + starts[j].second;
        const size_t end = j + 1 < starts.size() ? from + starts[j + 1].second : to;
        double along = std::fmod(static_cast<double>(points[first].x) + static_cast<double>(grid.base), period);
        points[first].along = static_cast<float>(along);
        for (size_t k = first + 1; k < end; ++k) {
            along += Distance(points[k - 1], points[k]);
            points[k].along = static_cast<float>(along);
        }
    }
}

// How a line is drawn: its colour, its width in pixels and its dash pattern in pixels (on, off, ...;
// none for a solid line).
struct Stroke {
    uint32_t colour;
    int width;
    std::vector<double> pattern;
    double period;
};

Stroke StrokeOf(const QPen &pen, qreal pixelRatio)
{
    const int width = std::max(1, static_cast<int>(std::lround(std::max(pen.widthF(), 1.0) * pixelRatio)));
    Stroke stroke{qPremultiply(pen.color().rgba()), width, {}, 0.0};
    if (pen.style() != Qt::SolidLine) {
        for (const qreal dash : pen.dashPattern()) {
            stroke.pattern.push_back(dash * width);
            stroke.period += dash * width;
        }
    }
    return stroke;
}

// One strip of the picture's columns, drawn by one thread.
//
// The lines are drawn from the last to the first, and a pixel that a later line has covered is never
// drawn again: the picture is that of the lines drawn in order, each pixel written once however
// many lines cross it, and a part of a line that lies wholly under later ones is passed over.
//
// A line's points run from left to right, so within one column its centre line covers one run of
// rows (a dashed line: the runs of its dashes). A line w pixels wide covers each run widened to w
// rows, in the w columns around it; as the runs of neighbouring columns touch, a solid line covers
// one run of rows in each column. The cost grows with the columns and the dashes, not the width.
class StripPainter {
public:
    StripPainter(uint32_t *pixels, qsizetype stride, int height, int first, int end)
        : m_pixels(pixels)
        , m_stride(stride)
        , m_height(height)
        , m_first(first)
        , m_end(end)
        , m_words((height + 63) / 64)
        , m_covered(static_cast<size_t>(std::max(end - first, 0) * m_words), 0)
        , m_open(static_cast<size_t>(std::max(end - first, 0)), height)
        , m_openColumns(std::max(end - first, 0))
        , m_columns(static_cast<size_t>(std::max(end - first, 0)))
    {
    }

    void Line(const std::vector<PixelPoint> &points, const Stroke &stroke)
    {
        if (points.size() < 2 || m_first >= m_end || m_openColumns == 0)
            return;
        m_stroke = &stroke;
        m_before = (stroke.width - 1) / 2;
        m_after = stroke.width - 1 - m_before;
        // The centre line's columns whose runs reach the strip.
        m_low = m_first - m_after;
        m_high = m_end - 1 + m_before;
        m_centre.assign(static_cast<size_t>(m_high - m_low + 1), Run{});
        m_pieces.clear();
        // From the last point left of those columns.
        const auto from = std::lower_bound(points.begin(), points.end(), static_cast<double>(m_low),
                                           [](const PixelPoint &p, double x) { return p.x < x; });
        size_t k = from == points.begin() ? 0 : static_cast<size_t>(from - points.begin()) - 1;
        for (; k + 1 < points.size() && points[k].x < m_high + 1; ++k)
            Segment(points[k], points[k + 1]);

        // Each column of the strip: the rows the line covers there, and whether any is still open.
        for (int c = m_first; c < m_end; ++c) {
            Run run;
            for (int from = std::max(m_low, c - m_after), to = std::min(m_high, c + m_before); from <= to; ++from)
                run.Add(m_centre[static_cast<size_t>(from - m_low)]);
            Column &column = m_columns[static_cast<size_t>(c - m_first)];
            column.rows = run.Widened(m_before, m_after);
            column.open = !run.Empty() && m_open[static_cast<size_t>(c - m_first)] > 0 &&
                          !Covered(c, column.rows.top, column.rows.bottom);
        }
        if (stroke.period <= 0.0) {
            for (int c = m_first; c < m_end; ++c) {
                const Column &column = m_columns[static_cast<size_t>(c - m_first)];
                if (column.open)
                    Cover(c, column.rows.top, column.rows.bottom);
            }
            return;
        }
        // The pattern is found anew where a segment starts, and moves on along the pieces of each.
        PatternAt pattern;
        double at = std::numeric_limits<double>::quiet_NaN();
        for (const Piece &piece : m_pieces) {
            if (piece.along != at)
                pattern = Pattern(piece.along);
            if (Reaches(piece.column))
                Dashes(piece, pattern);
            else
                Advance(pattern, piece.length);
            at = piece.along + piece.length;
        }
    }

private:
    struct Run {
        int top = std::numeric_limits<int>::max();
        int bottom = std::numeric_limits<int>::min();

        bool Empty() const { return top > bottom; }
        void Add(int from, int to)
        {
            top = std::min(top, from);
            bottom = std::max(bottom, to);
        }
        void Add(const Run &other) { Add(other.top, other.bottom); }
        Run Widened(int before, int after) const
        {
            return Empty() ? *this : Run{top - before, bottom + after};
        }
    };
    struct Column {
        Run rows;
        bool open = false;
    };
    // The centre line within one column, from y0 to y1, `length` long, starting `along` the line.
    struct Piece {
        int column;
        float y0;
        float y1;
        double length;
        double along;
    };

    static int Row(double y) { return static_cast<int>(std::floor(y)); }

    // The segment cut at the columns' edges; its dashes start where the pattern stands at its first
    // point.
    void Segment(const PixelPoint &a, const PixelPoint &b)
    {
        m_along = a.along;
        // Only a dashed line needs the length.
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        const double length = m_stroke->period > 0.0 ? std::sqrt(dx * dx + dy * dy) : 0.0;
        const double left = std::min(a.x, b.x);
        const double right = std::max(a.x, b.x);
        const int first = static_cast<int>(std::floor(left));
        const int last = static_cast<int>(std::floor(right));
        if (first == last) {
            AddPiece(first, a.y, b.y, length);
            return;
        }
        const double slope = (b.y - a.y) / (b.x - a.x);
        for (int c = first; c <= last; ++c) {
            const double x0 = std::clamp<double>(c, left, right);
            const double x1 = std::clamp<double>(c + 1, left, right);
            AddPiece(c, a.y + (x0 - a.x) * slope, a.y + (x1 - a.x) * slope, length * (x1 - x0) / (right - left));
        }
    }

    void AddPiece(int column, double y0, double y1, double length)
    {
        if (column >= m_low && column <= m_high) {
            m_centre[static_cast<size_t>(column - m_low)].Add(Row(std::min(y0, y1)), Row(std::max(y0, y1)));
            if (m_stroke->period > 0.0)
                m_pieces.push_back({column, static_cast<float>(y0), static_cast<float>(y1), length, m_along});
        }
        m_along += length;
    }

    // Whether a run of the centre line in this column reaches a strip column still open.
    bool Reaches(int column) const
    {
        const int last = std::min(m_end - 1, column + m_after);
        for (int c = std::max(m_first, column - m_before); c <= last; ++c) {
            if (m_columns[static_cast<size_t>(c - m_first)].open)
                return true;
        }
        return false;
    }

    // Where the dash pattern stands: the part it is in (even parts are drawn) and how far into it.
    struct PatternAt {
        size_t part = 0;
        double at = 0.0;
    };

    // A length taken round the pattern: from 0 up to its period.
    double Round(double length) const
    {
        const double period = m_stroke->period;
        const double rest = length - period * std::floor(length / period);
        return rest >= 0.0 && rest < period ? rest : 0.0;
    }

    PatternAt Pattern(double along) const
    {
        along = Round(along);
        PatternAt pattern;
        Advance(pattern, along);
        return pattern;
    }

    void Advance(PatternAt &pattern, double length) const
    {
        const std::vector<double> &parts = m_stroke->pattern;
        if (length >= m_stroke->period)
            length = Round(length);
        while (length > 0.0) {
            const double rest = parts[pattern.part] - pattern.at;
            if (length < rest) {
                pattern.at += length;
                return;
            }
            length -= rest;
            pattern.at = 0.0;
            pattern.part = (pattern.part + 1) % parts.size();
        }
    }

    // The drawn parts of the pattern along the piece, each into the open columns it reaches; the
    // pattern moves on by the piece's length.
    void Dashes(const Piece &piece, PatternAt &pattern)
    {
        const std::vector<double> &parts = m_stroke->pattern;
        const double length = piece.length;
        for (double s = 0.0;;) {
            const double rest = std::max(parts[pattern.part] - pattern.at, 0.0);
            if (pattern.part % 2 == 0) {
                const double next = std::min(length, s + rest);
                const double y0 = length > 0.0 ? piece.y0 + (piece.y1 - piece.y0) * s / length : piece.y0;
                const double y1 = length > 0.0 ? piece.y0 + (piece.y1 - piece.y0) * next / length : piece.y1;
                const int top = Row(std::min(y0, y1)) - m_before;
                const int bottom = Row(std::max(y0, y1)) + m_after;
                const int last = std::min(m_end - 1, piece.column + m_after);
                for (int c = std::max(m_first, piece.column - m_before); c <= last; ++c) {
                    if (m_columns[static_cast<size_t>(c - m_first)].open)
                        Cover(c, top, bottom);
                }
            }
            if (s + rest > length) {
                pattern.at += length - s;
                return;
            }
            s += rest;
            pattern.at = 0.0;
            pattern.part = (pattern.part + 1) % parts.size();
        }
    }

    // The rows [top, bottom] of a column, clipped to the picture, as bits of its coverage words.
    // Stops as soon as the visitor says so.
    template <typename Visit>
    bool Words(int column, int top, int bottom, Visit &&visit)
    {
        top = std::max(top, 0);
        bottom = std::min(bottom, m_height - 1);
        uint64_t *words = m_covered.data() + static_cast<size_t>(column - m_first) * static_cast<size_t>(m_words);
        for (int w = top / 64; top <= bottom && w <= bottom / 64; ++w) {
            const int from = std::max(top - w * 64, 0);
            const int to = std::min(bottom - w * 64, 63);
            const uint64_t mask =
                (to == 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1) & ~((uint64_t{1} << from) - 1);
            if (!visit(words[w], mask, w * 64))
                return false;
        }
        return true;
    }

    bool Covered(int column, int top, int bottom)
    {
        return Words(column, top, bottom, [](uint64_t &word, uint64_t mask, int) { return (word & mask) == mask; });
    }

    void Cover(int column, int top, int bottom)
    {
        const uint32_t colour = m_stroke->colour;
        int drawn = 0;
        Words(column, top, bottom, [&](uint64_t &word, uint64_t mask, int row) {
            for (uint64_t open = mask & ~word; open != 0; open &= open - 1, ++drawn)
                m_pixels[static_cast<qsizetype>(row + std::countr_zero(open)) * m_stride + column] = colour;
            word |= mask;
            return true;
        });
        int &open = m_open[static_cast<size_t>(column - m_first)];
        if (drawn > 0 && open > 0 && open - drawn <= 0)
            --m_openColumns;
        open -= drawn;
    }

    uint32_t *m_pixels;
    qsizetype m_stride;
    int m_height;
    int m_first;
    int m_end;
    int m_words;
    std::vector<uint64_t> m_covered; // per column of the strip, a bit per row: drawn by a later line
    std::vector<int> m_open;         // per column of the strip, the rows not drawn yet
    int m_openColumns;               // the columns of the strip with a row not drawn yet

    // The line being drawn: its stroke and the rows it widens to before and after the centre line;
    // the centre line's runs by column from m_low to m_high, its pieces when dashed, how far along
    // the line the pattern stands, and what it covers in each column of the strip.
    const Stroke *m_stroke = nullptr;
    int m_before = 0;
    int m_after = 0;
    int m_low = 0;
    int m_high = 0;
    double m_along = 0.0;
    std::vector<Run> m_centre;
    std::vector<Piece> m_pieces;
    std::vector<Column> m_columns;
};

// Runs `work(i)` for every i below `count` on the drawing threads.
void ForEachOnThreads(ChartThreads &threads, size_t count, const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next = 0;
    threads.Run(std::max<size_t>(count / 16, 1), [&] {
        for (size_t i; (i = next++) < count;)
            work(i);
    });
}

// Paints the picture's columns [first, end) afresh with every shown line, as drawn one after the
// other. From the last line on, a batch of lines at a time: the threads find the batch's points
// (`pointsOf`, a line at a time), then draw them, a strip of columns at a time. Returns the count of
// columns painted.
int PaintColumns(ChartThreads &threads, std::vector<std::vector<PixelPoint>> &points, QImage &picture, int first,
                  int end, const std::vector<ChartLine> &lines, const std::vector<Stroke> &strokes,
                  const std::function<void(size_t line, std::vector<PixelPoint> &points)> &pointsOf)
{
    first = std::max(first, 0);
    end = std::min(end, picture.width());
    if (first >= end)
        return 0;
    auto *pixels = reinterpret_cast<uint32_t *>(picture.bits());
    const qsizetype stride = picture.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    const int height = picture.height();
    for (int y = 0; y < height; ++y)
        std::fill(pixels + y * stride + first, pixels + y * stride + end, 0u);
    const size_t count = ChartThreads::Most();
    // More strips than threads, taken in turn, so that a thread the system holds back holds up
    // little of the work.
    const size_t columns = static_cast<size_t>(end - first);
    const size_t stripCount = std::clamp<size_t>(StripsPerThread * count, 1, std::max<size_t>(columns / 8, 1));
    std::vector<StripPainter> strips;
    strips.reserve(stripCount);
    for (size_t s = 0; s < stripCount; ++s) {
        strips.emplace_back(pixels, stride, height, first + static_cast<int>(columns * s / stripCount),
                            first + static_cast<int>(columns * (s + 1) / stripCount));
    }
    // Every line in one batch when few columns are painted: their points are few, and each batch
    // costs the threads two waits for each other.
    const size_t batch = columns * 4 < static_cast<size_t>(picture.width()) ? lines.size() : LinesPerBatch;
    points.resize(std::min(batch, lines.size()));
    std::atomic<size_t> nextLine = 0;
    std::atomic<size_t> nextStrip = 0;
    std::barrier<> batchDone(static_cast<std::ptrdiff_t>(count));
    threads.Run(count, [&] {
        for (size_t end = lines.size(); end > 0;) {
            const size_t begin = end > batch ? end - batch : 0;
            for (size_t i; (i = begin + nextLine++) < end;) {
                points[i - begin].clear();
                if (lines[i].visible)
                    pointsOf(i, points[i - begin]);
            }
            batchDone.arrive_and_wait();
            nextLine = 0;
            for (size_t s; (s = nextStrip++) < stripCount;) {
                for (size_t i = end; i-- > begin;)
                    strips[s].Line(points[i - begin], strokes[i]);
            }
            batchDone.arrive_and_wait();
            nextStrip = 0;
            end = begin;
        }
    });
    return end - first;
}

// A point of a line as kept between refreshes: x from the first grid column of its block.
struct KeptPoint {
    float x;
    float y;
    float along;
};

} // namespace

// The picture of the lines and what it was drawn from, so that a refresh redraws only the columns
// whose lines changed: those of the steps since, and those of the buckets dropped at the window's
// start. Per block of grid columns and line, the first and last point drawn there.
class ChartRaster {
public:
    void Invalidate() { m_valid = false; }
    // A step at `time` (axis seconds) is stored; a step before the last one draws the whole picture.
    void StepAdded(double time)
    {
        if (time < m_lastStep)
            m_valid = false;
        m_lastStep = time;
        m_dirtyFrom = std::min(m_dirtyFrom, time);
    }
    // Draws the lines into the picture; the count of columns painted.
    int Draw(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines, const PixelGrid &grid,
             qreal pixelRatio);

private:
    struct Ends {
        KeptPoint first;
        KeptPoint last;
        bool any = false;
    };
    struct Key {
        int width = 0;
        int height = 0;
        double scale = 0.0;
        double low = 0.0;
        double high = 0.0;
        bool everyBucket = false;
        double bucketWidth = 0.0;
        size_t lines = 0;
        bool operator==(const Key &) const = default;
    };

    void DrawWhole(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                   const std::vector<Stroke> &strokes, const PixelGrid &grid,
                   const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks);
    // False when the changes reach so far that the whole picture is drawn instead.
    bool DrawChanges(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                     const std::vector<Stroke> &strokes, int margin, const PixelGrid &grid,
                     const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks);

    Ends &At(int64_t block, size_t line) { return m_blocks[static_cast<size_t>(block - m_firstBlock)][line]; }
    int64_t LastBlock() const { return m_firstBlock + static_cast<int64_t>(m_blocks.size()) - 1; }
    PixelPoint Pixel(int64_t block, const KeptPoint &p, const PixelGrid &grid) const
    {
        return {static_cast<float>(p.x + static_cast<double>(block * BlockColumns - grid.base)), p.y, p.along};
    }
    // The line's last point drawn before block `block`, or its first point after it.
    std::optional<PixelPoint> LastBefore(int64_t block, size_t line, const PixelGrid &grid);
    std::optional<PixelPoint> FirstAfter(int64_t block, size_t line, const PixelGrid &grid);
    // Keeps the ends of each block of the line's points [from, to), whose blocks start as `starts` says.
    void Keep(size_t line, const std::vector<PixelPoint> &points, size_t from, size_t to,
              const std::vector<std::pair<int64_t, size_t>> &starts, const PixelGrid &grid);
    void Forget(size_t line, int64_t fromBlock, int64_t toBlock);

    ChartThreads m_threads;
    int m_painted = 0; // columns painted by the present drawing
    // Kept from one drawing to the next: the points of a batch of lines, and per line its points in
    // time and value from the first block found again with the blocks' starts.
    std::vector<std::vector<PixelPoint>> m_batch;
    std::vector<QVector<QPointF>> m_shown;
    std::vector<std::vector<std::pair<int64_t, size_t>>> m_starts;
    bool m_valid = false;
    Key m_key;
    int64_t m_base = 0;
    double m_firstTime = 0.0;
    double m_lastStep = -std::numeric_limits<double>::infinity();
    double m_dirtyFrom = std::numeric_limits<double>::infinity();
    int64_t m_firstBlock = 0;
    std::deque<std::vector<Ends>> m_blocks;
};

std::optional<PixelPoint> ChartRaster::LastBefore(int64_t block, size_t line, const PixelGrid &grid)
{
    for (int64_t k = std::min(block - 1, LastBlock()); k >= m_firstBlock; --k) {
        const Ends &ends = At(k, line);
        if (ends.any)
            return Pixel(k, ends.last, grid);
    }
    return std::nullopt;
}

std::optional<PixelPoint> ChartRaster::FirstAfter(int64_t block, size_t line, const PixelGrid &grid)
{
    for (int64_t k = std::max(block + 1, m_firstBlock); k <= LastBlock(); ++k) {
        const Ends &ends = At(k, line);
        if (ends.any)
            return Pixel(k, ends.first, grid);
    }
    return std::nullopt;
}

void ChartRaster::Keep(size_t line, const std::vector<PixelPoint> &points, size_t from, size_t to,
                       const std::vector<std::pair<int64_t, size_t>> &starts, const PixelGrid &grid)
{
    for (size_t j = 0; j < starts.size(); ++j) {
        const int64_t block = starts[j].first;
        const size_t first = from + starts[j].second;
        const size_t last = (j + 1 < starts.size() ? from + starts[j + 1].second : to) - 1;
        const float origin = static_cast<float>(block * BlockColumns - grid.base);
        const auto kept = [&](const PixelPoint &p) { return KeptPoint{p.x - origin, p.y, p.along}; };
        At(block, line) = Ends{kept(points[first]), kept(points[last]), true};
    }
}

void ChartRaster::Forget(size_t line, int64_t fromBlock, int64_t toBlock)
{
    for (int64_t k = std::max(fromBlock, m_firstBlock); k <= std::min(toBlock, LastBlock()); ++k)
        At(k, line).any = false;
}

int ChartRaster::Draw(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                      const PixelGrid &grid, qreal pixelRatio)
{
    m_painted = 0;
    if (picture.size() != QSize(grid.width, grid.height) || picture.devicePixelRatio() != pixelRatio) {
        picture = QImage(grid.width, grid.height, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(pixelRatio);
        m_valid = false;
    }
    // The pens are read here: a pen works out its dash pattern as it is first asked for it.
    std::vector<Stroke> strokes;
    strokes.reserve(lines.size());
    int widest = 1;
    for (const ChartLine &line : lines) {
        strokes.push_back(StrokeOf(line.pen, pixelRatio));
        widest = std::max(widest, strokes.back().width);
    }
    const std::vector<ChartStore::ColumnRun> runs = RunsOf(store, grid);
    const RunBlocks blocks(runs);
    const Key key{grid.width,       grid.height,         grid.scale,  grid.low, grid.high,
                  grid.everyBucket, store.BucketWidth(), lines.size()};
    const bool whole = !m_valid || !(key == m_key) || grid.base < m_base || grid.base - m_base >= grid.width / 2 ||
                       runs.empty() || m_blocks.empty() ||
                       !DrawChanges(picture, store, lines, strokes, widest + 2, grid, runs, blocks);
    if (whole)
        DrawWhole(picture, store, lines, strokes, grid, runs, blocks);
    m_valid = true;
    m_key = key;
    m_base = grid.base;
    m_firstTime = store.FirstTime();
    m_dirtyFrom = std::numeric_limits<double>::infinity();
    return m_painted;
}

void ChartRaster::DrawWhole(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                            const std::vector<Stroke> &strokes, const PixelGrid &grid,
                            const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks)
{
    m_blocks.clear();
    m_firstBlock = blocks.block.empty() ? 0 : blocks.block.front();
    if (!blocks.block.empty()) {
        m_blocks.resize(static_cast<size_t>(blocks.block.back() - m_firstBlock + 1),
                        std::vector<Ends>(lines.size()));
    }
    m_painted += PaintColumns(m_threads, m_batch, picture, 0, grid.width, lines, strokes, [&](size_t i, std::vector<PixelPoint> &points) {
        thread_local QVector<QPointF> shown;
        thread_local std::vector<std::pair<int64_t, size_t>> starts;
        shown.clear();
        starts.clear();
        BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, 0, blocks.block.size(), grid, shown,
                    [&](int64_t block, qsizetype start) { starts.emplace_back(block, static_cast<size_t>(start)); });
        AddPixels(shown, 0, grid, points);
        AlongInBlocks(points, 0, points.size(), starts, grid, strokes[i].period);
        Keep(i, points, 0, points.size(), starts, grid);
    });
    // A batch of whole lines is large; the drawings of changes need far less.
    m_batch = {};
}

bool ChartRaster::DrawChanges(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                              const std::vector<Stroke> &strokes, int margin, const PixelGrid &grid,
                              const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks)
{
    const int64_t shift = grid.base - m_base;
    const int64_t pictureEnd = grid.base + grid.width; // grid columns
    const double firstTime = store.FirstTime();
    const bool dropped = !(firstTime == m_firstTime);
    const bool stepped = std::isfinite(m_dirtyFrom) || shift > 0;
    if (!dropped && !stepped)
        return true;

    // The columns of the steps since: from the bucket that holds the first of them.
    int64_t right = pictureEnd;
    if (stepped) {
        right = pictureEnd - shift;
        if (std::isfinite(m_dirtyFrom)) {
            right = std::min<int64_t>(
                right, static_cast<int64_t>(std::floor((m_dirtyFrom - store.BucketWidth()) * grid.scale + 0.5)));
        }
        right -= margin;
    }
    const int64_t changed = BlockOf(right);
    // Each line's points from that block on, and whether it has any: a line with new points may join
    // them to its last point before them, however far back that lies.
    const size_t count = lines.size();
    std::vector<QVector<QPointF>> &shown = m_shown;
    std::vector<std::vector<std::pair<int64_t, size_t>>> &starts = m_starts;
    shown.resize(count);
    starts.resize(count);
    std::vector<std::optional<PixelPoint>> before(count);
    const auto pointsFrom = [&](int64_t fromBlock) {
        const size_t first = blocks.FirstAtOrAfter(fromBlock);
        ForEachOnThreads(m_threads, count, [&](size_t i) {
            shown[i].clear();
            starts[i].clear();
            if (!lines[i].visible)
                return;
            BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, first, blocks.block.size(), grid, shown[i],
                        [&](int64_t block, qsizetype start) { starts[i].emplace_back(block, static_cast<size_t>(start)); });
            before[i] = LastBefore(fromBlock, i, grid);
        });
    };
    int64_t from = changed * BlockColumns;
    int64_t redrawn = changed - 1;
    if (stepped) {
        // From the block before, whose points hold each line's last point before the changed block.
        pointsFrom(redrawn);
        for (size_t i = 0; i < count; ++i) {
            const auto changedStart = std::find_if(starts[i].begin(), starts[i].end(),
                                                   [&](const auto &start) { return start.first >= changed; });
            if (changedStart == starts[i].end())
                continue;
            double last;
            if (changedStart->second > 0)
                last = grid.X(shown[i][static_cast<qsizetype>(changedStart->second) - 1].x());
            else if (before[i])
                last = before[i]->x;
            else
                continue;
            from = std::min<int64_t>(from, static_cast<int64_t>(std::floor(last)) + grid.base);
        }
        from -= margin;
        if (BlockOf(from - margin) < redrawn) {
            redrawn = BlockOf(from - margin);
            pointsFrom(redrawn);
        }
    }

    // The columns of the buckets dropped at the start: up to each line's first point after the
    // first block, where the line is as it was.
    int64_t leftEnd = grid.base;
    int64_t leftLast = m_firstBlock - 1; // the last block whose points are found again
    if (dropped) {
        const int64_t first = blocks.block.front();
        int64_t reach = (first + 1) * BlockColumns + margin;
        for (size_t i = 0; i < count; ++i) {
            if (!lines[i].visible)
                continue;
            if (const std::optional<PixelPoint> next = FirstAfter(first, i, grid))
                reach = std::max<int64_t>(reach, static_cast<int64_t>(std::floor(next->x)) + grid.base + margin);
        }
        leftEnd = reach;
        leftLast = BlockOf(reach + margin);
    }
    if (stepped && (from - grid.base <= 0 || leftLast >= redrawn || leftEnd > from))
        return false;
    if (dropped && leftEnd >= pictureEnd)
        return false;

    // The picture moves with the window; the columns it leaves are drawn below.
    if (shift > 0) {
        auto *pixels = reinterpret_cast<uint32_t *>(picture.bits());
        const qsizetype stride = picture.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
        for (int y = 0; y < grid.height; ++y) {
            uint32_t *row = pixels + y * stride;
            std::memmove(row, row + shift, static_cast<size_t>(grid.width - shift) * sizeof(uint32_t));
        }
    }
    // Room in the kept points for the blocks of the new steps.
    if (!blocks.block.empty()) {
        while (LastBlock() < blocks.block.back())
            m_blocks.emplace_back(count);
    }

    if (dropped) {
        const size_t end = blocks.EndAfter(leftLast);
        m_painted += PaintColumns(m_threads, m_batch, picture, 0, static_cast<int>(leftEnd - grid.base), lines, strokes,
                     [&](size_t i, std::vector<PixelPoint> &points) {
                         thread_local QVector<QPointF> found;
                         thread_local std::vector<std::pair<int64_t, size_t>> blockStarts;
                         found.clear();
                         blockStarts.clear();
                         BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, 0, end, grid, found,
                                     [&](int64_t block, qsizetype start) {
                                         blockStarts.emplace_back(block, static_cast<size_t>(start));
                                     });
                         AddPixels(found, 0, grid, points);
                         const size_t own = points.size();
                         AlongInBlocks(points, 0, own, blockStarts, grid, strokes[i].period);
                         // Joined to the line as it stays.
                         if (const std::optional<PixelPoint> next = FirstAfter(leftLast, i, grid))
                             points.push_back(*next);
                         Forget(i, m_firstBlock, leftLast);
                         Keep(i, points, 0, own, blockStarts, grid);
                     });
        // The blocks before the first bucket held are gone.
        while (!m_blocks.empty() && m_firstBlock < blocks.block.front()) {
            m_blocks.pop_front();
            ++m_firstBlock;
        }
    }
    if (stepped) {
        m_painted += PaintColumns(m_threads, m_batch, picture, static_cast<int>(from - grid.base), grid.width, lines, strokes,
                     [&](size_t i, std::vector<PixelPoint> &points) {
                         // Its last point before, as the drawing at the start may have left it.
                         const std::optional<PixelPoint> start = LastBefore(redrawn, i, grid);
                         if (start)
                             points.push_back(*start);
                         const size_t own = points.size();
                         AddPixels(shown[i], 0, grid, points);
                         AlongInBlocks(points, own, points.size(), starts[i], grid, strokes[i].period);
                         Forget(i, redrawn, LastBlock());
                         Keep(i, points, own, points.size(), starts[i], grid);
                     });
    }
    return true;
}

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
    FitLegend();
}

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
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(static_cast<int>(std::min<qint64>(m_lastRefreshMs, 5000)));
}

void TimeChart::SetWindow(DateTimeValue from, DateTimeValue to)
{
    m_axisMin = ToAxisTime(from);
    m_axisMax = ToAxisTime(to);
    m_plot->xAxis->setRange(m_axisMin, m_axisMax);
}

QString ChartTimeFormat(uint32_t label)
{
    return TimeFormats[label < TimeFormats.size() ? label : 0].toString();
}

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
    std::fill(chart.m_lineOf.begin(), chart.m_lineOf.end(), -1);
    const uint32_t deviceCount = DevicesInUse(project);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &c = project.Components[d];
        for (uint32_t v = 0; v < ValuesOf(c); ++v) {
            chart.m_lineOf[d * MaxValues + v] = static_cast<int>(chart.m_lines.size());
            chart.m_lines.push_back(MakeLine(c, d, v));
        }
    }
    chart.m_legendModel->EndRebuild();
    chart.FitLegend();
    chart.m_store = ChartStore::ForWindow(static_cast<qsizetype>(chart.m_lines.size()), project.ChartYMin,
                                          project.ChartYMax, project.ChartSize + project.ChartDays * SecondsPerDay);
    chart.m_readings.assign(chart.m_lines.size(), NoValue);
    chart.m_raster->Invalidate();

    if (auto ticker = chart.m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeFormat(ChartTimeFormat(project.ChartXLabel));
    chart.m_windowStart = 0.0;
    chart.m_windowRestart = true;
    chart.m_plot->yAxis->setRange(project.ChartYMin, project.ChartYMax);
    chart.SetWindow(now, now + project.ChartSize / SecondsPerDay + project.ChartDays);
    RefreshChart(chart);
}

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
    for (size_t i = 0; i < chart.m_lines.size(); ++i)
        chart.m_readings[i] = reading(chart.m_lines[i].device, chart.m_lines[i].value);
    const double at = ToAxisTime(time);
    chart.m_store.AddStep(at, chart.m_readings);
    chart.m_raster->StepAdded(at);

    if (chart.m_windowRestart) {
        chart.m_windowStart = time;
        chart.m_windowRestart = false;
    }
    const double width = project.ChartSize / SecondsPerDay + project.ChartDays;
    if (time <= chart.m_windowStart + width)
        chart.SetWindow(chart.m_windowStart, chart.m_windowStart + width);
    else
        chart.SetWindow(time - width, time);
    chart.m_store.DropBefore(chart.m_axisMin);
    chart.RedrawSoon();
}

void RefreshChart(TimeChart &chart)
{
    if (chart.isVisible())
        chart.Render();
    else
        chart.m_plot->RenderWhenPainted();
}

bool SaveChartBitmap(TimeChart &chart, const QString &path)
{
    chart.m_plot->RenderWhenPainted();
    const QPixmap picture = chart.grab();
    return !picture.isNull() && picture.save(path, "BMP");
}

const ChartLine *ChartSeriesOf(const TimeChart &chart, uint32_t device, uint32_t value)
{
    if (device >= MaxDevices || value >= MaxValues)
        return nullptr;
    const int line = chart.m_lineOf[device * MaxValues + value];
    return line < 0 ? nullptr : &chart.m_lines[static_cast<size_t>(line)];
}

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
                points, [](int64_t, qsizetype) {});
    return points;
}

qsizetype StoredChartSteps(const TimeChart &chart)
{
    return static_cast<qsizetype>(chart.Store().StepCount());
}

} // namespace zorva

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
#include <limits>
#include <thread>

namespace zorva {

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
constexpr size_t MaxThreads = 8;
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

// The data area of the plot and what it shows: the time window and the value axis, with pixels
// per second and per unit of the value axis.
struct PlotArea {
    QSize size;
    double from;
    double to;
    double low;
    double high;
    double xScale;
    double yScale;
};

// The data area at the plot's last layout, or the whole plot before one.
PlotArea AreaOf(const QCustomPlot &plot, double from, double to)
{
    const QRect rect = plot.axisRect()->rect();
    const int width = std::max(rect.width() > 0 ? rect.width() : plot.width(), 1);
    const int height = std::max(rect.height() > 0 ? rect.height() : plot.height(), 1);
    const QCPRange values = plot.yAxis->range();
    const double span = to > from ? to - from : 1.0;
    return {QSize(width, height),   from,           to, values.lower, values.upper, width / span,
            height / (values.size() > 0 ? values.size() : 1.0)};
}

// Drops the points that lie within half a pixel of the straight line between their neighbours
// that stay, so the line looks the same with far fewer segments to draw: a steady or evenly
// changing reading keeps only where it turns. Every point kept is a point of the line.
void DropStraightRuns(QVector<QPointF> &points, const PlotArea &area)
{
    const qsizetype n = points.size();
    if (n < 3)
        return;
    constexpr double Tolerance = 0.5;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    // The run's first point, and the slopes from it that pass every point since within the tolerance.
    qsizetype anchor = 0;
    double ax = points[0].x() * area.xScale;
    double ay = points[0].y() * area.yScale;
    double low = -Unbounded;
    double high = Unbounded;
    qsizetype kept = 1;
    const auto startAt = [&](qsizetype k) {
        anchor = k;
        ax = points[k].x() * area.xScale;
        ay = points[k].y() * area.yScale;
        points[kept++] = points[k];
        low = -Unbounded;
        high = Unbounded;
    };
    for (qsizetype k = 1; k < n; ++k) {
        const double px = points[k].x() * area.xScale;
        const double py = points[k].y() * area.yScale;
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

// A line's points as drawn: the extremes of each pixel column, without the straight runs.
void ShownPoints(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const PlotArea &area, QVector<QPointF> &points)
{
    store.LinePoints(line, runs, points);
    DropStraightRuns(points, area);
}

// A point of a line in the picture's pixels: pixel (c, r) covers [c, c + 1) x [r, r + 1).
// `along` is the length of the line up to the point, where its dash pattern stands.
struct PixelPoint {
    float x;
    float y;
    float along;
};

// A line's points in pixels: the window's ends on the centres of the first and last column, the
// value axis's ends on the centres of the first and last row.
void ToPixels(const QVector<QPointF> &points, const PlotArea &area, qreal pixelRatio, std::vector<PixelPoint> &pixels)
{
    const double x = (area.size.width() * pixelRatio - 1) / (area.to > area.from ? area.to - area.from : 1.0);
    const double y = (area.size.height() * pixelRatio - 1) / (area.high > area.low ? area.high - area.low : 1.0);
    pixels.clear();
    double along = 0.0;
    for (const QPointF &p : points) {
        const double px = (p.x() - area.from) * x + 0.5;
        const double py = (area.high - p.y()) * y + 0.5;
        if (!pixels.empty()) {
            const double dx = px - pixels.back().x;
            const double dy = py - pixels.back().y;
            along += std::sqrt(dx * dx + dy * dy);
        }
        pixels.push_back({static_cast<float>(px), static_cast<float>(py), static_cast<float>(along)});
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
        , m_columns(static_cast<size_t>(std::max(end - first, 0)))
    {
    }

    void Line(const std::vector<PixelPoint> &points, const Stroke &stroke)
    {
        if (points.size() < 2 || m_first >= m_end)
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
        m_along = points[k].along;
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
        if (m_pieces.empty())
            return;
        PatternAt pattern = Pattern(m_pieces.front().along);
        for (const Piece &piece : m_pieces) {
            if (Reaches(piece.column))
                Dashes(piece, pattern);
            else
                Advance(pattern, piece.length);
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
        float length;
        double along;
    };

    static int Row(double y) { return static_cast<int>(std::floor(y)); }

    // The segment cut at the columns' edges.
    void Segment(const PixelPoint &a, const PixelPoint &b)
    {
        const double length = b.along - a.along;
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
                m_pieces.push_back({column, static_cast<float>(y0), static_cast<float>(y1), static_cast<float>(length),
                                    m_along});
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

    PatternAt Pattern(double along) const
    {
        PatternAt pattern;
        Advance(pattern, along);
        return pattern;
    }

    void Advance(PatternAt &pattern, double length) const
    {
        const std::vector<double> &parts = m_stroke->pattern;
        if (length >= m_stroke->period)
            length = std::fmod(length, m_stroke->period);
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
        m_open[static_cast<size_t>(column - m_first)] -= drawn;
    }

    uint32_t *m_pixels;
    qsizetype m_stride;
    int m_height;
    int m_first;
    int m_end;
    int m_words;
    std::vector<uint64_t> m_covered; // per column of the strip, a bit per row: drawn by a later line
    std::vector<int> m_open;         // per column of the strip, the rows not drawn yet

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

// Runs `work` on `count` threads at once, this one among them, and waits for them.
void OnThreads(size_t count, const std::function<void()> &work)
{
    std::vector<std::thread> workers;
    for (size_t k = 1; k < count; ++k)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
}

// Every shown line, as drawn one after the other. From the last line on, a batch of lines at a time:
// the threads find the batch's points, a line at a time, then draw them, a strip of columns at a time.
void DrawLines(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines, const PlotArea &area,
               qreal pixelRatio)
{
    if (picture.size() != area.size * pixelRatio || picture.devicePixelRatio() != pixelRatio) {
        picture = QImage(area.size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(pixelRatio);
    }
    picture.fill(Qt::transparent);
    const std::vector<ChartStore::ColumnRun> runs = store.ColumnRuns(area.from, area.to, area.size.width());
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MaxThreads);

    // The pens are read here: a pen works out its dash pattern as it is first asked for it.
    std::vector<Stroke> strokes;
    strokes.reserve(lines.size());
    for (const ChartLine &line : lines)
        strokes.push_back(StrokeOf(line.pen, pixelRatio));
    auto *pixels = reinterpret_cast<uint32_t *>(picture.bits());
    const qsizetype stride = picture.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    const int width = picture.width();
    const int height = picture.height();
    // More strips than threads, taken in turn, so that a thread the system holds back holds up
    // little of the work.
    const size_t stripCount = std::clamp<size_t>(StripsPerThread * threads, 1, static_cast<size_t>(width));
    std::vector<StripPainter> strips;
    strips.reserve(stripCount);
    for (size_t s = 0; s < stripCount; ++s) {
        strips.emplace_back(pixels, stride, height, static_cast<int>(width * s / stripCount),
                            static_cast<int>(width * (s + 1) / stripCount));
    }
    std::vector<std::vector<PixelPoint>> points(std::min(LinesPerBatch, lines.size()));
    std::atomic<size_t> nextLine = 0;
    std::atomic<size_t> nextStrip = 0;
    std::barrier<> batchDone(static_cast<std::ptrdiff_t>(threads));
    OnThreads(threads, [&] {
        QVector<QPointF> shown;
        for (size_t end = lines.size(); end > 0;) {
            const size_t begin = end > LinesPerBatch ? end - LinesPerBatch : 0;
            for (size_t i; (i = begin + nextLine++) < end;) {
                points[i - begin].clear();
                if (!lines[i].visible)
                    continue;
                ShownPoints(store, static_cast<qsizetype>(i), runs, area, shown);
                ToPixels(shown, area, pixelRatio, points[i - begin]);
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
}

} // namespace

TimeChart::TimeChart(QWidget *parent)
    : QWidget(parent)
    , m_lineOf(static_cast<size_t>(MaxDevices) * MaxValues, -1)
    , m_refreshTimer(new QTimer(this))
    , m_plot(new ChartPlot(
          this, [this] { Render(); }, [this] { RedrawSoon(); }))
    , m_linesLayer(new ChartLinesLayer(m_plot))
    , m_legend(new QListView(this))
    , m_legendModel(new ChartLegendModel(m_lines, [this] { RefreshChart(*this); }, m_legend))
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
    DrawLines(m_picture, m_store, m_lines, AreaOf(*m_plot, m_axisMin, m_axisMax), m_plot->devicePixelRatioF());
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
    // Until the next step the window has the width of ChartSize alone.
    chart.SetWindow(now, now + project.ChartSize / SecondsPerDay);
    RefreshChart(chart);
}

void AddChartStep(TimeChart &chart, const ProjectRecord &project, DateTimeValue time,
                  const std::function<float(uint32_t device, uint32_t value)> &reading)
{
    for (size_t i = 0; i < chart.m_lines.size(); ++i)
        chart.m_readings[i] = reading(chart.m_lines[i].device, chart.m_lines[i].value);
    chart.m_store.AddStep(ToAxisTime(time), chart.m_readings);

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
    const PlotArea area = AreaOf(*chart.m_plot, chart.m_axisMin, chart.m_axisMax);
    ShownPoints(chart.m_store, chart.m_lineOf[device * MaxValues + value],
                chart.m_store.ColumnRuns(area.from, area.to, area.size.width()), area, points);
    return points;
}

qsizetype StoredChartSteps(const TimeChart &chart)
{
    return static_cast<qsizetype>(chart.Store().StepCount());
}

} // namespace zorva

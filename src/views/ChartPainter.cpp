#include "views/ChartPainter.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

namespace zorva {

namespace {

// Lines whose points are held at once while drawing.
constexpr size_t LinesPerBatch = 256;
constexpr size_t StripsPerThread = 4;
// The columns of a strip when the whole picture is drawn.
constexpr size_t WholeStripColumns = 240;

// Drops the points that lie within half a pixel of the straight line between their neighbours
// that stay, so the line looks the same with far fewer segments to draw: a steady or evenly
// changing reading keeps only where it turns. Every point kept is a point of the line. Works on the
// points from `first` on.
void DropStraightRuns(QVector<QPointF> &points, qsizetype first, double xScale, double yScale)
{
    const qsizetype n = points.size();
    if (n - first < 3)
        return;
    // Through the list's memory: a list checks its sharing at every access for writing.
    QPointF *const at = points.data();
    constexpr double Tolerance = 0.5;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    // The run's first point, and the slopes from it that pass every point since within the tolerance.
    qsizetype anchor = first;
    double ax = at[first].x() * xScale;
    double ay = at[first].y() * yScale;
    double low = -Unbounded;
    double high = Unbounded;
    qsizetype kept = first + 1;
    const auto startAt = [&](qsizetype k) {
        anchor = k;
        ax = at[k].x() * xScale;
        ay = at[k].y() * yScale;
        at[kept++] = at[k];
        low = -Unbounded;
        high = Unbounded;
    };
    for (qsizetype k = first + 1; k < n; ++k) {
        const double px = at[k].x() * xScale;
        const double py = at[k].y() * yScale;
        double dx = px - ax;
        if (dx > 0.0) {
            const double across = 1.0 / dx;
            const double slope = (py - ay) * across;
            if (slope >= low && slope <= high) {
                low = std::max(low, slope - Tolerance * across);
                high = std::min(high, slope + Tolerance * across);
                continue;
            }
        }
        // The previous point ends the straight run and starts the next one.
        if (anchor != k - 1)
            startAt(k - 1);
        dx = px - ax;
        if (dx > 0.0) {
            const double across = 1.0 / dx;
            const double slope = (py - ay) * across;
            low = slope - Tolerance * across;
            high = slope + Tolerance * across;
        } else {
            // A point at the same moment: kept, and the next run starts from it.
            startAt(k);
        }
    }
    if (anchor != n - 1)
        at[kept++] = at[n - 1];
    points.resize(kept);
}

// The runs of block `j`.
std::span<const ChartStore::ColumnRun> BlockRuns(const std::vector<ChartStore::ColumnRun> &runs,
                                                 const RunBlocks &blocks, size_t j)
{
    return std::span(runs).subspan(blocks.begin[j], blocks.begin[j + 1] - blocks.begin[j]);
}

// Asks for block j's extremes to come from memory while other work goes on.
void PrefetchBlock(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                   const RunBlocks &blocks, size_t j)
{
    const std::span<const ChartStore::ColumnRun> block = BlockRuns(runs, blocks, j);
    store.Prefetch(line, block.front().first, block.back().end);
}

// std::floor to an int in fewer steps than the library's, for coordinates of the picture, which lie
// well inside an int.
int Floor(double value)
{
    const int whole = static_cast<int>(value);
    return static_cast<double>(whole) > value ? whole - 1 : whole;
}

// std::round in fewer steps than the library's, for coordinates that lie well inside an int64_t;
// without branches on the value, which follows no pattern a processor could foresee.
double Round(double value)
{
    if (!(std::abs(value) < 4.0e15))
        return std::round(value);
    const double whole = static_cast<double>(static_cast<int64_t>(value));
    const double rest = value - whole;
    return whole + static_cast<double>(rest >= 0.5) - static_cast<double>(rest <= -0.5);
}

// std::floor in fewer steps than the library's, for values that lie well inside an int64_t.
double FloorOf(double value)
{
    if (!(std::abs(value) < 4.0e15))
        return std::floor(value);
    const double whole = static_cast<double>(static_cast<int64_t>(value));
    return whole > value ? whole - 1.0 : whole;
}

PixelPoint PixelOf(const QPointF &point, const PixelGrid &grid)
{
    return {static_cast<float>(Round(grid.X(point.x()) * 1024.0) / 1024.0), static_cast<float>(grid.Y(point.y())),
            0.0f};
}

// Where the dash pattern stands at a block's first point: its place in the grid taken round the pattern.
double AlongAtStart(const PixelPoint &first, const PixelGrid &grid, double period)
{
    return std::fmod(static_cast<double>(first.x) + static_cast<double>(grid.base), period);
}

float Distance(const PixelPoint &a, const PixelPoint &b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A run of rows [top, bottom]; empty while top > bottom.
struct RowRun {
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();

    bool Empty() const { return top > bottom; }
    void Add(int from, int to)
    {
        top = std::min(top, from);
        bottom = std::max(bottom, to);
    }
    void Add(const RowRun &other) { Add(other.top, other.bottom); }
    RowRun Widened(int before, int after) const { return Empty() ? *this : RowRun{top - before, bottom + after}; }
};

int Row(double y)
{
    return Floor(y);
}

// The segment from a to b cut at the columns' edges: `piece` hears of each part, its column, the
// centre line's rows at the part's ends, and the part's share of the segment's `length` (with
// `Lengths`; 0 without).
template <bool Lengths, typename Visit>
void Cut(const PixelPoint &a, const PixelPoint &b, double length, Visit &&piece)
{
    const double left = std::min(a.x, b.x);
    const double right = std::max(a.x, b.x);
    const int first = Floor(left);
    const int last = Floor(right);
    if (first == last) {
        piece(first, a.y, b.y, length);
        return;
    }
    const double slope = (b.y - a.y) / (b.x - a.x);
    const double lengthPerColumn = Lengths ? length / (right - left) : 0.0;
    // Held between the segment's ends, which the rounding of the cuts could pass by a little.
    const double top = std::min(a.y, b.y);
    const double bottom = std::max(a.y, b.y);
    const auto y = [&](double x) { return std::clamp(a.y + (x - a.x) * slope, top, bottom); };
    for (int c = first; c <= last; ++c) {
        const double x0 = std::clamp<double>(c, left, right);
        const double x1 = std::clamp<double>(c + 1, left, right);
        piece(c, y(x0), y(x1), lengthPerColumn * (x1 - x0));
    }
}

// The pixels of a strip of the picture's columns and which of them are drawn: per column a bit per
// row in words of 64 rows, the count of rows still open, and a run of rows known to be all drawn,
// which answers most questions without the words. A pixel is written once, by the first line that
// covers it: the lines come from the last one.
class PixelWords {
public:
    PixelWords(uint32_t *pixels, qsizetype stride, int height, int first, int end)
        : m_pixels(pixels)
        , m_stride(stride)
        , m_height(height)
        , m_first(first)
        , m_end(end)
        , m_words((height + 63) / 64)
        , m_covered(static_cast<size_t>(std::max(end - first, 0) * m_words), 0)
        , m_open(static_cast<size_t>(std::max(end - first, 0)), height)
        , m_openColumns(std::max(end - first, 0))
        , m_solid(static_cast<size_t>(std::max(end - first, 0)))
        , m_marks(m_covered.size(), 0)
        , m_marked(static_cast<size_t>(std::max(end - first, 0)))
    {
    }

    int First() const { return m_first; }
    int End() const { return m_end; }
    bool Full() const { return m_openColumns == 0; }
    // Whether the column has a row not drawn yet.
    bool Open(int column) const { return m_open[Index(column)] > 0; }
    // A run of the column's rows all drawn; empty when none is known.
    const RowRun &Solid(int column) const { return m_solid[Index(column)]; }

    // Whether the rows [top, bottom] are covered in every column of [from, to] that lies in the strip.
    bool Hidden(int from, int to, int top, int bottom)
    {
        for (int c = std::max(from, m_first), last = std::min(to, m_end - 1); c <= last; ++c) {
            if (Open(c) && !Covered(c, top, bottom))
                return false;
        }
        return true;
    }

    bool Covered(int column, int top, int bottom)
    {
        const RowRun &solid = Solid(column);
        if (std::max(top, 0) >= solid.top && std::min(bottom, m_height - 1) <= solid.bottom)
            return true;
        return Words(m_covered, column, top, bottom,
                     [](uint64_t &word, uint64_t mask, int) { return (word & mask) == mask; });
    }

    // Draws the rows [top, bottom] of a column in `colour` where they are not drawn yet.
    void Cover(int column, int top, int bottom, uint32_t colour)
    {
        int drawn = 0;
        Words(m_covered, column, top, bottom, [&](uint64_t &, uint64_t mask, int row) {
            drawn += DrawWord(column, row / 64, mask, colour);
            return true;
        });
        top = std::max(top, 0);
        if (top <= std::min(bottom, m_height - 1))
            Drawn(column, top, drawn);
    }

    // The rows [top, bottom] of a column to be drawn by CoverMarked, once a dashed line's dashes are
    // all found: they must not hide one another.
    void Mark(int column, int top, int bottom)
    {
        const size_t c = Index(column);
        Words(m_marks, column, top, bottom, [&](uint64_t &word, uint64_t mask, int row) {
            if (m_marked[c].Empty())
                m_markedColumns.push_back(column);
            m_marked[c].Add(row / 64, row / 64);
            word |= mask;
            return true;
        });
    }

    void CoverMarked(uint32_t colour)
    {
        for (const int column : m_markedColumns) {
            const size_t c = Index(column);
            uint64_t *marks = m_marks.data() + c * static_cast<size_t>(m_words);
            int drawn = 0;
            int row = -1;
            for (int w = m_marked[c].top; w <= m_marked[c].bottom; ++w) {
                if (marks[w] == 0)
                    continue;
                if (row < 0)
                    row = w * 64 + std::countr_zero(marks[w]);
                drawn += DrawWord(column, w, marks[w], colour);
                marks[w] = 0;
            }
            m_marked[c] = RowRun{};
            Drawn(column, row, drawn);
        }
        m_markedColumns.clear();
    }

private:
    size_t Index(int column) const { return static_cast<size_t>(column - m_first); }

    // The rows [top, bottom] of a column, clipped to the picture, as bits of its words in `bits`.
    // Stops as soon as the visitor says so.
    template <typename Visit>
    bool Words(std::vector<uint64_t> &bits, int column, int top, int bottom, Visit &&visit)
    {
        top = std::max(top, 0);
        bottom = std::min(bottom, m_height - 1);
        uint64_t *words = bits.data() + Index(column) * static_cast<size_t>(m_words);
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

    // The first row of the covered run that holds the covered row `row`.
    static int CoveredFrom(const uint64_t *words, int row)
    {
        int w = row / 64;
        const int bit = row % 64;
        uint64_t open = ~words[w] & (bit == 63 ? ~uint64_t{0} : (uint64_t{1} << (bit + 1)) - 1);
        while (open == 0) {
            if (w == 0)
                return 0;
            open = ~words[--w];
        }
        return w * 64 + 64 - std::countl_zero(open);
    }

    // Its last row.
    int CoveredTo(const uint64_t *words, int row) const
    {
        int w = row / 64;
        uint64_t open = ~words[w] & ~((uint64_t{1} << (row % 64)) - 1);
        while (open == 0) {
            if (++w == m_words)
                return m_height - 1;
            open = ~words[w];
        }
        return std::min(w * 64 + std::countr_zero(open) - 1, m_height - 1);
    }

    // Draws the rows of a column's word `w` in `mask` that are not drawn yet; the count drawn.
    int DrawWord(int column, int w, uint64_t mask, uint32_t colour)
    {
        uint64_t &word = m_covered[Index(column) * static_cast<size_t>(m_words) + static_cast<size_t>(w)];
        int drawn = 0;
        for (uint64_t open = mask & ~word; open != 0; open &= open - 1, ++drawn)
            m_pixels[static_cast<qsizetype>(w * 64 + std::countr_zero(open)) * m_stride + column] = colour;
        word |= mask;
        return drawn;
    }

    // After `drawn` rows of a column were drawn, and `row` covered: the run of covered rows around it
    // kept when it holds the run known or is longer, and the rows still open.
    void Drawn(int column, int row, int drawn)
    {
        const size_t c = Index(column);
        const uint64_t *words = m_covered.data() + c * static_cast<size_t>(m_words);
        const RowRun now{CoveredFrom(words, row), CoveredTo(words, row)};
        RowRun &solid = m_solid[c];
        if (solid.Empty() || (now.top <= solid.top && now.bottom >= solid.bottom) ||
            now.bottom - now.top > solid.bottom - solid.top)
            solid = now;
        int &open = m_open[c];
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
    std::vector<RowRun> m_solid;     // per column of the strip, a run of rows all drawn
    // The dashes of the line being drawn, as the coverage: per column the rows, the words that hold
    // any, and the columns with any.
    std::vector<uint64_t> m_marks;
    std::vector<RowRun> m_marked;
    std::vector<int> m_markedColumns;
};

// The rows one line covers in each column of a strip, and the columns where it still shows.
//
// A line's points run from left to right, so within one column its centre line covers one run of
// rows. A line w pixels wide covers each run widened to w rows, in the w columns around it; as the
// runs of neighbouring columns touch, a solid line covers one run of rows in each column.
class RowCoverage {
public:
    struct Column {
        RowRun rows;
        bool open = false; // the line shows in the column: a row of its run there is not drawn yet
    };

    RowCoverage(int first, int end)
        : m_columns(static_cast<size_t>(std::max(end - first, 0)))
        , m_stripFirst(first)
    {
    }

    // The rows of a line `width` pixels wide through `points`, in the columns of the strip `words`
    // covers; false when its centre line reaches none of them.
    bool Find(const std::vector<PixelPoint> &points, int width, PixelWords &words)
    {
        m_before = (width - 1) / 2;
        m_after = width - 1 - m_before;
        // The centre line's columns whose runs reach the strip, of those the points span.
        m_low = std::max(words.First() - m_after, Floor(points.front().x));
        m_high = std::min(words.End() - 1 + m_before, Floor(points.back().x));
        if (m_low > m_high)
            return false;
        // The strip's columns those runs reach.
        m_first = std::max(words.First(), m_low - m_before);
        m_end = std::min(words.End(), m_high + m_after + 1);
        m_centre.assign(static_cast<size_t>(m_high - m_low + 1), RowRun{});
        // From the last point left of those columns.
        const auto from = std::lower_bound(points.begin(), points.end(), static_cast<double>(m_low),
                                           [](const PixelPoint &p, double x) { return p.x < x; });
        m_start = from == points.begin() ? 0 : static_cast<size_t>(from - points.begin()) - 1;
        m_stop = m_start;
        for (; m_stop + 1 < points.size() && points[m_stop].x < m_high + 1; ++m_stop)
            Rows(points[m_stop], points[m_stop + 1]);

        // Each of those columns: the rows the line covers there, and whether any is still open.
        for (int c = m_first; c < m_end; ++c) {
            RowRun run;
            for (int from = std::max(m_low, c - m_after), to = std::min(m_high, c + m_before); from <= to; ++from)
                run.Add(m_centre[static_cast<size_t>(from - m_low)]);
            Column &column = m_columns[static_cast<size_t>(c - m_stripFirst)];
            column.rows = run.Widened(m_before, m_after);
            column.open = !run.Empty() && words.Open(c) && !words.Covered(c, column.rows.top, column.rows.bottom);
        }
        return true;
    }

    // The rows the line widens to before and after its centre line.
    int Before() const { return m_before; }
    int After() const { return m_after; }
    // The centre line's columns [Low, High] that reach the strip.
    int Low() const { return m_low; }
    int High() const { return m_high; }
    // The strip's columns [First, End) that those reach.
    int First() const { return m_first; }
    int End() const { return m_end; }
    // The segments from points [Start, Stop) on that reach them.
    size_t Start() const { return m_start; }
    size_t Stop() const { return m_stop; }
    // A column of the strip among [First, End).
    const Column &At(int column) const { return m_columns[static_cast<size_t>(column - m_stripFirst)]; }

private:
    // The rows of the centre line's runs that the segment covers.
    void Rows(const PixelPoint &a, const PixelPoint &b)
    {
        Cut<false>(a, b, 0.0, [&](int column, double y0, double y1, double) {
            if (column >= m_low && column <= m_high)
                m_centre[static_cast<size_t>(column - m_low)].Add(Row(std::min(y0, y1)), Row(std::max(y0, y1)));
        });
    }

    std::vector<RowRun> m_centre; // by column from m_low to m_high
    std::vector<Column> m_columns; // per column of the strip
    int m_stripFirst;
    int m_before = 0;
    int m_after = 0;
    int m_low = 0;
    int m_high = 0;
    int m_first = 0;
    int m_end = 0;
    size_t m_start = 0;
    size_t m_stop = 0;
};

// The dashes of a dashed line in a strip, marked in the columns where the line shows and then
// drawn. Where the pattern stands follows from how far along the line a segment starts, so only the
// segments that reach a column where the line shows are cut into pieces, and only their pieces that
// reach one cost dashes.
class LineDashes {
public:
    void Draw(const std::vector<PixelPoint> &points, const Stroke &stroke, const RowCoverage &line, PixelWords &words)
    {
        m_stroke = &stroke;
        m_line = &line;
        m_words = &words;
        const int first = words.First();
        m_openBefore.resize(static_cast<size_t>(words.End() - first + 1));
        m_openBefore[0] = 0;
        for (int c = first; c < words.End(); ++c) {
            const size_t i = static_cast<size_t>(c - first);
            m_openBefore[i + 1] = m_openBefore[i] + (c >= line.First() && c < line.End() && line.At(c).open ? 1 : 0);
        }
        if (m_openBefore.back() == 0)
            return;
        // A piece's dashes are only marked until the line's are all found, so the pieces are taken
        // as they are cut.
        for (size_t k = line.Start(); k < line.Stop(); ++k)
            Segment(points[k], points[k + 1]);
        words.CoverMarked(stroke.colour);
    }

private:
    // The centre line within one column, from y0 to y1, `length` long, starting `along` the line.
    struct Piece {
        int column;
        float y0;
        float y1;
        double length;
        double along;
    };

    // Where the dash pattern stands: the part it is in (even parts are drawn) and how far into it.
    struct PatternAt {
        size_t part = 0;
        double at = 0.0;
    };

    // The dashes of a segment, when it reaches an open column, a piece at a time; they start where
    // the pattern stands at its first point.
    void Segment(const PixelPoint &a, const PixelPoint &b)
    {
        const int low = std::max(m_line->Low(), Floor(std::min(a.x, b.x)));
        const int high = std::min(m_line->High(), Floor(std::max(a.x, b.x)));
        if (low > high || !ReachesOpen(low, high))
            return;
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        double along = a.along;
        Cut<true>(a, b, std::sqrt(dx * dx + dy * dy), [&](int column, double y0, double y1, double length) {
            if (column >= m_line->Low() && column <= m_line->High() && Reaches(column))
                Dashes({column, static_cast<float>(y0), static_cast<float>(y1), length, along});
            along += length;
        });
    }

    // Whether a run of the centre line in the columns [low, high] reaches a strip column still open.
    bool ReachesOpen(int low, int high) const
    {
        const int first = m_words->First();
        const int from = std::max(first, low - m_line->Before());
        const int to = std::min(m_words->End() - 1, high + m_line->After());
        return from <= to &&
               m_openBefore[static_cast<size_t>(to + 1 - first)] > m_openBefore[static_cast<size_t>(from - first)];
    }
    bool Reaches(int column) const { return ReachesOpen(column, column); }

    // A length taken round the pattern: from 0 up to its period.
    double InPeriod(double length) const
    {
        const double period = m_stroke->period;
        const double rest = length - period * FloorOf(length / period);
        return rest >= 0.0 && rest < period ? rest : 0.0;
    }

    PatternAt Pattern(double along) const
    {
        along = InPeriod(along);
        PatternAt pattern;
        Advance(pattern, along);
        return pattern;
    }

    void Advance(PatternAt &pattern, double length) const
    {
        const std::vector<double> &parts = m_stroke->pattern;
        if (length >= m_stroke->period)
            length = InPeriod(length);
        while (length > 0.0) {
            const double rest = parts[pattern.part] - pattern.at;
            if (length < rest) {
                pattern.at += length;
                return;
            }
            length -= rest;
            pattern.at = 0.0;
            pattern.part = pattern.part + 1 < parts.size() ? pattern.part + 1 : 0;
        }
    }

    // The drawn parts of the pattern along the piece, each into the open columns it reaches; the
    // pattern moves on by the piece's length.
    void Dashes(const Piece &piece)
    {
        const int before = m_line->Before();
        const int after = m_line->After();
        const double length = piece.length;
        const int last = std::min(m_words->End() - 1, piece.column + after);
        const int first = std::max(m_words->First(), piece.column - before);
        // Nothing to draw when the rows the piece reaches are covered in every open column.
        const int top = Row(std::min(piece.y0, piece.y1)) - before;
        const int bottom = Row(std::max(piece.y0, piece.y1)) + after;
        bool shows = false;
        for (int c = first; c <= last && !shows; ++c)
            shows = m_line->At(c).open && !m_words->Covered(c, top, bottom);
        if (!shows)
            return;
        // The centre rows whose dash would draw nothing: those whose widened rows are covered in every
        // open column the piece reaches.
        int coveredTop = std::numeric_limits<int>::min();
        int coveredBottom = std::numeric_limits<int>::max();
        for (int c = first; c <= last; ++c) {
            if (m_line->At(c).open) {
                const RowRun &solid = m_words->Solid(c);
                coveredTop = std::max(coveredTop, solid.top);
                coveredBottom = std::min(coveredBottom, solid.bottom);
            }
        }
        const double hiddenFrom = static_cast<double>(coveredTop) + before;
        const double hiddenTo = static_cast<double>(coveredBottom) - after + 1;
        // Where along the piece its centre lies among those rows by far more than any rounding: the
        // dashes there are passed over.
        const double dy = static_cast<double>(piece.y1) - piece.y0;
        if (length > 0.0 && hiddenFrom < hiddenTo - 2e-6) {
            double from = 0.0;
            double to = -1.0;
            if (dy != 0.0) {
                const double a = (hiddenFrom + 1e-6 - piece.y0) * length / dy;
                const double b = (hiddenTo - 1e-6 - piece.y0) * length / dy;
                from = std::min(a, b) + 1e-9 * length;
                to = std::max(a, b) - 1e-9 * length;
            } else if (piece.y0 >= hiddenFrom && piece.y0 < hiddenTo) {
                from = -length;
                to = 2 * length;
            }
            if (from < to) {
                if (from > 0.0)
                    DashesAlong(piece, 0.0, std::min(from, length), first, last);
                if (to < length)
                    DashesAlong(piece, std::max(to, 0.0), length, first, last);
                return;
            }
        }
        DashesAlong(piece, 0.0, length, first, last);
    }

    // The drawn parts of the pattern along the piece from `from` to `to`, marked in the open columns
    // [first, last] they reach.
    void DashesAlong(const Piece &piece, double from, double to, int first, int last)
    {
        const std::vector<double> &parts = m_stroke->pattern;
        const int before = m_line->Before();
        const int after = m_line->After();
        const double length = piece.length;
        const auto at = [&](double along) {
            return std::clamp<double>(piece.y0 + (piece.y1 - piece.y0) * along / length, std::min(piece.y0, piece.y1),
                                      std::max(piece.y0, piece.y1));
        };
        PatternAt pattern = Pattern(piece.along + from);
        for (double s = from;;) {
            const double rest = std::max(parts[pattern.part] - pattern.at, 0.0);
            if (pattern.part % 2 == 0) {
                const double next = std::min(to, s + rest);
                const double y0 = length > 0.0 ? at(s) : piece.y0;
                const double y1 = length > 0.0 ? at(next) : piece.y1;
                const int top = Row(std::min(y0, y1)) - before;
                const int bottom = Row(std::max(y0, y1)) + after;
                for (int c = first; c <= last; ++c) {
                    if (m_line->At(c).open)
                        m_words->Mark(c, top, bottom);
                }
            }
            if (s + rest > to)
                return;
            s += rest;
            pattern.at = 0.0;
            pattern.part = pattern.part + 1 < parts.size() ? pattern.part + 1 : 0;
        }
    }

    // The line being drawn.
    const Stroke *m_stroke = nullptr;
    const RowCoverage *m_line = nullptr;
    PixelWords *m_words = nullptr;
    std::vector<int> m_openBefore; // per column of the strip, the columns before it where the line shows
};

// One strip of the picture's columns, drawn by one thread.
//
// The lines are drawn from the last to the first, and a pixel that a later line has covered is never
// drawn again: the picture is that of the lines drawn in order, each pixel written once however
// many lines cross it, and a part of a line that lies wholly under later ones is passed over.
// A solid line covers one run of rows in each column (RowCoverage), a dashed line the runs of its
// dashes (LineDashes). The cost grows with the columns and the dashes, not the width.
class StripPainter {
public:
    StripPainter(uint32_t *pixels, qsizetype stride, int height, int first, int end)
        : m_words(pixels, stride, height, first, end)
        , m_rows(first, end)
    {
    }

    int First() const { return m_words.First(); }
    int End() const { return m_words.End(); }
    bool Full() const { return m_words.Full(); }
    bool Hidden(int from, int to, int top, int bottom) { return m_words.Hidden(from, to, top, bottom); }

    void Line(const std::vector<PixelPoint> &points, const Stroke &stroke)
    {
        if (points.size() < 2 || First() >= End() || Full() || !m_rows.Find(points, stroke.width, m_words))
            return;
        if (stroke.period > 0.0) {
            m_dashes.Draw(points, stroke, m_rows, m_words);
            return;
        }
        for (int c = m_rows.First(); c < m_rows.End(); ++c) {
            const RowCoverage::Column &column = m_rows.At(c);
            if (column.open)
                m_words.Cover(c, column.rows.top, column.rows.bottom, stroke.colour);
        }
    }

private:
    PixelWords m_words;
    RowCoverage m_rows;
    LineDashes m_dashes;
};

// Where the dash pattern stands at each point of one block.
void AlongInBlock(std::span<PixelPoint> points, const PixelGrid &grid, double period)
{
    if (points.empty())
        return;
    double along = AlongAtStart(points.front(), grid, period);
    points.front().along = static_cast<float>(along);
    for (size_t k = 1; k < points.size(); ++k) {
        along += Distance(points[k - 1], points[k]);
        points[k].along = static_cast<float>(along);
    }
}

// The line's blocks with a point, from their extremes and their first and last runs' points.
void FindBlocks(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                const RunBlocks &blocks, const PixelGrid &grid, double period, std::vector<LineBlock> &found)
{
    for (size_t j = 0; j + 1 < blocks.begin.size(); ++j) {
        const size_t begin = blocks.begin[j];
        const size_t end = blocks.begin[j + 1];
        // The next block's extremes come from memory while this block's are read.
        if (j + 2 < blocks.begin.size())
            PrefetchBlock(store, line, runs, blocks, j + 1);
        float low;
        float high;
        if (!store.LineRange(line, runs[begin].first, runs[end - 1].end, low, high))
            continue;
        QPointF ends[2];
        qsizetype count = 0;
        for (size_t r = begin; count == 0 && r < end; ++r)
            count = store.RunPoints(line, runs[r], ends);
        const PixelPoint first = PixelOf(ends[0], grid);
        count = 0;
        for (size_t r = end; count == 0 && r-- > begin;)
            count = store.RunPoints(line, runs[r], ends);
        LineBlock block{j, first, PixelOf(ends[count - 1], grid), Floor(static_cast<float>(grid.Y(high))),
                        Floor(static_cast<float>(grid.Y(low)))};
        if (period > 0.0) {
            block.first.along = static_cast<float>(AlongAtStart(block.first, grid, period));
            block.last.along = std::numeric_limits<float>::quiet_NaN();
        }
        found.push_back(block);
    }
}

// Whether the segments of a block's points as drawn, from `points` (the block's points before
// thinning, in time and value) on to `next`, may reach a pixel of the strip not covered yet. Thinning
// keeps a block's first and last point and drops a point only within half a pixel of the segment
// that passes it, so between two neighbouring points the drawn line stays within half a pixel of
// the rows they span; the margins hold the rounding of the points to the picture's pixels.
bool MayShow(StripPainter &strip, const QVector<QPointF> &points, const PixelPoint *next, const PixelGrid &grid,
             int before, int after)
{
    constexpr double Across = 1.0 / 512;
    constexpr double Down = 0.5 + 1.0 / 64;
    const qsizetype count = points.size();
    double x0 = count > 0 ? grid.X(points[0].x()) : 0.0;
    double y0 = count > 0 ? grid.Y(points[0].y()) : 0.0;
    for (qsizetype k = 1; k <= count; ++k) {
        if (k == count && !next)
            break;
        const double x1 = k < count ? grid.X(points[k].x()) : next->x;
        const double y1 = k < count ? grid.Y(points[k].y()) : next->y;
        if (!strip.Hidden(Floor(std::min(x0, x1) - Across) - before, Floor(std::max(x0, x1) + Across) + after,
                          Floor(std::min(y0, y1) - Down) - before, Floor(std::max(y0, y1) + Down) + after))
            return true;
        x0 = x1;
        y0 = y1;
    }
    return false;
}

// The points of a block as drawn from its points found in time and value: thinned, in the picture's
// pixels, with where the dash pattern stands at each.
void ThinnedPixels(QVector<QPointF> &points, const PixelGrid &grid, double period, std::vector<PixelPoint> &pixels)
{
    DropStraightRuns(points, 0, grid.scale, grid.yScale);
    const size_t from = pixels.size();
    AddPixels(points, 0, grid, pixels);
    if (period > 0.0)
        AlongInBlock(std::span(pixels).subspan(from), grid, period);
}

// The line's segments that reach the strip, a block at a time: each block owns the segments from its
// points, up to the first point of the next block. A block whose segments, however it is thinned,
// stay within rows that later lines have covered in the columns they reach is passed over, first by
// its extremes, then by its points before thinning; the blocks in a row between such blocks are
// drawn as one piece of the line.
void PaintStrip(StripPainter &strip, const ChartStore &store, qsizetype line, const std::vector<LineBlock> &found,
                const Stroke &stroke, const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks,
                const PixelGrid &grid, std::vector<PixelPoint> &points)
{
    const int before = (stroke.width - 1) / 2;
    const int after = stroke.width - 1 - before;
    // The centre line's columns that reach the strip.
    const int low = strip.First() - after;
    const int high = strip.End() - 1 + before;
    size_t b = static_cast<size_t>(std::lower_bound(found.begin(), found.end(), static_cast<double>(low),
                                                    [](const LineBlock &k, double x) { return k.first.x < x; }) -
                                   found.begin());
    b = b > 0 ? b - 1 : 0;
    points.clear();
    thread_local QVector<QPointF> raw;
    const auto draw = [&](size_t next) {
        if (points.empty())
            return;
        if (next < found.size())
            points.push_back(found[next].first);
        strip.Line(points, stroke);
        points.clear();
    };
    for (; b < found.size() && Floor(found[b].first.x) <= high; ++b) {
        const LineBlock &block = found[b];
        const bool more = b + 1 < found.size();
        const PixelPoint &end = more ? found[b + 1].first : block.last;
        const int top = more ? std::min(block.top, Floor(end.y)) : block.top;
        const int bottom = more ? std::max(block.bottom, Floor(end.y)) : block.bottom;
        if (Floor(end.x) >= low &&
            !strip.Hidden(Floor(block.first.x) - before, Floor(end.x) + after, top - before, bottom + after)) {
            // The blocks to draw lie mostly in a row: the next one's extremes come from memory while
            // this one is thinned.
            if (more)
                PrefetchBlock(store, line, runs, blocks, found[b + 1].j);
            raw.clear();
            store.AppendLinePoints(line, BlockRuns(runs, blocks, block.j), raw);
            if (MayShow(strip, raw, more ? &end : nullptr, grid, before, after)) {
                ThinnedPixels(raw, grid, stroke.period, points);
                continue;
            }
        }
        draw(b);
    }
    draw(b);
}

} // namespace

std::vector<ChartStore::ColumnRun> RunsOf(const ChartStore &store, const PixelGrid &grid)
{
    return store.GridRuns(grid.scale, 0.5, grid.base + grid.width - 1, grid.everyBucket);
}

int64_t BlockOf(int64_t column)
{
    return column >= 0 ? column / BlockColumns : -((-column + BlockColumns - 1) / BlockColumns);
}

RunBlocks::RunBlocks(const std::vector<ChartStore::ColumnRun> &runs)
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

size_t RunBlocks::FirstAtOrAfter(int64_t from) const
{
    return static_cast<size_t>(std::lower_bound(block.begin(), block.end(), from) - block.begin());
}

size_t RunBlocks::EndAfter(int64_t to) const
{
    return static_cast<size_t>(std::upper_bound(block.begin(), block.end(), to) - block.begin());
}

void BlockPoints(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const RunBlocks &blocks, size_t first, size_t end, const PixelGrid &grid, QVector<QPointF> &points,
                 BlockStarts *starts)
{
    for (size_t j = first; j < end; ++j) {
        const qsizetype start = points.size();
        store.AppendLinePoints(line, BlockRuns(runs, blocks, j), points);
        DropStraightRuns(points, start, grid.scale, grid.yScale);
        if (starts && points.size() > start)
            starts->emplace_back(blocks.block[j], static_cast<size_t>(start));
    }
}

void AddPixels(const QVector<QPointF> &points, qsizetype from, const PixelGrid &grid, std::vector<PixelPoint> &pixels)
{
    const size_t start = pixels.size();
    pixels.resize(start + static_cast<size_t>(points.size() - from));
    PixelPoint *out = pixels.data() + start;
    for (const QPointF *point = points.constData() + from, *end = points.constData() + points.size(); point < end;
         ++point)
        *out++ = PixelOf(*point, grid);
}

void AlongInBlocks(std::vector<PixelPoint> &points, size_t from, size_t to, const BlockStarts &starts,
                   const PixelGrid &grid, double period)
{
    if (period <= 0.0)
        return;
    for (size_t j = 0; j < starts.size(); ++j) {
        const size_t first = from + starts[j].second;
        const size_t end = j + 1 < starts.size() ? from + starts[j + 1].second : to;
        AlongInBlock(std::span(points).subspan(first, end - first), grid, period);
    }
}

void BlockPixels(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const RunBlocks &blocks, size_t j, const PixelGrid &grid, double period,
                 std::vector<PixelPoint> &pixels)
{
    thread_local QVector<QPointF> points;
    points.clear();
    store.AppendLinePoints(line, BlockRuns(runs, blocks, j), points);
    ThinnedPixels(points, grid, period, pixels);
}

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

int PaintWhole(ChartThreads &threads, QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
               const std::vector<Stroke> &strokes, const PixelGrid &grid,
               const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks,
               const std::function<void(size_t line, const std::vector<LineBlock> &found)> &ends)
{
    picture.fill(0u);
    const int width = picture.width();
    std::vector<std::vector<LineBlock>> found(lines.size());
    threads.ForEach(lines.size(), [&](size_t i) {
        if (!lines[i].visible)
            return;
        // Found apart and moved in whole: the lines' lists lie side by side, and the threads writing
        // neighbouring ones would take the memory from each other at every block.
        std::vector<LineBlock> own;
        own.reserve(blocks.block.size());
        FindBlocks(store, static_cast<qsizetype>(i), runs, blocks, grid, strokes[i].period, own);
        found[i] = std::move(own);
        ends(i, found[i]);
    });
    // Wide strips: a strip finds again the blocks that reach it from its neighbours.
    const size_t count = ChartThreads::Most();
    const size_t stripCount =
        std::clamp<size_t>(static_cast<size_t>(width) / WholeStripColumns, 1, StripsPerThread * count);
    auto *pixels = reinterpret_cast<uint32_t *>(picture.bits());
    const qsizetype stride = picture.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    std::atomic<size_t> nextStrip = 0;
    threads.Run(count, [&] {
        std::vector<PixelPoint> points;
        for (size_t s; (s = nextStrip++) < stripCount;) {
            StripPainter strip(pixels, stride, picture.height(), static_cast<int>(width * s / stripCount),
                               static_cast<int>(width * (s + 1) / stripCount));
            for (size_t i = lines.size(); i-- > 0 && !strip.Full();) {
                if (!found[i].empty())
                    PaintStrip(strip, store, static_cast<qsizetype>(i), found[i], strokes[i], runs, blocks, grid,
                               points);
            }
        }
    });
    return width;
}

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

} // namespace zorva

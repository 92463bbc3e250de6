#include "views/chart/LinePoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorva {

namespace {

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

// std::round in fewer steps than the library's, for coordinates that lie well inside an int64_t;
// without branches on the value, which follows no pattern a processor could foresee.
inline double Round(double value)
{
    if (!(std::abs(value) < 4.0e15))
        return std::round(value);
    const double whole = static_cast<double>(static_cast<int64_t>(value));
    const double rest = value - whole;
    return whole + static_cast<double>(rest >= 0.5) - static_cast<double>(rest <= -0.5);
}

inline PixelPoint PixelAt(const QPointF &point, const PixelGrid &grid)
{
    return {static_cast<float>(Round(grid.X(point.x()) * 1024.0) / 1024.0), static_cast<float>(grid.Y(point.y())),
            0.0f};
}

float Distance(const PixelPoint &a, const PixelPoint &b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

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

} // namespace

std::span<const ChartStore::ColumnRun> BlockRuns(const std::vector<ChartStore::ColumnRun> &runs,
                                                 const RunBlocks &blocks, size_t j)
{
    return std::span(runs).subspan(blocks.begin[j], blocks.begin[j + 1] - blocks.begin[j]);
}

void PrefetchBlock(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                   const RunBlocks &blocks, size_t j)
{
    const std::span<const ChartStore::ColumnRun> block = BlockRuns(runs, blocks, j);
    store.Prefetch(line, block.front().first, block.back().end);
}

PixelPoint PixelOf(const QPointF &point, const PixelGrid &grid)
{
    return PixelAt(point, grid);
}

double AlongAtStart(const PixelPoint &first, const PixelGrid &grid, double period)
{
    const double place = static_cast<double>(first.x) + static_cast<double>(grid.base);
    // A whole period, as the standard patterns in whole pixels give, is taken off without the
    // library's remainder, which costs far more: below 2^40 the place less a whole count of periods
    // is exact, and a count one off by the rounding of the division is mended. The result is the
    // remainder's own.
    if (place >= 0.0 && place < 0x1p40 && period >= 1.0 && period < 0x1p20 && period == FloorOf(period)) {
        double rest = place - FloorOf(place / period) * period;
        if (rest < 0.0)
            rest += period;
        else if (rest >= period)
            rest -= period;
        return rest;
    }
    return std::fmod(place, period);
}

void ThinnedPixels(QVector<QPointF> &points, const PixelGrid &grid, double period, std::vector<PixelPoint> &pixels)
{
    DropStraightRuns(points, 0, grid.scale, grid.yScale);
    const size_t from = pixels.size();
    AddPixels(points, 0, grid, pixels);
    if (period > 0.0)
        AlongInBlock(std::span(pixels).subspan(from), grid, period);
}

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
    const QPointF *point = points.constData() + from;
    const QPointF *const end = points.constData() + points.size();
#if defined(__SSE2__)
    // Two points at a time in the processor's two-wide registers, by the same steps as PixelAt, so
    // the same floats: the rounding takes the whole part as a 32-bit integer, which holds any place
    // within 2^20 pixels of the picture; a pair that lies farther is placed one point at a time.
    const __m128d scale = _mm_set1_pd(grid.scale);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d base = _mm_set1_pd(static_cast<double>(grid.base));
    const __m128d steps = _mm_set1_pd(1024.0);
    const __m128d step = _mm_set1_pd(1.0 / 1024.0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d halfBelow = _mm_set1_pd(-0.5);
    const __m128d within = _mm_set1_pd(0x1p30);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d high = _mm_set1_pd(grid.high);
    const __m128d yScale = _mm_set1_pd(grid.yScale);
    for (; end - point >= 2; point += 2, out += 2) {
        const __m128d first = _mm_loadu_pd(reinterpret_cast<const double *>(point));
        const __m128d second = _mm_loadu_pd(reinterpret_cast<const double *>(point + 1));
        const __m128d x = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(first, second), scale), half),
                                                base),
                                     steps);
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(x, magnitude), within)) != 3) {
            out[0] = PixelAt(point[0], grid);
            out[1] = PixelAt(point[1], grid);
            continue;
        }
        const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
        const __m128d rest = _mm_sub_pd(x, whole);
        const __m128d rounded = _mm_sub_pd(_mm_add_pd(whole, _mm_and_pd(_mm_cmpge_pd(rest, half), one)),
                                           _mm_and_pd(_mm_cmple_pd(rest, halfBelow), one));
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(high, _mm_unpackhi_pd(first, second)), yScale), half);
        alignas(16) float xs[4];
        alignas(16) float ys[4];
        _mm_store_ps(xs, _mm_cvtpd_ps(_mm_mul_pd(rounded, step)));
        _mm_store_ps(ys, _mm_cvtpd_ps(y));
        out[0] = {xs[0], ys[0], 0.0f};
        out[1] = {xs[1], ys[1], 0.0f};
    }
#endif
    for (; point < end; ++point)
        *out++ = PixelAt(*point, grid);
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

} // namespace zorva

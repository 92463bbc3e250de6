#include "views/chart/ChartPainter.h"

#include "views/chart/StripPainter.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <limits>
#include <span>

namespace zorva {

namespace {

// Lines whose points are held at once while drawing.
constexpr size_t LinesPerBatch = 256;
constexpr size_t StripsPerThread = 4;
// The columns of a strip when the whole picture is drawn.
constexpr size_t WholeStripColumns = 240;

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
    // The segments' ends: the points, then `next`.
    const qsizetype ends = count + (next ? 1 : 0);
    const auto x = [&](qsizetype k) { return k < count ? grid.X(points[k].x()) : static_cast<double>(next->x); };
    const auto y = [&](qsizetype k) { return k < count ? grid.Y(points[k].y()) : static_cast<double>(next->y); };
    const auto hidden = [&](double left, double right, double top, double bottom) {
        return strip.Hidden(Floor(left - Across) - before, Floor(right + Across) + after, Floor(top - Down) - before,
                            Floor(bottom + Down) + after);
    };
    // Two segments at a time: where the pixels both may reach are drawn, so are those of each.
    double x0 = count > 0 ? x(0) : 0.0;
    double y0 = count > 0 ? y(0) : 0.0;
    qsizetype k = 1;
    for (; k + 1 < ends; k += 2) {
        const double x1 = x(k);
        const double y1 = y(k);
        const double x2 = x(k + 1);
        const double y2 = y(k + 1);
        if (!hidden(std::min({x0, x1, x2}), std::max({x0, x1, x2}), std::min({y0, y1, y2}), std::max({y0, y1, y2})) &&
            (!hidden(std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)) ||
             !hidden(std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2))))
            return true;
        x0 = x2;
        y0 = y2;
    }
    return k < ends && !hidden(std::min(x0, x(k)), std::max(x0, x(k)), std::min(y0, y(k)), std::max(y0, y(k)));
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

/*
 * Draws the chart's lines into the kept picture, and on a refresh moves that picture and repaints
 * its changed ends where it can. Draw compares the present grid with the one it last drew on and
 * tries DrawChanges; if that gives up, or the comparison already rules it out, DrawWhole paints
 * everything. Both hand the painting to threads and refill m_blocks, the first and last point per
 * block and line. DrawChanges reads those ends to join new segments to parts of a line it doesn't
 * find again, so they must match the picture after each drawing.
 */
#include "views/chart/ChartRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorva {

std::optional<int64_t> ChartRaster::LastBlockBefore(int64_t block, size_t line)
{
    // Clamped to the blocks held, as At doesn't check its index. With none held, LastBlock is one
    // less than m_firstBlock and the loop ends at once.
    for (int64_t k = std::min(block - 1, LastBlock()); k >= m_firstBlock; --k) {
        if (At(k, line).any)
            return k;
    }
    return std::nullopt;
}

std::optional<PixelPoint> ChartRaster::LastBefore(int64_t block, size_t line, const PixelGrid &grid)
{
    const std::optional<int64_t> k = LastBlockBefore(block, line);
    // Pixel adds the block's place in the present grid, so a point kept under an earlier base
    // lands in the right column now.
    return k ? std::optional(Pixel(*k, At(*k, line).last, grid)) : std::nullopt;
}

std::optional<PixelPoint> ChartRaster::FirstAfter(int64_t block, size_t line, const PixelGrid &grid)
{
    // The mirror of LastBlockBefore: a block before those held starts the walk at the first one
    // held.
    for (int64_t k = std::max(block + 1, m_firstBlock); k <= LastBlock(); ++k) {
        const Ends &ends = At(k, line);
        if (ends.any)
            return Pixel(k, ends.first, grid);
    }
    return std::nullopt;
}

void ChartRaster::Keep(size_t line, const std::vector<PixelPoint> &points, size_t from, size_t to,
                       const BlockStarts &starts, const PixelGrid &grid)
{
    for (size_t j = 0; j < starts.size(); ++j) {
        const int64_t block = starts[j].first;
        const size_t first = from + starts[j].second;
        // A block's points end where the next block's begin, the last block's at `to`. With from
        // 1, to 6 and starts at 0 and 3, the first block keeps points 1 and 3, the second points 4
        // and 5. Each start needs at least one point.
        const size_t last = (j + 1 < starts.size() ? from + starts[j + 1].second : to) - 1;
        // The subtraction is done in integers before it becomes a float, so large grid columns
        // cost no precision. For a block that begins 40 columns after the base, x 52.5 is kept as
        // 12.5.
        const float origin = static_cast<float>(block * BlockColumns - grid.base);
        const auto kept = [&](const PixelPoint &p) { return KeptPoint{p.x - origin, p.y, p.along}; };
        At(block, line) = Ends{kept(points[first]), kept(points[last]), true};
    }
}

void ChartRaster::Keep(size_t line, const std::vector<LineBlock> &found, const RunBlocks &blocks,
                       const PixelGrid &grid)
{
    for (const LineBlock &b : found) {
        // `b.j` is a place in RunBlocks, not a block's number; At needs the number.
        const int64_t block = blocks.block[b.j];
        const float origin = static_cast<float>(block * BlockColumns - grid.base);
        const auto kept = [&](const PixelPoint &p) { return KeptPoint{p.x - origin, p.y, p.along}; };
        At(block, line) = Ends{kept(b.first), kept(b.last), true};
    }
}

// Clears the flags alone; the old points stay in memory but the searches pass over them. It runs
// before Keep, so that a block which has lost its points doesn't keep its old ends.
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
        // The new image has no pixels to move, so nothing of the old drawing may be used again.
        m_valid = false;
    }
    // The pens are read here: a pen works out its dash pattern as it is first asked for it.
    std::vector<Stroke> strokes;
    strokes.reserve(lines.size());
    int widest = 1;
    for (const ChartLine &line : lines) {
        // The widest pen sets the margin by which DrawChanges widens what it repaints, since a
        // stroke colours pixels beside its points.
        strokes.push_back(StrokeOf(line.pen, pixelRatio));
        widest = std::max(widest, strokes.back().width);
    }
    const std::vector<ChartStore::ColumnRun> runs = RunsOf(store, grid);
    const RunBlocks blocks(runs);
    // The base and the first time are left out, as DrawChanges deals with their changes. Pens and
    // visibility aren't in it either: a change of those goes unnoticed here unless Invalidate is
    // called.
    const Key key{grid.width,       grid.height,         grid.scale,  grid.low, grid.high,
                  grid.everyBucket, store.BucketWidth(), lines.size()};
    // The order matters: DrawChanges runs last, when the base is known to have moved forward by
    // less than half the width and there are runs and kept blocks to work with. At width 800 a
    // move of 399 columns may still be refreshed, one of 400 is drawn whole.
    const bool whole = !m_valid || !(key == m_key) || grid.base < m_base || grid.base - m_base >= grid.width / 2 ||
                       runs.empty() || m_blocks.empty() ||
                       !DrawChanges(picture, store, lines, strokes, widest + 2, grid, runs, blocks);
    // When DrawChanges returns false it has touched neither the picture nor the kept ends, nor
    // counted a column.
    if (whole)
        DrawWhole(picture, store, lines, strokes, grid, runs, blocks);
    m_valid = true;
    m_key = key;
    m_base = grid.base;
    m_firstTime = store.FirstTime();
    // Infinity means no step since this drawing; StepAdded lowers it to the earliest one.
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
        // Sized before the threads start: each then writes its own line's ends and the deque
        // itself no longer changes. Blocks between the first and the last without points stay with
        // `any` false.
        m_blocks.resize(static_cast<size_t>(blocks.block.back() - m_firstBlock + 1),
                        std::vector<Ends>(lines.size()));
    }
    m_painted += PaintWhole(m_threads, picture, store, lines, strokes, grid, runs, blocks,
                            [&](size_t i, const std::vector<LineBlock> &found) { Keep(i, found, blocks, grid); });
}

bool ChartRaster::DrawChanges(QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
                              const std::vector<Stroke> &strokes, int margin, const PixelGrid &grid,
                              const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks)
{
    // Columns the window has moved on; Draw lets none through below zero.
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
        // This is where the old picture ended; the columns after it have never been drawn.
        right = pictureEnd - shift;
        if (std::isfinite(m_dirtyFrom)) {
            // The bucket of a step begins at most one bucket width before it. For a first step at
            // 100 s, 2 s buckets and 3 columns a second, this gives column floor(98 * 3 + 0.5) =
            // 294.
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
    std::vector<BlockStarts> &starts = m_starts;
    shown.resize(count);
    starts.resize(count);
    std::vector<std::optional<PixelPoint>> before(count);
    // Finds the lines' points side by side, each thread writing its own line's entries. A hidden
    // line is left with empty lists, which the search below passes over.
    const auto pointsFrom = [&](int64_t fromBlock) {
        const size_t first = blocks.FirstAtOrAfter(fromBlock);
        m_threads.ForEach(count, [&](size_t i) {
            shown[i].clear();
            starts[i].clear();
            if (!lines[i].visible)
                return;
            BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, first, blocks.block.size(), grid, shown[i],
                        &starts[i]);
            before[i] = LastBefore(fromBlock, i, grid);
        });
    };
    int64_t from = changed * BlockColumns;
    int64_t redrawn = changed - 1;
    if (stepped) {
        // From the block before, whose points hold each line's last point before the changed block.
        pointsFrom(redrawn);
        for (size_t i = 0; i < count; ++i) {
            // A line without points from the changed block on gets no new segment, so it doesn't
            // pull the start back.
            const auto changedStart = std::find_if(starts[i].begin(), starts[i].end(),
                                                   [&](const auto &start) { return start.first >= changed; });
            if (changedStart == starts[i].end())
                continue;
            double last;
            // The point before the change is among those just found if the block before has any;
            // otherwise it comes from the kept ends. A line with neither begins here and has
            // nothing to join.
            if (changedStart->second > 0)
                last = grid.X(shown[i][static_cast<qsizetype>(changedStart->second) - 1].x());
            else if (before[i])
                last = before[i]->x;
            else
                continue;
            // From a picture column to a grid column: x 412.7 with base 1000 gives 1412.
            from = std::min<int64_t>(from, static_cast<int64_t>(std::floor(last)) + grid.base);
        }
        from -= margin;
        // A joining segment that starts far back repaints older columns too, so every line's
        // points there are needed again, with a margin more for strokes that reach in from the
        // left.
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
            // Read from the kept ends before anything is forgotten. A next point at x 40.2 with
            // base 1000 and margin 3 moves the reach to at least 1043.
            if (const std::optional<PixelPoint> next = FirstAfter(first, i, grid))
                reach = std::max<int64_t>(reach, static_cast<int64_t>(std::floor(next->x)) + grid.base + margin);
        }
        leftEnd = reach;
        leftLast = BlockOf(reach + margin);
    }
    // The two repaints must not share columns or blocks, and the later one must start inside the
    // picture and at a block still held; otherwise the whole is drawn.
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
            // The ranges overlap, hence memmove. The last `shift` columns keep old pixels until
            // the stepped repaint, which runs to the picture's right edge.
            std::memmove(row, row + shift, static_cast<size_t>(grid.width - shift) * sizeof(uint32_t));
        }
    }
    // Room in the kept points for the blocks of the new steps.
    if (!blocks.block.empty()) {
        // Added before the threads run, as Keep writes through At and needs the block to exist.
        while (LastBlock() < blocks.block.back())
            m_blocks.emplace_back(count);
    }

    if (dropped) {
        const size_t end = blocks.EndAfter(leftLast);
        m_painted += PaintColumns(m_threads, m_batch, picture, 0, static_cast<int>(leftEnd - grid.base), lines, strokes,
                     [&](size_t i, std::vector<PixelPoint> &points) {
                         thread_local QVector<QPointF> found;
                         thread_local BlockStarts blockStarts;
                         found.clear();
                         blockStarts.clear();
                         BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, 0, end, grid, found, &blockStarts);
                         AddPixels(found, 0, grid, points);
                         const size_t own = points.size();
                         // Done before the joining point is added: that one brings its own `along`
                         // and lies outside the blocks found here.
                         AlongInBlocks(points, 0, own, blockStarts, grid, strokes[i].period);
                         // Joined to the line as it stays.
                         if (const std::optional<PixelPoint> next = FirstAfter(leftLast, i, grid))
                             points.push_back(*next);
                         Forget(i, m_firstBlock, leftLast);
                         Keep(i, points, 0, own, blockStarts, grid);
                     });
        // The blocks before the first bucket held are gone.
        while (!m_blocks.empty() && m_firstBlock < blocks.block.front()) {
            // The number moves with each removal, since At counts from m_firstBlock.
            m_blocks.pop_front();
            ++m_firstBlock;
        }
    }
    if (stepped) {
        m_painted += PaintColumns(m_threads, m_batch, picture, static_cast<int>(from - grid.base), grid.width, lines, strokes,
                     [&](size_t i, std::vector<PixelPoint> &points) {
                         // Its last point before, as the drawing at the start may have left it.
                         if (const std::optional<int64_t> k = LastBlockBefore(redrawn, i)) {
                             Ends &ends = At(*k, i);
                             // NaN marks an end kept without thinning its block. The block is
                             // thinned now to learn where the dash pattern stands, and the result
                             // is stored so that later refreshes needn't repeat it.
                             if (std::isnan(ends.last.along)) {
                                 thread_local std::vector<PixelPoint> found;
                                 found.clear();
                                 const size_t j = blocks.FirstAtOrAfter(*k);
                                 if (j < blocks.block.size() && blocks.block[j] == *k)
                                     BlockPixels(store, static_cast<qsizetype>(i), runs, blocks, j, grid,
                                                 strokes[i].period, found);
                                 ends.last.along = found.empty() ? 0.0f : found.back().along;
                             }
                             points.push_back(Pixel(*k, ends.last, grid));
                         }
                         // The joining point lies before `own`: it is drawn, but Keep must not
                         // take it for the first point of a redrawn block.
                         const size_t own = points.size();
                         AddPixels(shown[i], 0, grid, points);
                         AlongInBlocks(points, own, points.size(), starts[i], grid, strokes[i].period);
                         Forget(i, redrawn, LastBlock());
                         Keep(i, points, own, points.size(), starts[i], grid);
                     });
    }
    return true;
}

} // namespace zorva

#pragma once

// The chart's picture kept between refreshes, with what it was drawn from.

#include "views/Charts.h"
#include "views/chart/ChartPainter.h"
#include "views/chart/ChartStore.h"
#include "views/chart/ChartThreads.h"

#include <QImage>
#include <QPointF>
#include <QVector>

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace zorva {

// A point of a line as kept between refreshes: x from the first grid column of its block.
struct KeptPoint {
    float x;
    float y;
    float along;
};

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
    // The line's last block drawn before block `block`.
    std::optional<int64_t> LastBlockBefore(int64_t block, size_t line);
    // The line's last point drawn before block `block`, or its first point after it.
    std::optional<PixelPoint> LastBefore(int64_t block, size_t line, const PixelGrid &grid);
    std::optional<PixelPoint> FirstAfter(int64_t block, size_t line, const PixelGrid &grid);
    // Keeps the ends of each block of the line's points [from, to), whose blocks start as `starts` says.
    void Keep(size_t line, const std::vector<PixelPoint> &points, size_t from, size_t to,
              const BlockStarts &starts, const PixelGrid &grid);
    // The same from the ends of blocks found without their points; a dashed line's last points are
    // then left without where the pattern stands there, which DrawChanges finds as it needs it.
    void Keep(size_t line, const std::vector<LineBlock> &found, const RunBlocks &blocks, const PixelGrid &grid);
    void Forget(size_t line, int64_t fromBlock, int64_t toBlock);

    ChartThreads m_threads;
    int m_painted = 0; // columns painted by the present drawing
    // Kept from one drawing to the next: the points of a batch of lines, and per line its points in
    // time and value from the first block found again with the blocks' starts.
    std::vector<std::vector<PixelPoint>> m_batch;
    std::vector<QVector<QPointF>> m_shown;
    std::vector<BlockStarts> m_starts;
    bool m_valid = false;
    Key m_key;
    int64_t m_base = 0;
    double m_firstTime = 0.0;
    double m_lastStep = -std::numeric_limits<double>::infinity();
    double m_dirtyFrom = std::numeric_limits<double>::infinity();
    int64_t m_firstBlock = 0;
    std::deque<std::vector<Ends>> m_blocks;
};

} // namespace zorva

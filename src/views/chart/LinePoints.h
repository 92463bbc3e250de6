#pragma once

// A line's points as drawn: the store's extremes per pixel column, in blocks of columns, thinned,
// and in the picture's pixels with where the dash pattern stands at each.

#include "views/chart/ChartStore.h"
#include "views/chart/Pixels.h"

#include <QPointF>
#include <QVector>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zorva {

std::vector<ChartStore::ColumnRun> RunsOf(const ChartStore &store, const PixelGrid &grid);

// The points of a line are thinned in blocks of grid columns, each block on its own, so that a change
// of the readings in one block changes the points of that block alone.
constexpr int64_t BlockColumns = 32;

int64_t BlockOf(int64_t column);

// The runs of each block that has any: block k's runs are [begin[j], begin[j + 1]) where block[j] is k.
struct RunBlocks {
    std::vector<int64_t> block;
    std::vector<size_t> begin; // one more than the blocks: the last is the count of runs

    explicit RunBlocks(const std::vector<ChartStore::ColumnRun> &runs);
    // The blocks from the first at or after `from` on.
    size_t FirstAtOrAfter(int64_t from) const;
    // The blocks before the first after `to`.
    size_t EndAfter(int64_t to) const;
};

// Per block with a point: its number and where its points start.
using BlockStarts = std::vector<std::pair<int64_t, size_t>>;

// A line's points as drawn, in time and value, over the blocks [first, end) of `blocks`: the extremes
// of each pixel column, without the straight runs of each block; `starts`, when given, hears of each
// block with a point.
void BlockPoints(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const RunBlocks &blocks, size_t first, size_t end, const PixelGrid &grid, QVector<QPointF> &points,
                 BlockStarts *starts);

// The points in the picture's pixels. Across the picture is in steps of 1/1024 pixel, which a float
// holds exactly at any column: a point lies at the same place in the picture moved on by whole
// columns as in one drawn afresh, so both draw the same pixels.
void AddPixels(const QVector<QPointF> &points, qsizetype from, const PixelGrid &grid, std::vector<PixelPoint> &pixels);

// Where the dash pattern stands at each point of the blocks [from, to) of `points`, whose blocks
// start as `starts` says: at a block's first point, its grid column taken round the pattern, then
// on along the block's points. So a block's dashes follow from its own points, however the line
// was drawn before, and a flat line's dashes run on unbroken from one block to the next.
void AlongInBlocks(std::vector<PixelPoint> &points, size_t from, size_t to, const BlockStarts &starts,
                   const PixelGrid &grid, double period);

// The points of block `j` of `blocks` as drawn, thinned, in the picture's pixels with where the dash
// pattern stands at each, added to `pixels`.
void BlockPixels(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                 const RunBlocks &blocks, size_t j, const PixelGrid &grid, double period,
                 std::vector<PixelPoint> &pixels);

// The runs of block `j`.
std::span<const ChartStore::ColumnRun> BlockRuns(const std::vector<ChartStore::ColumnRun> &runs,
                                                 const RunBlocks &blocks, size_t j);

// Asks for block j's extremes to come from memory while other work goes on.
void PrefetchBlock(const ChartStore &store, qsizetype line, const std::vector<ChartStore::ColumnRun> &runs,
                   const RunBlocks &blocks, size_t j);

// A point in the picture's pixels, as AddPixels places it; where the dash pattern stands is left 0.
PixelPoint PixelOf(const QPointF &point, const PixelGrid &grid);

// Where the dash pattern stands at a block's first point: its place in the grid taken round the pattern.
double AlongAtStart(const PixelPoint &first, const PixelGrid &grid, double period);

// The points of a block as drawn from its points found in time and value: thinned, in the picture's
// pixels, with where the dash pattern stands at each.
void ThinnedPixels(QVector<QPointF> &points, const PixelGrid &grid, double period, std::vector<PixelPoint> &pixels);

} // namespace zorva

#pragma once

// The chart's painter: a line's points thinned to the picture's columns, and the lines drawn into
// the picture, on the drawing threads, in strips of columns. What the drawing may cost and the
// tests that are its contract are written in Charts.h.

#include "views/ChartStore.h"
#include "views/ChartThreads.h"
#include "views/Charts.h"

#include <QImage>
#include <QPen>
#include <QPointF>
#include <QVector>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zorva {

// A point of a line in the picture's pixels: pixel (c, r) covers [c, c + 1) x [r, r + 1).
// `along` is the length of the line up to the point, where its dash pattern stands.
struct PixelPoint {
    float x;
    float y;
    float along;
};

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

// A block of a line with a point: `j` into RunBlocks, its first and last point as drawn (a block's
// thinning keeps both), and the rows its points lie in. Found from the block's extremes alone,
// without thinning it: `last.along` is NaN on a dashed line, as it follows from the thinned points.
struct LineBlock {
    size_t j;
    PixelPoint first;
    PixelPoint last;
    int top;
    int bottom;
};

// How a line is drawn: its colour, its width in pixels and its dash pattern in pixels (on, off, ...;
// none for a solid line).
struct Stroke {
    uint32_t colour;
    int width;
    std::vector<double> pattern;
    double period;
};

Stroke StrokeOf(const QPen &pen, qreal pixelRatio);

// Paints the picture's columns [first, end) afresh with every shown line, as drawn one after the
// other. From the last line on, a batch of lines at a time: the threads find the batch's points
// (`pointsOf`, a line at a time), then draw them, a strip of columns at a time. Returns the count of
// columns painted.
int PaintColumns(ChartThreads &threads, std::vector<std::vector<PixelPoint>> &points, QImage &picture, int first,
                 int end, const std::vector<ChartLine> &lines, const std::vector<Stroke> &strokes,
                 const std::function<void(size_t line, std::vector<PixelPoint> &points)> &pointsOf);

// Paints the whole picture afresh with every shown line, as PaintColumns does with all their points.
// The threads first find each line's blocks (`ends` hears of them, a line at a time), then draw the
// picture a strip of columns at a time, every line from the last: a block whose segments can reach
// only pixels that later lines have covered in the strip is neither thinned nor drawn. Returns the
// count of columns painted.
int PaintWhole(ChartThreads &threads, QImage &picture, const ChartStore &store, const std::vector<ChartLine> &lines,
               const std::vector<Stroke> &strokes, const PixelGrid &grid,
               const std::vector<ChartStore::ColumnRun> &runs, const RunBlocks &blocks,
               const std::function<void(size_t line, const std::vector<LineBlock> &found)> &ends);

} // namespace zorva

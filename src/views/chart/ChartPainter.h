#pragma once

// The chart's painter: the lines drawn into the picture, on the drawing threads, in strips of
// columns.
//
// The drawing's contract is its picture, held by the differential tests of tests/views/ChartsTest.cpp:
// ChartsTest.ARefreshAfterStepsDrawsWhatAWholeDrawingDraws (a refresh that paints only the columns
// that changed gives the picture of a whole drawing) and ChartsTestWholeDrawing.* (the whole drawing,
// which passes over what later lines cover, paints what drawing every segment of every line paints).
// What the drawing may cost is written in bench/ChartBench.cpp, which measures it. Work for speed
// starts from a figure of the bench that fails its limit and leaves the pictures as they are.

#include "views/Charts.h"
#include "views/chart/ChartStore.h"
#include "views/chart/ChartThreads.h"
#include "views/chart/LinePoints.h"
#include "views/chart/Pixels.h"
#include "views/chart/Stroke.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

namespace zorva {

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

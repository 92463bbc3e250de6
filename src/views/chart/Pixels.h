#pragma once

// The picture's pixels: a point of a line in them, where the picture lies in time and value, and
// the rounding and cutting of the line's segments at the pixels' edges.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

// std::floor to an int in fewer steps than the library's, for coordinates of the picture, which lie
// well inside an int.
inline int Floor(double value)
{
    const int whole = static_cast<int>(value);
    return static_cast<double>(whole) > value ? whole - 1 : whole;
}

// std::floor in fewer steps than the library's, for values that lie well inside an int64_t.
inline double FloorOf(double value)
{
    if (!(std::abs(value) < 4.0e15))
        return std::floor(value);
    const double whole = static_cast<double>(static_cast<int64_t>(value));
    return whole > value ? whole - 1.0 : whole;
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

inline int Row(double y)
{
    return Floor(y);
}

// The segment from a to b cut at the columns' edges: `part` hears of each part from left to right,
// its column and `at` of the part's ends, where `at` of the centre line's place (x, y) is taken once
// for each end and an edge between two parts is the end of both. A segment within one column is one
// part from a to b.
template <typename At, typename Visit>
inline void CutEnds(const PixelPoint &a, const PixelPoint &b, At &&at, Visit &&part)
{
    const double left = std::min(a.x, b.x);
    const double right = std::max(a.x, b.x);
    const int first = Floor(left);
    const int last = Floor(right);
    if (first == last) {
        part(first, at(a.x, a.y), at(b.x, b.y));
        return;
    }
    const double slope = (b.y - a.y) / (b.x - a.x);
    // Held between the segment's ends, which the rounding of the cuts could pass by a little.
    const double top = std::min(a.y, b.y);
    const double bottom = std::max(a.y, b.y);
    const auto y = [&](double x) { return std::clamp(a.y + (x - a.x) * slope, top, bottom); };
    // A part of column c runs from the segment's left end or the column's left edge to its right
    // edge or the segment's right end. At the end the segment starts from, the centre line is at
    // that end: its place needs no working out.
    auto from = left == a.x ? at(left, static_cast<double>(a.y)) : at(left, y(left));
    for (int c = first; c < last; ++c) {
        const double edge = c + 1;
        auto to = at(edge, y(edge));
        part(c, from, to);
        from = to;
    }
    part(last, from, at(right, y(right)));
}

// The segment from a to b cut at the columns' edges: `piece` hears of each part, its column, the
// centre line's y at the part's ends, and the part's share of the segment's `length`.
template <typename Visit>
inline void Cut(const PixelPoint &a, const PixelPoint &b, double length, Visit &&piece)
{
    const double left = std::min(a.x, b.x);
    const double right = std::max(a.x, b.x);
    if (Floor(left) == Floor(right)) {
        piece(Floor(left), a.y, b.y, length);
        return;
    }
    const double lengthPerColumn = length / (right - left);
    struct Place {
        double x;
        double y;
    };
    CutEnds(
        a, b, [](double x, double y) { return Place{x, y}; },
        [&](int column, const Place &from, const Place &to) {
            piece(column, from.y, to.y, lengthPerColumn * (to.x - from.x));
        });
}

// The same cut, with the centre line's row at each part's ends.
template <typename Visit>
inline void CutRows(const PixelPoint &a, const PixelPoint &b, Visit &&piece)
{
    CutEnds(a, b, [](double, double y) { return Row(y); }, piece);
}

} // namespace zorva

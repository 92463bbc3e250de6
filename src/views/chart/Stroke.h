#pragma once

#include <QPen>

#include <cstdint>
#include <vector>

namespace zorva {

// How a line is drawn: its colour, its width in pixels and its dash pattern in pixels (on, off, ...;
// none for a solid line).
struct Stroke {
    uint32_t colour;
    int width;
    std::vector<double> pattern;
    double period;
};

Stroke StrokeOf(const QPen &pen, qreal pixelRatio);

} // namespace zorva

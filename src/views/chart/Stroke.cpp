/*
 * Turns a Qt pen into a stroke in device pixels, its dashes scaled by the rounded width.
 */
#include "views/chart/Stroke.h"

#include <algorithm>
#include <cmath>

namespace zorva {

Stroke StrokeOf(const QPen &pen, qreal pixelRatio)
{
    // At least one pixel: a pen of width 0 at ratio 1.5 gives 1.5, rounded to 2.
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

} // namespace zorva

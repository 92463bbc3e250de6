#pragma once

#include "views/chart/LineDashes.h"
#include "views/chart/PixelWords.h"
#include "views/chart/Pixels.h"
#include "views/chart/RowCoverage.h"
#include "views/chart/Stroke.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace zorva {

// One strip of the picture's columns, drawn by one thread.
//
// The lines are drawn from the last to the first, and a pixel that a later line has covered is never
// drawn again: the picture is that of the lines drawn in order, each pixel written once however
// many lines cross it, and a part of a line that lies wholly under later ones is passed over.
// A solid line covers one run of rows in each column (RowCoverage), a dashed line the runs of its
// dashes (LineDashes). The cost grows with the columns and the dashes, not the width.
class StripPainter {
public:
    StripPainter(uint32_t *pixels, qsizetype stride, int height, int first, int end)
        : m_words(pixels, stride, height, first, end)
        , m_rows(first, end)
    {
    }

    int First() const { return m_words.First(); }
    int End() const { return m_words.End(); }
    bool Full() const { return m_words.Full(); }
    bool Hidden(int from, int to, int top, int bottom) { return m_words.Hidden(from, to, top, bottom); }

    void Line(const std::vector<PixelPoint> &points, const Stroke &stroke)
    {
        if (points.size() < 2 || First() >= End() || Full())
            return;
        // A thin dashed line finds its columns' rows as it cuts its pieces.
        if (stroke.period > 0.0 && stroke.width == 1) {
            if (m_rows.Span(points, stroke.width, m_words))
                m_dashes.DrawThin(points, stroke, m_rows, m_words);
            return;
        }
        if (!m_rows.Find(points, stroke.width, m_words))
            return;
        if (stroke.period > 0.0) {
            m_dashes.Draw(points, stroke, m_rows, m_words);
            return;
        }
        for (int c = m_rows.First(); c < m_rows.End(); ++c) {
            const RowCoverage::Column &column = m_rows.At(c);
            if (column.open)
                m_words.Cover(c, column.rows.top, column.rows.bottom, stroke.colour);
        }
    }

private:
    PixelWords m_words;
    RowCoverage m_rows;
    LineDashes m_dashes;
};

} // namespace zorva

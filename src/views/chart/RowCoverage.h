#pragma once

#include "views/chart/PixelWords.h"
#include "views/chart/Pixels.h"

#include <algorithm>
#include <vector>

namespace zorva {

// The rows one line covers in each column of a strip, and the columns where it still shows.
//
// A line's points run from left to right, so within one column its centre line covers one run of
// rows. A line w pixels wide covers each run widened to w rows, in the w columns around it; as the
// runs of neighbouring columns touch, a solid line covers one run of rows in each column.
class RowCoverage {
public:
    struct Column {
        RowRun rows;
        bool open = false; // the line shows in the column: a row of its run there is not drawn yet
    };

    RowCoverage(int first, int end)
        : m_columns(static_cast<size_t>(std::max(end - first, 0)))
        , m_stripFirst(first)
    {
    }

    // The rows of a line `width` pixels wide through `points`, in the columns of the strip `words`
    // covers; false when its centre line reaches none of them.
    bool Find(const std::vector<PixelPoint> &points, int width, PixelWords &words)
    {
        if (!Span(points, width, words))
            return false;
        m_centre.assign(static_cast<size_t>(m_high - m_low + 1), RowRun{});
        Rows(points);

        // Each of those columns: the rows the line covers there, and whether any is still open.
        for (int c = m_first; c < m_end; ++c) {
            RowRun run;
            for (int from = std::max(m_low, c - m_after), to = std::min(m_high, c + m_before); from <= to; ++from)
                run.Add(m_centre[static_cast<size_t>(from - m_low)]);
            Column &column = m_columns[static_cast<size_t>(c - m_stripFirst)];
            column.rows = run.Widened(m_before, m_after);
            column.open = !run.Empty() && words.Open(c) && !words.Covered(c, column.rows.top, column.rows.bottom);
        }
        return true;
    }

    // The columns and segments of a line `width` pixels wide through `points` that reach the strip,
    // without their rows (At keeps what an earlier Find left); false when its centre line reaches
    // none of the strip's columns.
    bool Span(const std::vector<PixelPoint> &points, int width, const PixelWords &words)
    {
        m_before = (width - 1) / 2;
        m_after = width - 1 - m_before;
        // The centre line's columns whose runs reach the strip, of those the points span.
        m_low = std::max(words.First() - m_after, Floor(points.front().x));
        m_high = std::min(words.End() - 1 + m_before, Floor(points.back().x));
        if (m_low > m_high)
            return false;
        // The strip's columns those runs reach.
        m_first = std::max(words.First(), m_low - m_before);
        m_end = std::min(words.End(), m_high + m_after + 1);
        // From the last point left of those columns, up to the first segment that starts right of
        // them.
        const auto from = std::lower_bound(points.begin(), points.end(), static_cast<double>(m_low),
                                           [](const PixelPoint &p, double x) { return p.x < x; });
        m_start = from == points.begin() ? 0 : static_cast<size_t>(from - points.begin()) - 1;
        m_stop = m_start;
        while (m_stop + 1 < points.size() && points[m_stop].x < m_high + 1)
            ++m_stop;
        return true;
    }

    // The rows the line widens to before and after its centre line.
    int Before() const { return m_before; }
    int After() const { return m_after; }
    // The centre line's columns [Low, High] that reach the strip.
    int Low() const { return m_low; }
    int High() const { return m_high; }
    // The strip's columns [First, End) that those reach.
    int First() const { return m_first; }
    int End() const { return m_end; }
    // The segments from points [Start, Stop) on that reach them.
    size_t Start() const { return m_start; }
    size_t Stop() const { return m_stop; }
    // A column of the strip among [First, End).
    const Column &At(int column) const { return m_columns[static_cast<size_t>(column - m_stripFirst)]; }

private:
    // The rows of the centre line's runs that the segments [Start, Stop) cover: in each column a
    // segment is cut into, the rows from the one at the part's start to the one at its end.
    void Rows(const std::vector<PixelPoint> &points)
    {
        RowRun *const centre = m_centre.data();
        const int low = m_low;
        const int high = m_high;
        for (size_t k = m_start; k < m_stop; ++k) {
            CutRows(points[k], points[k + 1], [&](int column, int row0, int row1) {
                if (column >= low && column <= high)
                    centre[column - low].Add(std::min(row0, row1), std::max(row0, row1));
            });
        }
    }

    std::vector<RowRun> m_centre; // by column from m_low to m_high
    std::vector<Column> m_columns; // per column of the strip
    int m_stripFirst;
    int m_before = 0;
    int m_after = 0;
    int m_low = 0;
    int m_high = 0;
    int m_first = 0;
    int m_end = 0;
    size_t m_start = 0;
    size_t m_stop = 0;
};

} // namespace zorva

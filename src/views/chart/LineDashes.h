#pragma once

#include "views/chart/PixelWords.h"
#include "views/chart/Pixels.h"
#include "views/chart/RowCoverage.h"
#include "views/chart/Stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zorva {

// The dashes of a dashed line in a strip, marked in the columns where the line shows and then
// drawn. Where the pattern stands follows from how far along the line a segment starts, so only the
// segments that reach a column where the line shows are cut into pieces, and only their pieces that
// reach one cost dashes.
class LineDashes {
public:
    void Draw(const std::vector<PixelPoint> &points, const Stroke &stroke, const RowCoverage &line, PixelWords &words)
    {
        m_stroke = &stroke;
        m_line = &line;
        m_words = &words;
        m_rows.assign(static_cast<size_t>(words.WordCount()), 0);
        const int first = words.First();
        m_openBefore.resize(static_cast<size_t>(words.End() - first + 1));
        m_openBefore[0] = 0;
        for (int c = first; c < words.End(); ++c) {
            const size_t i = static_cast<size_t>(c - first);
            m_openBefore[i + 1] = m_openBefore[i] + (c >= line.First() && c < line.End() && line.At(c).open ? 1 : 0);
        }
        if (m_openBefore.back() == 0)
            return;
        // A piece's dashes are only marked until the line's are all found, so the pieces are taken
        // as they are cut.
        for (size_t k = line.Start(); k < line.Stop(); ++k)
            Segment(points[k], points[k + 1]);
        words.CoverMarked(stroke.colour);
    }

    // The same for a line one pixel wide, whose `line` holds only where it lies (RowCoverage::Span):
    // each column's rows come from the same cut of its segments that gives the pieces, and a column's
    // pieces, which come one after another, cost dashes once all are cut, when those rows show.
    void DrawThin(const std::vector<PixelPoint> &points, const Stroke &stroke, const RowCoverage &line,
                  PixelWords &words)
    {
        m_stroke = &stroke;
        m_line = &line;
        m_words = &words;
        for (size_t k = line.Start(); k < line.Stop(); ++k)
            ThinSegment(points[k], points[k + 1]);
        ThinColumn();
        words.CoverMarked(stroke.colour);
    }

private:
    // The centre line within one column, from y0 to y1, `length` long, starting `along` the line.
    struct Piece {
        int column;
        float y0;
        float y1;
        double length;
        double along;
    };

    // Where the dash pattern stands: the part it is in (even parts are drawn) and how far into it.
    struct PatternAt {
        size_t part = 0;
        double at = 0.0;
    };

    // The segment from a to b cut at the columns' edges, with the centre line's places at each part's
    // ends, the part's length, and how far along the line it starts: `piece` hears of the parts in
    // the centre line's columns [Low, High].
    template <typename Visit>
    void Pieces(const PixelPoint &a, const PixelPoint &b, Visit &&piece) const
    {
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        double along = a.along;
        Cut(a, b, std::sqrt(dx * dx + dy * dy), [&](int column, double y0, double y1, double length) {
            if (column >= m_line->Low() && column <= m_line->High())
                piece(column, y0, y1, length, along);
            along += length;
        });
    }

    // The dashes of a segment, when it reaches an open column, a piece at a time; they start where
    // the pattern stands at its first point.
    void Segment(const PixelPoint &a, const PixelPoint &b)
    {
        const int low = std::max(m_line->Low(), Floor(std::min(a.x, b.x)));
        const int high = std::min(m_line->High(), Floor(std::max(a.x, b.x)));
        if (low > high || !ReachesOpen(low, high))
            return;
        Pieces(a, b, [&](int column, double y0, double y1, double length, double along) {
            if (Reaches(column))
                Dashes({column, static_cast<float>(y0), static_cast<float>(y1), length, along});
        });
    }

    // A segment of a thin line, cut into pieces: the pieces of the columns it reaches, with the rows
    // of the centre line there, kept until their column's pieces are all cut.
    void ThinSegment(const PixelPoint &a, const PixelPoint &b)
    {
        Pieces(a, b, [&](int column, double y0, double y1, double length, double along) {
            if (column != m_thinColumn) {
                ThinColumn();
                m_thinColumn = column;
            }
            const int row0 = Row(y0);
            const int row1 = Row(y1);
            m_thinRows.Add(std::min(row0, row1), std::max(row0, row1));
            m_thinPieces.push_back({column, static_cast<float>(y0), static_cast<float>(y1), length, along});
        });
    }

    // The dashes of the pieces kept for a column, when a row they cover there is not drawn yet. A
    // piece passes over its dashes along the column's run of rows known drawn only where it crosses
    // that run for some periods of the pattern: finding where it crosses costs about as much as the
    // dashes of a period or two, and CoverMarked draws only the rows not drawn yet.
    void ThinColumn()
    {
        constexpr double CoveredPeriods = 5.0;
        const int column = m_thinColumn;
        if (!m_thinPieces.empty() && m_words->Open(column) &&
            !m_words->Covered(column, m_thinRows.top, m_thinRows.bottom)) {
            const RowRun solid = m_words->Solid(column);
            m_column = column;
            for (const Piece &piece : m_thinPieces) {
                const int top = Row(std::min(piece.y0, piece.y1));
                const int bottom = Row(std::max(piece.y0, piece.y1));
                if (m_words->Covered(column, top, bottom))
                    continue;
                const int crossed = solid.Empty() ? 0 : std::min(bottom, solid.bottom) - std::max(top, solid.top) + 1;
                if (crossed >= CoveredPeriods * m_stroke->period)
                    DashesOutside(piece, column, column, solid.top, solid.bottom);
                else
                    DashesAlong(piece, 0.0, piece.length);
            }
        }
        m_thinPieces.clear();
        m_thinRows = RowRun{};
        m_thinColumn = NoColumn;
    }

    // Whether a run of the centre line in the columns [low, high] reaches a strip column still open.
    bool ReachesOpen(int low, int high) const
    {
        const int first = m_words->First();
        const int from = std::max(first, low - m_line->Before());
        const int to = std::min(m_words->End() - 1, high + m_line->After());
        return from <= to &&
               m_openBefore[static_cast<size_t>(to + 1 - first)] > m_openBefore[static_cast<size_t>(from - first)];
    }
    bool Reaches(int column) const { return ReachesOpen(column, column); }

    // A length taken round the pattern: from 0 up to its period.
    double InPeriod(double length) const
    {
        const double period = m_stroke->period;
        const double rest = length - period * FloorOf(length / period);
        return rest >= 0.0 && rest < period ? rest : 0.0;
    }

    PatternAt Pattern(double along) const
    {
        along = InPeriod(along);
        PatternAt pattern;
        Advance(pattern, along);
        return pattern;
    }

    void Advance(PatternAt &pattern, double length) const
    {
        const std::vector<double> &parts = m_stroke->pattern;
        if (length >= m_stroke->period)
            length = InPeriod(length);
        while (length > 0.0) {
            const double rest = parts[pattern.part] - pattern.at;
            if (length < rest) {
                pattern.at += length;
                return;
            }
            length -= rest;
            pattern.at = 0.0;
            pattern.part = pattern.part + 1 < parts.size() ? pattern.part + 1 : 0;
        }
    }

    // The drawn parts of the pattern along the piece, each into the open columns it reaches; the
    // pattern moves on by the piece's length.
    void Dashes(const Piece &piece)
    {
        const int before = m_line->Before();
        const int after = m_line->After();
        const int last = std::min(m_words->End() - 1, piece.column + after);
        const int first = std::max(m_words->First(), piece.column - before);
        // Nothing to draw when the rows the piece reaches are covered in every open column.
        const int top = Row(std::min(piece.y0, piece.y1)) - before;
        const int bottom = Row(std::max(piece.y0, piece.y1)) + after;
        bool shows = false;
        for (int c = first; c <= last && !shows; ++c)
            shows = m_line->At(c).open && !m_words->Covered(c, top, bottom);
        if (!shows)
            return;
        // A line one pixel wide marks the dashes of a piece in its own column alone, as they are
        // found.
        m_column = before == 0 && after == 0 ? piece.column : NoColumn;
        // The centre rows whose dash would draw nothing: those whose widened rows are covered in every
        // open column the piece reaches.
        int coveredTop = std::numeric_limits<int>::min();
        int coveredBottom = std::numeric_limits<int>::max();
        for (int c = first; c <= last; ++c) {
            if (m_line->At(c).open) {
                const RowRun solid = m_words->Solid(c);
                coveredTop = std::max(coveredTop, solid.top);
                coveredBottom = std::min(coveredBottom, solid.bottom);
            }
        }
        DashesOutside(piece, first, last, coveredTop, coveredBottom);
    }

    // The dashes of the piece, marked in the open columns [first, last], but for those whose centre
    // lies among the rows [coveredTop, coveredBottom], once widened covered in each of them.
    void DashesOutside(const Piece &piece, int first, int last, int coveredTop, int coveredBottom)
    {
        const int before = m_line->Before();
        const int after = m_line->After();
        const double length = piece.length;
        const double hiddenFrom = static_cast<double>(coveredTop) + before;
        const double hiddenTo = static_cast<double>(coveredBottom) - after + 1;
        // Where along the piece its centre lies among those rows by far more than any rounding: the
        // dashes there are passed over.
        const double dy = static_cast<double>(piece.y1) - piece.y0;
        if (length > 0.0 && hiddenFrom < hiddenTo - 2e-6) {
            double from = 0.0;
            double to = -1.0;
            if (dy != 0.0) {
                const double a = (hiddenFrom + 1e-6 - piece.y0) * length / dy;
                const double b = (hiddenTo - 1e-6 - piece.y0) * length / dy;
                from = std::min(a, b) + 1e-9 * length;
                to = std::max(a, b) - 1e-9 * length;
            } else if (piece.y0 >= hiddenFrom && piece.y0 < hiddenTo) {
                from = -length;
                to = 2 * length;
            }
            if (from < to) {
                if (from > 0.0)
                    DashesAlong(piece, 0.0, std::min(from, length));
                if (to < length)
                    DashesAlong(piece, std::max(to, 0.0), length);
                MarkRows(first, last);
                return;
            }
        }
        DashesAlong(piece, 0.0, length);
        MarkRows(first, last);
    }

    // The rows of the piece's dashes, marked in the open columns [first, last] they reach, unless
    // they were marked as found.
    void MarkRows(int first, int last)
    {
        if (m_column != NoColumn || m_rowsFirst > m_rowsLast)
            return;
        for (int c = first; c <= last; ++c) {
            if (m_line->At(c).open)
                m_words->Mark(c, m_rows.data(), m_rowsFirst, m_rowsLast);
        }
        std::fill(m_rows.begin() + m_rowsFirst, m_rows.begin() + m_rowsLast + 1, 0);
        m_rowsFirst = std::numeric_limits<int>::max();
        m_rowsLast = std::numeric_limits<int>::min();
    }

    // The rows [top, bottom] of a dash, clipped to the picture.
    void AddRows(int top, int bottom)
    {
        top = std::max(top, 0);
        bottom = std::min(bottom, m_words->Height() - 1);
        if (top > bottom)
            return;
        if (m_column != NoColumn) {
            m_words->MarkRun(m_column, top, bottom);
            return;
        }
        m_rowsFirst = std::min(m_rowsFirst, top / 64);
        m_rowsLast = std::max(m_rowsLast, bottom / 64);
        SetRows(m_rows.data(), top, bottom);
    }

    // The rows of the drawn parts of the pattern along the piece from `from` to `to`.
    void DashesAlong(const Piece &piece, double from, double to)
    {
        const std::vector<double> &parts = m_stroke->pattern;
        const int before = m_line->Before();
        const int after = m_line->After();
        const double length = piece.length;
        const auto at = [&](double along) {
            return std::clamp<double>(piece.y0 + (piece.y1 - piece.y0) * along / length, std::min(piece.y0, piece.y1),
                                      std::max(piece.y0, piece.y1));
        };
        PatternAt pattern = Pattern(piece.along + from);
        for (double s = from;;) {
            const double rest = std::max(parts[pattern.part] - pattern.at, 0.0);
            if (pattern.part % 2 == 0) {
                const double next = std::min(to, s + rest);
                const double y0 = length > 0.0 ? at(s) : piece.y0;
                const double y1 = length > 0.0 ? at(next) : piece.y1;
                AddRows(Row(std::min(y0, y1)) - before, Row(std::max(y0, y1)) + after);
            }
            if (s + rest > to)
                return;
            s += rest;
            pattern.at = 0.0;
            pattern.part = pattern.part + 1 < parts.size() ? pattern.part + 1 : 0;
        }
    }

    // The line being drawn.
    const Stroke *m_stroke = nullptr;
    const RowCoverage *m_line = nullptr;
    PixelWords *m_words = nullptr;
    std::vector<int> m_openBefore; // per column of the strip, the columns before it where the line shows
    static constexpr int NoColumn = std::numeric_limits<int>::min();
    int m_column = NoColumn; // the column whose rows the piece's dashes are marked in as found, if one
    // The rows of a piece's dashes, a bit per row in words of 64 as in a column, and the words
    // [m_rowsFirst, m_rowsLast] that hold any.
    std::vector<uint64_t> m_rows;
    int m_rowsFirst = std::numeric_limits<int>::max();
    int m_rowsLast = std::numeric_limits<int>::min();
    // A thin line's pieces in the column being cut, and the rows of its centre line there.
    std::vector<Piece> m_thinPieces;
    RowRun m_thinRows;
    int m_thinColumn = NoColumn;
};

} // namespace zorva

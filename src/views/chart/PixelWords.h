#pragma once

#include "views/chart/Pixels.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace zorva {

// Sets the bits of the rows [top, bottom] in a column's words of 64 rows; top <= bottom.
inline void SetRows(uint64_t *words, int top, int bottom)
{
    const int first = top / 64;
    const int last = bottom / 64;
    const uint64_t from = ~uint64_t{0} << (top % 64);
    const uint64_t to = ~uint64_t{0} >> (63 - bottom % 64);
    if (first == last) {
        words[first] |= from & to;
        return;
    }
    words[first] |= from;
    for (int w = first + 1; w < last; ++w)
        words[w] = ~uint64_t{0};
    words[last] |= to;
}

// The pixels of a strip of the picture's columns and which of them are drawn: per column a bit per
// row in words of 64 rows, the count of rows still open, and a run of rows known to be all drawn,
// which answers most questions without the words. A pixel is written once, by the first line that
// covers it: the lines come from the last one.
class PixelWords {
public:
    PixelWords(uint32_t *pixels, qsizetype stride, int height, int first, int end)
        : m_pixels(pixels)
        , m_stride(stride)
        , m_height(height)
        , m_first(first)
        , m_end(end)
        , m_words((height + 63) / 64)
        , m_covered(static_cast<size_t>(std::max(end - first, 0) * m_words), 0)
        , m_open(static_cast<size_t>(std::max(end - first, 0)), height)
        , m_openColumns(std::max(end - first, 0))
        , m_solidTop(static_cast<size_t>(std::max(end - first, 0)), RowRun{}.top)
        , m_solidBottom(static_cast<size_t>(std::max(end - first, 0)), RowRun{}.bottom)
        , m_marks(m_covered.size(), 0)
        , m_marked(static_cast<size_t>(std::max(end - first, 0)))
    {
    }

    int First() const { return m_first; }
    int End() const { return m_end; }
    bool Full() const { return m_openColumns == 0; }
    // Whether the column has a row not drawn yet.
    bool Open(int column) const { return m_open[Index(column)] > 0; }
    // A run of the column's rows all drawn; empty when none is known.
    RowRun Solid(int column) const { return {m_solidTop[Index(column)], m_solidBottom[Index(column)]}; }

    // Whether the rows [top, bottom] are covered in every column of [from, to] that lies in the strip.
    bool Hidden(int from, int to, int top, int bottom)
    {
        from = std::max(from, m_first);
        to = std::min(to, m_end - 1);
        if (from > to)
            return true;
        // Most columns answer by a run known drawn that holds the rows, or by having no row open:
        // those are looked at all at once, without a stop at each.
        const int clippedTop = std::max(top, 0);
        const int clippedBottom = std::min(bottom, m_height - 1);
        int unsure = 0;
        for (size_t c = Index(from), end = Index(to) + 1; c < end; ++c) {
            unsure |= static_cast<int>(m_open[c] > 0) & (static_cast<int>(clippedTop < m_solidTop[c]) |
                                                         static_cast<int>(clippedBottom > m_solidBottom[c]));
        }
        if (unsure == 0)
            return true;
        for (int c = from; c <= to; ++c) {
            if (Open(c) && !Covered(c, top, bottom))
                return false;
        }
        return true;
    }

    bool Covered(int column, int top, int bottom)
    {
        const size_t c = Index(column);
        if (std::max(top, 0) >= m_solidTop[c] && std::min(bottom, m_height - 1) <= m_solidBottom[c])
            return true;
        return Words(m_covered, column, top, bottom,
                     [](uint64_t &word, uint64_t mask, int) { return (word & mask) == mask; });
    }

    // Draws the rows [top, bottom] of a column in `colour` where they are not drawn yet.
    void Cover(int column, int top, int bottom, uint32_t colour)
    {
        int drawn = 0;
        Words(m_covered, column, top, bottom, [&](uint64_t &, uint64_t mask, int row) {
            drawn += DrawWord(column, row / 64, mask, colour);
            return true;
        });
        top = std::max(top, 0);
        if (top <= std::min(bottom, m_height - 1))
            Drawn(column, top, drawn);
    }

    // The rows of a column to be drawn by CoverMarked, once a dashed line's dashes are all found:
    // they must not hide one another. They are the bits set in the words [first, last] of `rows`,
    // which hold a column's rows as the coverage does.
    void Mark(int column, const uint64_t *rows, int first, int last)
    {
        uint64_t *words = MarksOf(column, first, last);
        for (int w = first; w <= last; ++w)
            words[w] |= rows[w];
    }

    // The rows [top, bottom] of a column, within the picture, to be drawn by CoverMarked, as Mark
    // would take them.
    void MarkRun(int column, int top, int bottom) { SetRows(MarksOf(column, top / 64, bottom / 64), top, bottom); }

    int Height() const { return m_height; }
    // The words of 64 rows that hold a column.
    int WordCount() const { return m_words; }

    void CoverMarked(uint32_t colour)
    {
        for (const int column : m_markedColumns) {
            const size_t c = Index(column);
            uint64_t *marks = m_marks.data() + c * static_cast<size_t>(m_words);
            int drawn = 0;
            int row = -1;
            for (int w = m_marked[c].top; w <= m_marked[c].bottom; ++w) {
                if (marks[w] == 0)
                    continue;
                if (row < 0)
                    row = w * 64 + std::countr_zero(marks[w]);
                drawn += DrawWord(column, w, marks[w], colour);
                marks[w] = 0;
            }
            m_marked[c] = RowRun{};
            Drawn(column, row, drawn);
        }
        m_markedColumns.clear();
    }

private:
    size_t Index(int column) const { return static_cast<size_t>(column - m_first); }

    // The marks of a column, whose words [first, last] are about to take some: CoverMarked draws them.
    uint64_t *MarksOf(int column, int first, int last)
    {
        const size_t c = Index(column);
        RowRun &marked = m_marked[c];
        if (marked.Empty())
            m_markedColumns.push_back(column);
        marked.Add(first, last);
        return m_marks.data() + c * static_cast<size_t>(m_words);
    }

    // The rows [top, bottom] of a column, clipped to the picture, as bits of its words in `bits`.
    // Stops as soon as the visitor says so.
    template <typename Visit>
    bool Words(std::vector<uint64_t> &bits, int column, int top, int bottom, Visit &&visit)
    {
        top = std::max(top, 0);
        bottom = std::min(bottom, m_height - 1);
        uint64_t *words = bits.data() + Index(column) * static_cast<size_t>(m_words);
        if (top > bottom)
            return true;
        const int last = bottom / 64;
        for (int w = top / 64; w <= last; ++w) {
            const int from = std::max(top - w * 64, 0);
            const int to = std::min(bottom - w * 64, 63);
            const uint64_t mask = (~uint64_t{0} << from) & (~uint64_t{0} >> (63 - to));
            if (!visit(words[w], mask, w * 64))
                return false;
        }
        return true;
    }

    // The first row of the covered run that holds the covered row `row`.
    static int CoveredFrom(const uint64_t *words, int row)
    {
        int w = row / 64;
        const int bit = row % 64;
        uint64_t open = ~words[w] & (bit == 63 ? ~uint64_t{0} : (uint64_t{1} << (bit + 1)) - 1);
        while (open == 0) {
            if (w == 0)
                return 0;
            open = ~words[--w];
        }
        return w * 64 + 64 - std::countl_zero(open);
    }

    // Its last row.
    int CoveredTo(const uint64_t *words, int row) const
    {
        int w = row / 64;
        uint64_t open = ~words[w] & ~((uint64_t{1} << (row % 64)) - 1);
        while (open == 0) {
            if (++w == m_words)
                return m_height - 1;
            open = ~words[w];
        }
        return std::min(w * 64 + std::countr_zero(open) - 1, m_height - 1);
    }

    // Draws the rows of a column's word `w` in `mask` that are not drawn yet; the count drawn.
    int DrawWord(int column, int w, uint64_t mask, uint32_t colour)
    {
        uint64_t &word = m_covered[Index(column) * static_cast<size_t>(m_words) + static_cast<size_t>(w)];
        int drawn = 0;
        for (uint64_t open = mask & ~word; open != 0; open &= open - 1, ++drawn)
            m_pixels[static_cast<qsizetype>(w * 64 + std::countr_zero(open)) * m_stride + column] = colour;
        word |= mask;
        return drawn;
    }

    // After `drawn` rows of a column were drawn, and `row` covered: the run of covered rows around it
    // kept when it holds the run known or is longer, and the rows still open.
    void Drawn(int column, int row, int drawn)
    {
        const size_t c = Index(column);
        const uint64_t *words = m_covered.data() + c * static_cast<size_t>(m_words);
        const RowRun now{CoveredFrom(words, row), CoveredTo(words, row)};
        const RowRun solid = Solid(column);
        if (solid.Empty() || (now.top <= solid.top && now.bottom >= solid.bottom) ||
            now.bottom - now.top > solid.bottom - solid.top) {
            m_solidTop[c] = now.top;
            m_solidBottom[c] = now.bottom;
        }
        int &open = m_open[c];
        if (drawn > 0 && open > 0 && open - drawn <= 0)
            --m_openColumns;
        open -= drawn;
    }

    uint32_t *m_pixels;
    qsizetype m_stride;
    int m_height;
    int m_first;
    int m_end;
    int m_words;
    std::vector<uint64_t> m_covered; // per column of the strip, a bit per row: drawn by a later line
    std::vector<int> m_open;         // per column of the strip, the rows not drawn yet
    int m_openColumns;               // the columns of the strip with a row not drawn yet
    // per column of the strip, a run of rows all drawn: its first and its last
    std::vector<int> m_solidTop;
    std::vector<int> m_solidBottom;
    // The dashes of the line being drawn, as the coverage: per column the rows, the words that hold
    // any, and the columns with any.
    std::vector<uint64_t> m_marks;
    std::vector<RowRun> m_marked;
    std::vector<int> m_markedColumns;
};

} // namespace zorva

#include "views/chart/ChartStore.h"

#include "record/Myproject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zorva {

namespace {

constexpr float NoPoint = std::numeric_limits<float>::quiet_NaN();

} // namespace

ChartStore::ChartStore(qsizetype lines, float low, float high, qsizetype capacity, double firstWidth)
    : m_lines(std::max<qsizetype>(lines, 0))
    , m_low(low)
    , m_high(high)
    , m_capacity(static_cast<qsizetype>(std::bit_ceil(static_cast<size_t>(std::max<qsizetype>(capacity, 2)))))
    , m_blockShift(std::min(9, std::countr_zero(static_cast<size_t>(m_capacity))))
    , m_firstWidth(firstWidth > 0.0 ? firstWidth : 1.0)
    , m_width(m_firstWidth)
{
}

ChartStore ChartStore::ForWindow(qsizetype lines, float low, float high, double seconds)
{
    seconds = std::max(seconds, 0.0);
    // A window of w-second buckets spans at most seconds / w + 2 of them.
    const double needed = std::min(seconds + 2, static_cast<double>(DefaultCapacity));
    const auto capacity = static_cast<qsizetype>(std::bit_ceil(static_cast<size_t>(needed)));
    double width = 1.0;
    while (seconds / width + 2 > static_cast<double>(capacity))
        width *= 2;
    return ChartStore(lines, low, high, capacity, width);
}

qsizetype ChartStore::MemoryBytes() const
{
    return m_buckets ? m_capacity * static_cast<qsizetype>(sizeof(Bucket) + m_lines * sizeof(Extremes)) : 0;
}

float ChartStore::Point(float reading) const
{
    if (reading == NoValue || std::isnan(reading))
        return NoPoint;
    // Raised to the low end first, then lowered to the high end, as the axis holds it.
    if (reading < m_low)
        reading = m_low;
    if (reading > m_high)
        reading = m_high;
    return reading;
}

ChartStore::Extremes ChartStore::Fold(const Extremes &earlier, const Extremes &later)
{
    if (std::isnan(earlier.early))
        return later;
    if (std::isnan(later.early))
        return earlier;
    const float earlierLow = std::min(earlier.early, earlier.late);
    const float earlierHigh = std::max(earlier.early, earlier.late);
    const bool lowIsLater = std::min(later.early, later.late) < earlierLow;
    const bool highIsLater = std::max(later.early, later.late) > earlierHigh;
    if (lowIsLater && highIsLater)
        return later;
    if (lowIsLater)
        return {earlierHigh, std::min(later.early, later.late)};
    if (highIsLater)
        return {earlierLow, std::max(later.early, later.late)};
    return earlier;
}

void ChartStore::AddStep(double time, std::span<const float> readings)
{
    if (!std::isfinite(time) || static_cast<qsizetype>(readings.size()) != m_lines)
        return;
    for (;;) {
        const auto index = static_cast<int64_t>(std::floor(time / m_width));
        // Steps come in time order, into the newest bucket or a new one after it; a clock set back
        // finds its bucket among the older ones.
        qsizetype position = m_count;
        if (m_count > 0 && index <= m_buckets[Slot(m_count - 1)].index) {
            qsizetype low = 0;
            qsizetype high = m_count - 1;
            while (low < high) {
                const qsizetype middle = (low + high) / 2;
                if (m_buckets[Slot(middle)].index < index)
                    low = middle + 1;
                else
                    high = middle;
            }
            position = low;
        }
        const bool found = position < m_count && m_buckets[Slot(position)].index == index;
        if (!found && m_count == m_capacity) {
            Merge();
            continue;
        }
        if (!found)
            InsertAt(position, time, index);
        const qsizetype slot = Slot(position);
        Bucket &bucket = m_buckets[slot];
        bucket.first = std::min(bucket.first, time);
        bucket.last = std::max(bucket.last, time);
        ++bucket.steps;
        ++m_steps;
        // Each line's cell lies on a page of its own: a new bucket's cells are written once, with
        // the step's readings, and not first emptied.
        for (qsizetype line = 0; line < m_lines; ++line) {
            const float y = Point(readings[static_cast<size_t>(line)]);
            Extremes &e = Cell(line, slot);
            if (!found)
                e = Extremes{y, y}; // NaN for no reading
            else if (!std::isnan(y))
                e = Fold(e, Extremes{y, y});
        }
        return;
    }
}

void ChartStore::Merge()
{
    // The least widening that leaves at most half the capacity in use.
    int shift = 1;
    for (;; ++shift) {
        qsizetype distinct = 0;
        int64_t previous = 0;
        for (qsizetype p = 0; p < m_count; ++p) {
            const int64_t index = m_buckets[Slot(p)].index >> shift;
            if (p == 0 || index != previous)
                ++distinct;
            previous = index;
        }
        if (distinct <= m_capacity / 2 || shift >= 62)
            break;
    }
    // In place: a merged bucket never lies after the first of those it is made of.
    std::vector<qsizetype> into(static_cast<size_t>(m_count));
    qsizetype merged = 0;
    for (qsizetype p = 0; p < m_count; ++p) {
        const Bucket from = m_buckets[Slot(p)];
        const int64_t index = from.index >> shift;
        Bucket *to = merged > 0 ? &m_buckets[Slot(merged - 1)] : nullptr;
        if (to && to->index == index) {
            to->first = std::min(to->first, from.first);
            to->last = std::max(to->last, from.last);
            to->steps += from.steps;
        } else {
            m_buckets[Slot(merged++)] = Bucket{index, from.first, from.last, from.steps};
        }
        into[static_cast<size_t>(p)] = merged - 1;
    }
    for (qsizetype line = 0; line < m_lines; ++line) {
        qsizetype last = -1;
        for (qsizetype p = 0; p < m_count; ++p) {
            const qsizetype q = into[static_cast<size_t>(p)];
            const Extremes e = Cell(line, Slot(p));
            Extremes &to = Cell(line, Slot(q));
            to = q == last ? Fold(to, e) : e;
            last = q;
        }
    }
    m_count = merged;
    m_width = std::ldexp(m_width, shift);
}

void ChartStore::InsertAt(qsizetype position, double time, int64_t index)
{
    // Left as it comes from the system: a slot is written when its bucket is made, so the memory
    // of slots never used is never touched.
    if (!m_buckets) {
        m_buckets.reset(new Bucket[static_cast<size_t>(m_capacity)]);
        m_extremes.reset(new Extremes[static_cast<size_t>(m_capacity * m_lines)]);
    }
    for (qsizetype p = m_count; p > position; --p)
        m_buckets[Slot(p)] = m_buckets[Slot(p - 1)];
    m_buckets[Slot(position)] = Bucket{index, time, time, 0};
    if (position < m_count) {
        for (qsizetype line = 0; line < m_lines; ++line) {
            for (qsizetype p = m_count; p > position; --p)
                Cell(line, Slot(p)) = Cell(line, Slot(p - 1));
        }
    }
    ++m_count;
}

void ChartStore::DropBefore(double time)
{
    while (m_count > 0 && m_buckets[m_head].last < time) {
        m_steps -= m_buckets[m_head].steps;
        m_head = Slot(1);
        --m_count;
    }
}

void ChartStore::Clear()
{
    m_buckets.reset();
    m_extremes.reset();
    m_head = 0;
    m_count = 0;
    m_steps = 0;
    m_width = m_firstWidth;
}

std::vector<ChartStore::ColumnRun> ChartStore::GridRuns(double scale, double offset, int64_t last,
                                                        bool everyBucket) const
{
    std::vector<ColumnRun> runs;
    runs.reserve(static_cast<size_t>(m_count));
    for (qsizetype p = 0; p < m_count; ++p) {
        const double at = std::floor(m_buckets[Slot(p)].first * scale + offset);
        const int64_t column = at < static_cast<double>(last) ? static_cast<int64_t>(at) : last;
        if (everyBucket || runs.empty() || runs.back().column != column)
            runs.push_back({p, p + 1, column});
        else
            runs.back().end = p + 1;
    }
    return runs;
}

bool ChartStore::LineRange(qsizetype line, qsizetype first, qsizetype end, float &low, float &high) const
{
    constexpr float Unbounded = std::numeric_limits<float>::infinity();
    // Two buckets' extremes at a time in the processor's four-wide registers, and two of those at
    // once so that the comparisons do not wait for each other. `value < least ? value : least`
    // never takes NaN, a bucket without a reading.
    using Four = float __attribute__((vector_size(16)));
    static_assert(sizeof(Extremes) * 2 == sizeof(Four));
    Four lows[2] = {{Unbounded, Unbounded, Unbounded, Unbounded}, {Unbounded, Unbounded, Unbounded, Unbounded}};
    Four highs[2] = {-lows[0], -lows[0]};
    const auto take = [&](Four &least, Four &most, const Extremes *cells) {
        Four v;
        std::memcpy(&v, cells, sizeof v);
        least = v < least ? v : least;
        most = v > most ? v : most;
    };
    if (line >= 0 && line < m_lines) {
        const qsizetype blockSlots = qsizetype{1} << m_blockShift;
        // A stretch of slots at a time that lie side by side: up to the ring's or the memory block's end.
        for (qsizetype p = first; p < end;) {
            const qsizetype slot = Slot(p);
            const qsizetype count = std::min({end - p, m_capacity - slot, blockSlots - (slot & (blockSlots - 1))});
            const Extremes *cells = &Cell(line, slot);
            qsizetype k = 0;
            for (; k + 4 <= count; k += 4) {
                take(lows[0], highs[0], cells + k);
                take(lows[1], highs[1], cells + k + 2);
            }
            for (; k + 2 <= count; k += 2)
                take(lows[0], highs[0], cells + k);
            if (k < count) {
                // The odd bucket with a bucket of no reading.
                const Extremes last[2] = {cells[k], {NoPoint, NoPoint}};
                take(lows[1], highs[1], last);
            }
            p += count;
        }
    }
    low = Unbounded;
    high = -Unbounded;
    for (int w = 0; w < 2; ++w) {
        for (int j = 0; j < 4; ++j) {
            low = std::min(low, lows[w][j]);
            high = std::max(high, highs[w][j]);
        }
    }
    return low <= high;
}

double ChartStore::FirstTime() const
{
    return m_count > 0 ? m_buckets[m_head].first : std::numeric_limits<double>::quiet_NaN();
}

void ChartStore::Prefetch(qsizetype line, qsizetype first, qsizetype end) const
{
    if (line < 0 || line >= m_lines)
        return;
    constexpr qsizetype PerCacheLine = 64 / sizeof(Extremes);
    const qsizetype blockSlots = qsizetype{1} << m_blockShift;
    end = std::min(end, m_count);
    for (qsizetype p = std::max<qsizetype>(first, 0); p < end;) {
        const qsizetype slot = Slot(p);
        const qsizetype count = std::min({end - p, m_capacity - slot, blockSlots - (slot & (blockSlots - 1))});
        const char *from = reinterpret_cast<const char *>(&Cell(line, slot));
        const char *to = reinterpret_cast<const char *>(&Cell(line, slot) + count);
        for (const char *at = from; at < to; at += PerCacheLine * sizeof(Extremes))
            __builtin_prefetch(at);
        __builtin_prefetch(to - 1);
        p += count;
    }
}

namespace {

// The lowest and the highest of a stretch of extremes, each the first of its value to come; where
// they lie is kept as twice the bucket's place, plus one for a later extreme. Without branches on
// the readings, which follow no pattern a processor could foresee.
struct Lowest {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    qsizetype lowAt = 0;
    qsizetype highAt = 0;

    void Consider(float value, qsizetype at)
    {
        lowAt = value < low ? at : lowAt;
        low = value < low ? value : low;
        highAt = value > high ? at : highAt;
        high = value > high ? value : high;
    }
    // `count` buckets' extremes from `cells`, the first bucket's place `at` / 2.
    template <typename Cells>
    void Take(const Cells *cells, qsizetype count, qsizetype at)
    {
        for (qsizetype k = 0; k < count; ++k) {
            // A bucket where the line had no reading holds NaN, which no comparison takes.
            Consider(cells[k].early, at + 2 * k);
            Consider(cells[k].late, at + 2 * k + 1);
        }
    }
};

// `b` where `pick` holds, else `a`, chosen without a branch: which of a run's extremes came first
// follows the readings, which no processor could foresee.
inline double Pick(bool pick, double a, double b)
{
    const uint64_t mask = uint64_t{0} - static_cast<uint64_t>(pick);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & ~mask) | (std::bit_cast<uint64_t>(b) & mask));
}

} // namespace

inline qsizetype ChartStore::PointsOf(float low, float high, qsizetype lowAt, qsizetype highAt,
                                      const Bucket *buckets, QPointF *points)
{
    if (low > high)
        return 0;
    const auto timeOf = [&](qsizetype at) {
        const Bucket &bucket = buckets[at >> 1];
        return Pick((at & 1) != 0, bucket.first, bucket.last);
    };
    const double lowTime = timeOf(lowAt);
    const double highTime = timeOf(highAt);
    // One point when the extremes coincide, at the lowest's time; else both in time order.
    const bool highFirst = highTime < lowTime && low != high;
    const double lowValue = low;
    const double highValue = high;
    points[0] = QPointF(Pick(highFirst, lowTime, highTime), Pick(highFirst, lowValue, highValue));
    points[1] = QPointF(Pick(highFirst, highTime, lowTime), Pick(highFirst, highValue, lowValue));
    return low == high ? 1 : 2;
}

qsizetype ChartStore::RunPoints(qsizetype line, const ColumnRun &run, QPointF *points) const
{
    const qsizetype blockSlots = qsizetype{1} << m_blockShift;
    // The lowest and the highest of the run, each the first of its value to come: a bucket's earlier
    // extreme at its first step, the later one at its last; where they lie by slot.
    Lowest most;
    // A stretch of slots at a time that lie side by side: up to the ring's or the memory block's end.
    for (qsizetype p = run.first; p < run.end;) {
        const qsizetype slot = Slot(p);
        const qsizetype count = std::min({run.end - p, m_capacity - slot, blockSlots - (slot & (blockSlots - 1))});
        most.Take(&Cell(line, slot), count, 2 * slot);
        p += count;
    }
    return PointsOf(most.low, most.high, most.lowAt, most.highAt, m_buckets.get(), points);
}

void ChartStore::AppendLinePoints(qsizetype line, std::span<const ColumnRun> runs, QVector<QPointF> &points) const
{
    if (line < 0 || line >= m_lines || runs.empty())
        return;
    // Written through the list's memory, sized for the most the runs give: a list checks its sharing
    // at every append.
    const qsizetype start = points.size();
    points.resize(start + 2 * static_cast<qsizetype>(runs.size()));
    QPointF *const first = points.data() + start;
    QPointF *out = first;
    // The runs are read a stretch of buckets at a time whose cells lie side by side, up to the ring's
    // or the memory block's end, each from the stretch's first slot; a run across such an end is
    // read by its own stretches.
    const qsizetype blockSlots = qsizetype{1} << m_blockShift;
    qsizetype from = 0;
    qsizetype end = 0; // the stretch's positions [from, end)
    const Extremes *cells = nullptr;
    const Bucket *buckets = nullptr;
    for (const ColumnRun &run : runs) {
        if (run.first >= end) {
            from = run.first;
            const qsizetype slot = Slot(from);
            end = from + std::min(m_capacity - slot, blockSlots - (slot & (blockSlots - 1)));
            cells = &Cell(line, slot);
            buckets = m_buckets.get() + slot;
        }
        if (run.end > end) {
            out += RunPoints(line, run, out);
            continue;
        }
        Lowest most;
        most.Take(cells + (run.first - from), run.end - run.first, 2 * (run.first - from));
        out += PointsOf(most.low, most.high, most.lowAt, most.highAt, buckets, out);
    }
    points.resize(start + (out - first));
}

} // namespace zorva

#pragma once

// The time chart's points, without any widget.
//
// Per line the store keeps, for each time bucket, the bucket's lowest and highest reading in the
// order they came. Buckets start at a width given when the store is made (one second, or what a
// window needs); when the store holds its capacity of buckets, neighbouring buckets are merged
// (each merge at least doubles the width) until at most half the capacity is in use. A window of
// any length thus keeps between half and all of the capacity in buckets, far finer than any screen
// can show, and every peak survives a merge. Memory is lines x capacity x 8 bytes at most, however
// many steps come; only the part that buckets have used is resident.
//
// Times are seconds since the epoch (the chart axis's unit). A reading that is missing (NoValue or
// NaN) gives the line no point in that step; the others are held inside the value range.

#include <QPointF>
#include <QVector>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zorva {

class ChartStore {
public:
    static constexpr qsizetype DefaultCapacity = 8192;

    ChartStore() = default;
    // The readings are held inside [low, high]; `capacity` is rounded up to a power of two, at
    // least 2; `firstWidth` is the starting bucket width in seconds.
    ChartStore(qsizetype lines, float low, float high, qsizetype capacity = DefaultCapacity,
               double firstWidth = 1.0);
    // A store for a time window of `seconds`: no more buckets than the window has seconds, and
    // buckets from the start as wide as a full window needs (whole seconds, a power of two), so
    // that no merging falls on a recording step however long the window.
    static ChartStore ForWindow(qsizetype lines, float low, float high, double seconds);

    qsizetype LineCount() const { return m_lines; }
    qsizetype BucketCount() const { return m_count; }
    qsizetype Capacity() const { return m_capacity; }
    double BucketWidth() const { return m_width; }
    // The recording steps inside the buckets held.
    qint64 StepCount() const { return m_steps; }
    // Bytes held for the lines' extremes and the buckets' times.
    qsizetype MemoryBytes() const;

    // One recording step at `time`: one reading per line.
    void AddStep(double time, std::span<const float> readings);
    // Drops the buckets whose every step is older than `time`.
    void DropBefore(double time);
    // Drops every bucket and frees their memory; the lines and the value range stay.
    void Clear();

    // The buckets [first, end) that fall into one column.
    struct ColumnRun {
        qsizetype first;
        qsizetype end;
        int64_t column = 0;
    };
    // The runs of the non-empty columns, in time order, on a grid of columns fixed to time: a bucket
    // lies in the column of its first step, floor(time x scale + offset), at most `last`. With
    // `everyBucket` each bucket is a run of its own: every bucket's points are drawn.
    std::vector<ColumnRun> GridRuns(double scale, double offset, int64_t last, bool everyBucket) const;
    // The time of the earliest step held; NaN when none is.
    double FirstTime() const;
    // Adds the line's points over the runs: per run its lowest and highest reading at the time of the
    // bucket that holds it (one point when they coincide), in time order; nothing for a run where
    // the line had no reading.
    void AppendLinePoints(qsizetype line, std::span<const ColumnRun> runs, QVector<QPointF> &points) const;
    // The line's points in one run, as AppendLinePoints adds them, into `points` (room for two); their
    // count. `line` is one of the store's.
    qsizetype RunPoints(qsizetype line, const ColumnRun &run, QPointF *points) const;
    // The line's lowest and highest reading in the buckets [first, end); false when it had none there.
    bool LineRange(qsizetype line, qsizetype first, qsizetype end, float &low, float &high) const;
    // Asks the processor to fetch the line's extremes in the buckets [first, end) into its caches
    // while other work goes on, for a LineRange or AppendLinePoints over them soon after.
    void Prefetch(qsizetype line, qsizetype first, qsizetype end) const;

private:
    // A line's extremes in one bucket: the one that came first, then the other; NaN for none.
    struct Extremes {
        float early;
        float late;
    };
    struct Bucket {
        int64_t index; // time / width, rounded down
        double first;  // time of the earliest step
        double last;   // time of the latest step
        uint32_t steps;
    };

    // The extremes of two neighbouring stretches of one line, the earlier one first: the lowest and
    // the highest reading of both, in the order they came.
    static Extremes Fold(const Extremes &earlier, const Extremes &later);
    // The points of a run from its lowest and highest reading and where they lie (twice the bucket's
    // place in `buckets`, plus one for a bucket's later extreme), into `points`, which has room for
    // two; their count.
    static qsizetype PointsOf(float low, float high, qsizetype lowAt, qsizetype highAt, const Bucket *buckets,
                              QPointF *points);
    qsizetype Slot(qsizetype position) const { return (m_head + position) & (m_capacity - 1); }
    // The lines' extremes lie in blocks of up to 512 slots (a page of memory per line): each line's
    // slots of a block side by side, the lines one after the other. Drawing a line then reads whole
    // pages in order, a step writes within one block, and the pages of a new block are touched as
    // buckets are made.
    qsizetype CellIndex(qsizetype line, qsizetype slot) const
    {
        const qsizetype block = slot >> m_blockShift;
        return (block * m_lines + line) << m_blockShift | (slot & ((qsizetype{1} << m_blockShift) - 1));
    }
    Extremes &Cell(qsizetype line, qsizetype slot) { return m_extremes[CellIndex(line, slot)]; }
    const Extremes &Cell(qsizetype line, qsizetype slot) const { return m_extremes[CellIndex(line, slot)]; }
    float Point(float reading) const;
    // Room for more buckets: neighbours merged until at most half the capacity is in use.
    void Merge();
    // A bucket made at the position, the later ones moved on; the lines' cells of its slot are left
    // for the step to write.
    void InsertAt(qsizetype position, double time, int64_t index);

    qsizetype m_lines = 0;
    float m_low = 0.0f;
    float m_high = 0.0f;
    qsizetype m_capacity = 2;
    int m_blockShift = 1;
    double m_firstWidth = 1.0;
    double m_width = 1.0;
    // A ring of buckets, as many slots as the capacity, starting at m_head, and per line a ring of
    // the same slots; made with the first step.
    qsizetype m_head = 0;
    qsizetype m_count = 0;
    qint64 m_steps = 0;
    std::unique_ptr<Bucket[]> m_buckets;
    std::unique_ptr<Extremes[]> m_extremes;
};

} // namespace zorva

/*
 * Fills three grids: a ring buffer of online readings, a table of current values and a table of
 * events. Each grid gets its own model on first access, and the setup functions then rebuild
 * columns, rows and widths from the open project. Later writes find their cells through
 * OnlineColumn and TableViewRow, which setup fills, so setup has to run before values are written.
 * The online and event models share a ring that puts the newest entry in row 0, and a recorded
 * step is also passed to the chart when charts are in use. Grid coordinates in the free functions
 * count the header as row 0, while model rows start below it.
 */
#include "views/Tables.h"

#include "platform/ProgramFonts.h"
#include "comm/Transmision.h"
#include "platform/FormatSettings.h"
#include "platform/MainThread.h"
#include "views/Charts.h"
#include "views/MinMax.h"
#include "views/ValueDisplay.h"
#include "views/ViewWidgets.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <array>
#include <vector>

namespace zorva {

// Grid column of a device value in the online table, counted with the date and time columns, so
// the first value has 2.
uint32_t OnlineColumn[MaxDevices][MaxValues];
// The device's position counted from 1. It equals the grid row only when there are no MAX and MIN
// rows; otherwise the writers convert it.
uint32_t TableViewRow[MaxDevices];

namespace {

constexpr int DefaultRowHeight = 21;
constexpr int OnlineFixedColumns = 2;
constexpr int OnlineTimeColumnWidth = 70;
constexpr int OnlineValueColumnWidth = 100;

QString DateText(DateTimeValue time)
{
    return FormatShortDate(FromDateTimeValue(time));
}

QString TimeText(DateTimeValue time)
{
    return FormatLongTime(FromDateTimeValue(time));
}

uint32_t DeviceCount()
{
    return DevicesInUse(Project);
}

uint32_t ValueCount(const ComponentRecord &c)
{
    return ValuesOf(c);
}

// Rows of a grid whose newest row is shown first: row 0 is the slot written last. Slots are handed
// out in order, so storage can grow with the rows until the capacity is reached.
class NewestFirstRing {
public:
    void Reset(int capacity)
    {
        // At least 1, so the modulo in Push and Slot never divides by zero.
        m_capacity = std::max(capacity, 1);
        m_count = 0;
        m_newest = -1;
    }
    int Push()
    {
        // Starting from -1, the first push gives slot 0. Once the capacity is reached the oldest
        // slot is reused.
        m_newest = (m_newest + 1) % m_capacity;
        m_count = std::min(m_count + 1, m_capacity);
        return m_newest;
    }
    void Clear() { Reset(m_capacity); }
    // Adding the capacity keeps the left side of the modulo from going negative. With capacity 3
    // and four pushes the newest slot is 0, so rows 0, 1 and 2 read slots 0, 2 and 1. Callers
    // check the row against Count first.
    int Slot(int row) const { return (m_newest - row + m_capacity) % m_capacity; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    bool Full() const { return m_count == m_capacity; }

private:
    int m_capacity = 1;
    int m_count = 0;
    int m_newest = -1;
};

// The header row of a grid, shown as the view's horizontal header.
class GridModelBase : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex &parent = {}) const override
    {
        // A table has no child rows, so a valid parent must report 0, as the model interface
        // requires.
        return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_headers.size())
            return {};
        return m_headers[section];
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Cell(index.column(), index.row());
    }
    virtual QString Cell(int column, int row) const = 0;

protected:
    void ChangedAll()
    {
        // An empty grid has no valid corner indexes to announce. The signal refreshes texts only;
        // it can't tell a view that the number of rows changed.
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    }

    QStringList m_headers;
};

// The online buffer: the readings of each step as stored, turned into texts only when shown.
class OnlineBufferModel : public GridModelBase {
public:
    // Position i here matches position i in each stored row of readings, and grid column i + 2.
    // Decimals and unit are copied at the rebuild, so a change in the project shows only after the
    // next one.
    struct Column {
        uint32_t Device;
        uint32_t Value;
        uint32_t Decimals;
        QString Unit;
    };

    using GridModelBase::GridModelBase;

    void Rebuild(int capacity, QStringList headers, std::vector<Column> columns)
    {
        // Rows and columns may both change, so views must drop their old indexes. Stored steps are
        // discarded, since their readings follow the old column order.
        beginResetModel();
        m_headers = std::move(headers);
        m_columns = std::move(columns);
        m_ring.Reset(capacity);
        m_times.clear();
        m_readings.clear();
        endResetModel();
    }

    // Stores the step and hands back its readings, in column order.
    const std::vector<float> &AddRow(DateTimeValue time)
    {
        const auto slot = static_cast<size_t>(m_ring.Push());
        // True only while the ring is still reaching new slots; both vectors then grow together,
        // so a large capacity costs no memory up front. Otherwise the slot already exists and is
        // overwritten.
        if (slot == m_times.size()) {
            m_times.push_back(time);
            m_readings.emplace_back(m_columns.size());
        }
        m_times[slot] = time;
        std::vector<float> &row = m_readings[slot];
        // Relaxed loads suffice for single readings, but they give no common snapshot: values
        // stored by another thread during the loop may be partly old and partly new. The returned
        // reference points into the buffer and holds until the next step or rebuild.
        for (size_t i = 0; i < m_columns.size(); ++i)
            row[i] = CurrentValues[m_columns[i].Device][m_columns[i].Value].load(std::memory_order_relaxed);
        // The row count never changes: the grid always shows the buffer's size in rows.
        ChangedAll();
        return row;
    }

    void Clear()
    {
        // The vectors keep their old entries. Cell hides them because the count is 0, and later
        // steps overwrite them from slot 0.
        m_ring.Clear();
        ChangedAll();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_ring.Capacity(); }

    QString Cell(int column, int row) const override
    {
        // Rows past the stored steps exist in the grid but stay blank.
        if (row < 0 || row >= m_ring.Count() || column < 0 || column >= columnCount())
            return {};
        const auto slot = static_cast<size_t>(m_ring.Slot(row));
        if (column == 0)
            return DateText(m_times[slot]);
        if (column == 1)
            return TimeText(m_times[slot]);
        const Column &c = m_columns[static_cast<size_t>(column - OnlineFixedColumns)];
        return FormatReading(m_readings[slot][static_cast<size_t>(column - OnlineFixedColumns)], c.Decimals) + c.Unit;
    }

private:
    std::vector<Column> m_columns;
    NewestFirstRing m_ring;
    std::vector<DateTimeValue> m_times;
    std::vector<std::vector<float>> m_readings;
};

// The event table: one empty row until the first event, then one row per event, newest first.
class EventTableModel : public GridModelBase {
public:
    static constexpr int Columns = 5;
    using Row = std::array<QString, Columns>;

    explicit EventTableModel(QObject *parent)
        : GridModelBase(parent)
    {
        m_headers = {QStringLiteral("Data"), QStringLiteral("Godzina"), QStringLiteral("Urządzenie"),
                     QStringLiteral("Wartość"), QStringLiteral("Zdarzenie")};
        m_ring.Reset(AlarmTableMaxRows);
    }

    void Clear()
    {
        beginResetModel();
        m_ring.Clear();
        m_rows.clear();
        endResetModel();
    }

    void Insert(Row row)
    {
        // In both cases the row count stays the same: the first event fills the empty row already
        // shown, and in a full table the newest event displaces the oldest. Announcing an
        // insertion here would leave the view with more rows than rowCount reports.
        if (m_ring.Count() == 0 || m_ring.Full()) {
            Store(std::move(row));
            ChangedAll();
            return;
        }
        // The insertion is announced before the ring changes, as Qt requires, and always at row 0
        // because the newest event comes first.
        beginInsertRows({}, 0, 0);
        Store(std::move(row));
        endInsertRows();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(m_ring.Count(), 1);
    }

    QString Cell(int column, int row) const override
    {
        if (row < 0 || row >= m_ring.Count() || column < 0 || column >= Columns)
            return {};
        return m_rows[static_cast<size_t>(m_ring.Slot(row))][static_cast<size_t>(column)];
    }

private:
    void Store(Row row)
    {
        const auto slot = static_cast<size_t>(m_ring.Push());
        if (slot == m_rows.size())
            m_rows.push_back(std::move(row));
        else
            m_rows[slot] = std::move(row);
    }

    NewestFirstRing m_ring;
    std::vector<Row> m_rows;
};

// The current values: a plain grid of texts.
class CurrentValueModel : public GridModelBase {
public:
    using GridModelBase::GridModelBase;

    void Rebuild(QStringList headers, int rows, bool minMaxRows)
    {
        beginResetModel();
        m_headers = std::move(headers);
        m_rows = rows;
        m_minMaxRows = minMaxRows;
        // One block of cells, row after row; the size must match the header count, which CellIndex
        // uses as its row length.
        m_cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(m_headers.size()), QString());
        endResetModel();
    }

    bool MinMaxRows() const { return m_minMaxRows; }

    // Grid rows from 1; a cell outside the grid is not shown and not kept.
    void SetCell(int column, int gridRow, const QString &text)
    {
        // Grid row 1 is model row 0. Callers rely on the range check below to drop values for
        // columns the table doesn't show.
        const int row = gridRow - 1;
        if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
            return;
        QString &cell = m_cells[CellIndex(column, row)];
        // An unchanged text sends no signal, so repeated writes of the same value cause no
        // repaint.
        if (cell == text)
            return;
        cell = text;
        const QModelIndex at = index(row, column);
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }

    QString Cell(int column, int row) const override
    {
        if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
            return {};
        return m_cells[CellIndex(column, row)];
    }

private:
    size_t CellIndex(int column, int row) const
    {
        return static_cast<size_t>(row) * static_cast<size_t>(columnCount()) + static_cast<size_t>(column);
    }

    int m_rows = 0;
    bool m_minMaxRows = false;
    std::vector<QString> m_cells;
};

void StyleGrid(QTableView &grid)
{
    grid.setFrameShape(QFrame::NoFrame);
    grid.verticalHeader()->setVisible(false);
    // Qt's style-dependent minimum could otherwise exceed the sizes set here.
    grid.verticalHeader()->setMinimumSectionSize(1);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    grid.horizontalHeader()->setMinimumSectionSize(1);
    grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid.horizontalHeader()->setHighlightSections(false);
    grid.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setWordWrap(false);
    grid.setFont(QFont(SansFamily(), 8));
}

// The grid's model, made with the grid's look the first time it is asked for.
template <typename Model>
Model *GridModel(QTableView *grid)
{
    if (!grid)
        return nullptr;
    // A model of the right type is reused, along with its contents. With no model, or one of
    // another type, a new one is created with the grid as its parent, so the grid deletes it.
    if (auto *model = dynamic_cast<Model *>(grid->model()))
        return model;
    auto *model = new Model(grid);
    StyleGrid(*grid);
    grid->setModel(model);
    return model;
}

OnlineBufferModel *OnlineModel()
{
    const ViewWidgets *w = Widgets();
    return w ? GridModel<OnlineBufferModel>(w->ProjectTable) : nullptr;
}

CurrentValueModel *TableViewModel()
{
    const ViewWidgets *w = Widgets();
    return w ? GridModel<CurrentValueModel>(w->ProjectTableView) : nullptr;
}

EventTableModel *AlarmModel()
{
    const ViewWidgets *w = Widgets();
    return w ? GridModel<EventTableModel>(w->AlarmTable) : nullptr;
}

void SetupOnlineGrid()
{
    OnlineBufferModel *model = OnlineModel();
    if (!model)
        return;
    QStringList headers = {QStringLiteral("Data"), QStringLiteral("Godzina")};
    std::vector<OnlineBufferModel::Column> columns;
    for (uint32_t d = 0; d < DeviceCount(); ++d) {
        const ComponentRecord &c = Project.Components[d];
        for (uint32_t v = 0; v < ValueCount(c); ++v) {
            // Taken before the header is appended, so the current size is the index this column is
            // about to get.
            OnlineColumn[d][v] = static_cast<uint32_t>(headers.size());
            headers.append(WideBufferToString(c.Name) + QStringLiteral(" # ") + WideBufferToString(c.ValueName[v]));
            columns.push_back({d, v, c.Dot[v], MakeUnitText(c, v)});
        }
    }
    // A BufferSize of 0 gives one row, and anything above 10000 is cut to 10000.
    const int capacity = static_cast<int>(std::clamp<uint32_t>(Project.BufferSize, 1, 10000));
    model->Rebuild(capacity, std::move(headers), std::move(columns));
    // Widths are set after the rebuild, because the header has sections only for columns the model
    // already has.
    QHeaderView *header = Widgets()->ProjectTable->horizontalHeader();
    header->setDefaultSectionSize(OnlineValueColumnWidth);
    for (int c = 0; c < model->columnCount(); ++c)
        header->resizeSection(c, c < OnlineFixedColumns ? OnlineTimeColumnWidth : OnlineValueColumnWidth);
}

// Font size and widths by the grid's size setting: each width is its base multiplied by a
// single-precision factor and truncated, the product taken in double precision (in single
// precision 1.4 x 120 rounds up to 168; the grid has always been 167 wide).
struct TableViewScale {
    int FontPoints; // 0: keep the grid's font size
    int RowHeight;
    int NumberWidth;
    int NameWidth;
    int ValueWidth;
};

TableViewScale ScaleOf(uint32_t size)
{
    static constexpr std::array<float, 7> factors = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.2f};
    const bool known = size < factors.size();
    // Size 2 takes 1.4f, which is slightly below 1.4: the font is 12 points, the row height 29 and
    // the widths 41, 167 and 139. An unknown size uses the factor 1 and leaves the font alone.
    const float f = known ? factors[size] : 1.0f;
    const auto scaled = [f](int base) { return static_cast<int>(static_cast<double>(f) * base); };
    return {known ? 8 + 2 * static_cast<int>(size) : 0, scaled(21), scaled(30), scaled(120), scaled(100)};
}

void StyleTableView(QTableView &grid, int columns)
{
    const TableViewScale scale = ScaleOf(Project.TableViewSize);
    if (scale.FontPoints > 0) {
        QFont font = grid.font();
        font.setPointSize(scale.FontPoints);
        grid.setFont(font);
        // The header has its own font setting and wouldn't reliably follow the grid's.
        grid.horizontalHeader()->setFont(font);
    }
    grid.verticalHeader()->setDefaultSectionSize(scale.RowHeight);
    QHeaderView *header = grid.horizontalHeader();
    header->setDefaultSectionSize(scale.ValueWidth);
    for (int c = 0; c < columns; ++c)
        header->resizeSection(c, c == 0 ? scale.NumberWidth : c == 1 ? scale.NameWidth : scale.ValueWidth);
}

void SetupCurrentValueGrid()
{
    CurrentValueModel *model = TableViewModel();
    if (!model)
        return;
    // The setting is one less than the number of value columns: 0 shows one column. Limiting it
    // before adding 1 caps the count at MaxValues and avoids overflow.
    const uint32_t shownValues = std::min<uint32_t>(Project.TableViewCol, MaxValues - 1) + 1;
    QStringList headers = {QStringLiteral("Lp.:"), QStringLiteral("Nazwa")};
    for (uint32_t k = 1; k <= shownValues; ++k)
        headers.append(QStringLiteral("Wartość ") + QString::number(k));
    const bool minMax = Project.TableViewMinMax != 0;
    const int rowsPerDevice = minMax ? 3 : 1;
    model->Rebuild(headers, static_cast<int>(DeviceCount()) * rowsPerDevice, minMax);

    for (uint32_t d = 0; d < DeviceCount(); ++d) {
        const ComponentRecord &c = Project.Components[d];
        TableViewRow[d] = d + 1;
        // Without MIN and MAX rows, device index 2 is in grid row 3. With them it starts at 2 * 3
        // + 1 = 7, with MAX in row 8 and MIN in row 9.
        const int r = static_cast<int>(d) * rowsPerDevice + 1;
        model->SetCell(0, r, IntToStrZeroPad(d + 1, 3));
        model->SetCell(1, r, WideBufferToString(c.Name));
        if (minMax) {
            model->SetCell(1, r + 1, QStringLiteral("          MAX"));
            model->SetCell(1, r + 2, QStringLiteral("          MIN"));
        }
        for (uint32_t v = 0; v < shownValues; ++v) {
            const int column = static_cast<int>(v) + 2;
            if (v < ValueCount(c)) {
                model->SetCell(column, r, PlaceholderCaption(c, v));
                if (minMax) {
                    const QString unit = MakeUnitText(c, v);
                    model->SetCell(column, r + 1, FormatMaxCell(d, v) + unit);
                    model->SetCell(column, r + 2, FormatMinCell(d, v) + unit);
                }
            } else {
                // Columns beyond the device's own values get a dash in each of its rows, which
                // sets them apart from a value still waiting for its first reading.
                for (int k = 0; k < rowsPerDevice; ++k)
                    model->SetCell(column, r + k, QStringLiteral("-"));
            }
        }
    }
    StyleTableView(*Widgets()->ProjectTableView, model->columnCount());
    // Its cells show the placeholders now.
    ForgetDrawnValues();
}

// Only looks: unlike GridModel it never creates a model, so reading a grid that hasn't been set up
// leaves it unchanged.
const GridModelBase *GridOf(const QTableView *grid)
{
    return grid ? dynamic_cast<const GridModelBase *>(grid->model()) : nullptr;
}

} // namespace

void SetupProjectTables()
{
    if (!Widgets())
        return;
    SetupOnlineGrid();
    SetupCurrentValueGrid();
}

void SetupAlarmTable()
{
    EventTableModel *model = AlarmModel();
    if (!model)
        return;
    // Drops the events listed so far; the table goes back to its single empty row.
    model->Clear();
    QHeaderView *header = Widgets()->AlarmTable->horizontalHeader();
    header->setSectionsMovable(true);
    static constexpr std::array<int, EventTableModel::Columns> widths = {70, 70, 100, 100, 600};
    for (int c = 0; c < EventTableModel::Columns; ++c)
        header->resizeSection(c, widths[static_cast<size_t>(c)]);
}

void WriteTableViewValue(uint32_t device, uint32_t value, const QString &fullText, const QString &unitText)
{
    Q_ASSERT(IsMainThread());
    CurrentValueModel *model = TableViewModel();
    if (!model || device >= MaxDevices || value >= MaxValues)
        return;
    const int r = static_cast<int>(TableViewRow[device]);
    const int column = static_cast<int>(value) + 2;
    // Asks the model, not the project, so the row arithmetic fits the grid as it was last built
    // even if the setting has changed since.
    if (!model->MinMaxRows()) {
        model->SetCell(column, r, fullText);
        return;
    }
    // Turns the device's position into the first of its three rows: position 3 gives 3 * 2 + 1 =
    // 7. A device that was never given a position has 0, which leads to rows SetCell ignores.
    const int first = 3 * (r - 1) + 1;
    model->SetCell(column, first, fullText);
    model->SetCell(column, first + 1, FormatMaxCell(device, value) + unitText);
    model->SetCell(column, first + 2, FormatMinCell(device, value) + unitText);
}

void WriteTableViewMinMax(uint32_t device, uint32_t value, const QString &maxText, const QString &minText)
{
    CurrentValueModel *model = TableViewModel();
    // Without MAX and MIN rows there is nothing to write, and the rows computed below would belong
    // to other devices.
    if (!model || !model->MinMaxRows() || device >= MaxDevices || value >= MaxValues)
        return;
    const int first = 3 * (static_cast<int>(TableViewRow[device]) - 1) + 1;
    model->SetCell(static_cast<int>(value) + 2, first + 1, maxText);
    model->SetCell(static_cast<int>(value) + 2, first + 2, minText);
}

void AddOnlineBufferRow(DateTimeValue time)
{
    OnlineBufferModel *model = OnlineModel();
    if (!model)
        return;
    // The step is stored whether or not charts are in use. The chart then gets these same readings
    // instead of loading the live values again, so table and chart agree for the step.
    const std::vector<float> &readings = model->AddRow(time);
    if (!Project.UseChart)
        return;
    AddChartStep(*Widgets()->Chart, Project, time, [&readings](uint32_t d, uint32_t v) {
        // Readings leave out the date and time columns, so grid column 5 is reading 3. An entry
        // still at 0 wraps to a huge unsigned number, fails the size check and yields NoValue.
        const auto column = static_cast<size_t>(OnlineColumn[d][v]) - OnlineFixedColumns;
        return column < readings.size() ? readings[column] : NoValue;
    });
}

void ClearOnlineBuffer()
{
    if (OnlineBufferModel *model = OnlineModel())
        model->Clear();
}

void InsertAlarmTableRow(const QString &date, const QString &time, const QString &device, const QString &value,
                         const QString &text)
{
    Q_ASSERT(IsMainThread());
    if (EventTableModel *model = AlarmModel())
        model->Insert({date, time, device, value, text});
}

int GridRowCount(const QTableView *grid)
{
    const GridModelBase *model = GridOf(grid);
    // The header counts as a row here, matching GridCell. A missing grid, or one without a model
    // of this kind, has 0 rows.
    return model ? model->rowCount() + 1 : 0;
}

int GridColumnCount(const QTableView *grid)
{
    const GridModelBase *model = GridOf(grid);
    return model ? model->columnCount() : 0;
}

QString GridCell(const QTableView *grid, int column, int row)
{
    const GridModelBase *model = GridOf(grid);
    if (!model)
        return {};
    // Row 0 reads the header, and row 1 is the model's row 0. Positions outside the grid give an
    // empty text.
    if (row == 0)
        return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return model->Cell(column, row - 1);
}

} // namespace zorva

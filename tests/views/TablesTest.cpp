/*
 * Checks three grids: the online buffer of recent readings, the table of current values with its
 * optional MAX and MIN rows, and the event table. SetupProjectTables builds the first two from the
 * global Project, and SetupAlarmTable builds the third. Row and cell writers then fill them, and
 * the tests read the cells back as text. Settings and devices must be in place before the set-up
 * call, since it fixes rows, columns and sizes. Row 0 of each grid is its header, so data starts
 * at row 1.
 */
#include "ViewsFixture.h"

#include "views/MinMax.h"
#include "views/MinMaxReset.h"
#include "recording/EventLog.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include <thread>

namespace zorva::test {
namespace {

class TablesTest : public ViewsTest {
protected:
    // GridCell takes the column before the row, the reverse of the order in this helper's name and
    // arguments might suggest, so the loop variable goes second.
    static QStringList Row(const QTableView *grid, int row)
    {
        QStringList cells;
        for (int c = 0; c < GridColumnCount(grid); ++c)
            cells << GridCell(grid, c, row);
        return cells;
    }
    static QStringList Column(const QTableView *grid, int column)
    {
        QStringList cells;
        for (int r = 0; r < GridRowCount(grid); ++r)
            cells << GridCell(grid, column, r);
        return cells;
    }
    static QTableView *Online() { return Views().ProjectTable; }
    static QTableView *Values() { return Views().ProjectTableView; }
    static QTableView *Events() { return Views().AlarmTable; }
};

TEST_F(TablesTest, EmptyProjectGivesHeadersOnly)
{
    // With no devices there are no value columns and no device rows. The online buffer still gets
    // its full height, because that depends on BufferSize alone.
    UseDevices({});
    SetupProjectTables();
    EXPECT_EQ(Row(Online(), 0), (QStringList{"Data", "Godzina"}));
    EXPECT_EQ(GridRowCount(Online()), 101); // the new project's BufferSize + the header
    EXPECT_EQ(GridRowCount(Values()), 1);
}

struct ColumnsCase {
    // The setting counts from 0: a setting of n gives n + 1 value columns after the number and the
    // name.
    uint32_t tableViewCol;
    QStringList plainRow;
};

class TableViewColumnsTest : public TablesTest, public ::testing::WithParamInterface<ColumnsCase> {};

// A device of three values: value columns beyond its count show "-", values beyond the grid's
// columns are not shown.
TEST_P(TableViewColumnsTest, ValueColumnsFollowTheSetting)
{
    // Set before the tables are built, because the columns are created from it.
    Project.TableViewCol = GetParam().tableViewCol;
    UseDevices({MakeDevice({3}, 1)});
    SetupProjectTables();

    QStringList header = {"Lp.:", "Nazwa"};
    for (uint32_t k = 1; k <= GetParam().tableViewCol + 1; ++k)
        header << QStringLiteral("Wartość %1").arg(k);
    EXPECT_EQ(Row(Values(), 0), header);
    EXPECT_EQ(Row(Values(), 1), GetParam().plainRow);
}

// The dashes follow each value's decimals: none for the first value, one for the second and two
// for the third. A value without a reading keeps its unit, as in "---,- [bar]", while a column the
// device has no value for holds a bare "-".
INSTANTIATE_TEST_SUITE_P(
    EveryTableViewCol, TableViewColumnsTest,
    ::testing::Values(ColumnsCase{0, {"001", "Urządzenie 1", "--- [bar]"}},
                      ColumnsCase{1, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]"}},
                      ColumnsCase{2, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]"}},
                      ColumnsCase{3, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-"}},
                      ColumnsCase{4, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-", "-"}},
                      ColumnsCase{5, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-", "-", "-"}},
                      ColumnsCase{6, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-", "-", "-",
                                      "-"}},
                      ColumnsCase{7, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-", "-", "-",
                                      "-", "-"}},
                      ColumnsCase{8, {"001", "Urządzenie 1", "--- [bar]", "---,- [bar]", "---,-- [bar]", "-", "-", "-",
                                      "-", "-", "-"}}));

TEST_F(TablesTest, MinMaxLayoutGivesThreeRowsPerDevice)
{
    Project.TableViewMinMax = 1;
    Project.TableViewCol = 1;
    UseDevices({MakeDevice({1}, 1), MakeDevice({2}, 2)});
    // The extremes live outside the grid, so they are emptied and filled before the set-up, which
    // must then show what is already there.
    ResetAllMinMax();
    UpdateMinMax(25.5f, 1, 1, At(10, 0, 0));
    SetupProjectTables();

    // Each device takes three rows, so device index d starts at row 1 + 3 * d. The second device
    // has its value in row 4, MAX in row 5 and MIN in row 6.
    EXPECT_EQ(Column(Values(), 0), (QStringList{"Lp.:", "001", "", "", "002", "", ""}));
    EXPECT_EQ(Column(Values(), 1), (QStringList{"Nazwa", "Urządzenie 1", "          MAX", "          MIN", "Urządzenie 2",
                                                "          MAX", "          MIN"}));
    // The current reading and the extremes are stored apart: the value cell still shows dashes
    // although 25,5 is already known as MAX and MIN. The first device has one value, so its three
    // cells in this column are "-".
    EXPECT_EQ(Column(Values(), 3),
              (QStringList{"Wartość 2", "-", "-", "-", "---,- [bar]", "25,5 [bar]", "25,5 [bar]"}));

    // The value redraw: the value cell with its marker, MAX and MIN with the unit only.
    UpdateMinMax(20.0f, 1, 1, At(10, 0, 1));
    WriteTableViewValue(1, 1, QStringLiteral("20,0 [bar] [!1]"), QStringLiteral(" [bar]"));
    EXPECT_EQ(Column(Values(), 3),
              (QStringList{"Wartość 2", "-", "-", "-", "20,0 [bar] [!1]", "25,5 [bar]", "20,0 [bar]"}));
    // Emptied again so that these extremes do not reach a later test.
    ResetAllMinMax();
}

TEST_F(TablesTest, PlainLayoutRedrawWritesTheValueCellOnly)
{
    UseDevices({MakeDevice({2}, 1), MakeDevice({2}, 2)});
    SetupProjectTables();
    // Device index 1 lies in row 2 here, as each device has one row. Writing with the three-row
    // arithmetic would miss it, and the unchanged row count shows that nothing was added.
    WriteTableViewValue(1, 1, QStringLiteral("3,5 [bar]"), QStringLiteral(" [bar]"));
    EXPECT_EQ(Row(Values(), 2).mid(0, 4), (QStringList{"002", "Urządzenie 2", "--- [bar]", "3,5 [bar]"}));
    EXPECT_EQ(GridRowCount(Values()), 3);
}

// What one size setting gives: the font in points, the height of a row, and the widths of the
// number, name and value columns in pixels.
struct SizeCase {
    uint32_t size;
    int font;
    int rowHeight;
    int number;
    int name;
    int value;
};

class TableViewSizeTest : public TablesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TableViewSizeTest, FontAndWidthsFollowTheSize)
{
    const SizeCase &c = GetParam();
    // Both settings are read while the grid is built. TableViewCol of 1 gives two value columns,
    // so the test can see that they share one width.
    Project.TableViewSize = c.size;
    Project.TableViewCol = 1;
    UseDevices({MakeDevice({2}, 1)});
    SetupProjectTables();
    EXPECT_EQ(Values()->font().pointSize(), c.font);
    // In a Qt table the default section size of the vertical header is the height of a row.
    EXPECT_EQ(Values()->verticalHeader()->defaultSectionSize(), c.rowHeight);
    EXPECT_EQ(Values()->columnWidth(0), c.number);
    EXPECT_EQ(Values()->columnWidth(1), c.name);
    EXPECT_EQ(Values()->columnWidth(2), c.value);
    EXPECT_EQ(Values()->columnWidth(3), c.value);
}

// The font grows by two points a step from 8. The pixel sizes are listed one by one because they
// do not grow by an even amount: the number column goes 30, 36, 41, 48.
INSTANTIATE_TEST_SUITE_P(EverySize, TableViewSizeTest,
                         ::testing::Values(SizeCase{0, 8, 21, 30, 120, 100}, SizeCase{1, 10, 25, 36, 144, 120},
                                           SizeCase{2, 12, 29, 41, 167, 139}, SizeCase{3, 14, 33, 48, 192, 160},
                                           SizeCase{4, 16, 37, 53, 215, 179}, SizeCase{5, 18, 42, 60, 240, 200},
                                           SizeCase{6, 20, 46, 66, 264, 220}));

TEST_F(TablesTest, OnlineBufferKeepsItsNewestRowsOnTop)
{
    // Three data rows and the header make the four rows expected below, however many readings are
    // added.
    Project.BufferSize = 3;
    Project.UseChart = 0;
    UseDevices({MakeDevice({2}, 1)});
    SetupProjectTables();
    EXPECT_EQ(Row(Online(), 0), (QStringList{"Data", "Godzina", "Urządzenie 1 # Wartość 1", "Urządzenie 1 # Wartość 2"}));
    EXPECT_EQ(Online()->columnWidth(1), 70);
    EXPECT_EQ(Online()->columnWidth(2), 100);

    // Five readings go into three places, so steps 0 and 1 drop out and 4, 3 and 2 remain from the
    // top down. Step 3 has no second reading and must still take its row, with dashes in that
    // cell.
    for (int step = 0; step < 5; ++step) {
        SetReading(0, 0, static_cast<float>(step));
        SetReading(0, 1, step == 3 ? NoValue : 0.25f * static_cast<float>(step));
        AddOnlineBufferRow(At(10, 0, step));
    }
    EXPECT_EQ(GridRowCount(Online()), 4);
    EXPECT_EQ(Row(Online(), 1), (QStringList{"05.03.2024", "10:00:04", "4 [bar]", "1,0 [bar]"}));
    EXPECT_EQ(Row(Online(), 2), (QStringList{"05.03.2024", "10:00:03", "3 [bar]", "---,- [bar]"}));
    EXPECT_EQ(Row(Online(), 3), (QStringList{"05.03.2024", "10:00:02", "2 [bar]", "0,5 [bar]"}));

    // Clearing empties the cells but keeps the rows, so the grid does not change its height.
    ClearOnlineBuffer();
    EXPECT_EQ(Row(Online(), 1), (QStringList{"", "", "", ""}));
    EXPECT_EQ(GridRowCount(Online()), 4);
    // The first reading after a clear goes to the top again, and the row below it stays empty.
    AddOnlineBufferRow(At(11, 0, 0));
    EXPECT_EQ(GridCell(Online(), 1, 1), QStringLiteral("11:00:00"));
    EXPECT_EQ(GridCell(Online(), 1, 2), QString());
}

TEST_F(TablesTest, OnlineBufferOfOneRowIsOverwrittenAtEveryStep)
{
    // The smallest buffer: there is no older row to push down, so the second reading has to
    // replace the first in row 1.
    Project.BufferSize = 1;
    UseDevices({MakeDevice({1}, 1)});
    SetupProjectTables();
    AddOnlineBufferRow(At(10, 0, 0));
    AddOnlineBufferRow(At(10, 0, 30));
    EXPECT_EQ(GridRowCount(Online()), 2);
    EXPECT_EQ(Row(Online(), 1), (QStringList{"05.03.2024", "10:00:30", "--- [bar]"}));
}

TEST_F(TablesTest, RebuildEmptiesTheOnlineBuffer)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupProjectTables();
    AddOnlineBufferRow(At(10, 0, 0));
    // A second set-up drops the stored rows even though the devices and settings are the same.
    SetupProjectTables();
    EXPECT_EQ(GridCell(Online(), 0, 1), QString());
}

TEST_F(TablesTest, EventTableFillsItsEmptyRowThenGrowsNewestFirst)
{
    // The event table starts with a header and one empty row, which is the two rows expected here.
    SetupAlarmTable();
    EXPECT_EQ(Row(Events(), 0), (QStringList{"Data", "Godzina", "Urządzenie", "Wartość", "Zdarzenie"}));
    EXPECT_EQ(GridRowCount(Events()), 2);
    EXPECT_EQ(Events()->columnWidth(4), 600);
    EXPECT_TRUE(Events()->horizontalHeader()->sectionsMovable());

    // The first event fills the empty row, so the count stays at 2. The second is put above it and
    // the count becomes 3, with the newest event in row 1.
    InsertAlarmTableRow("05.03.2024", "10:00:00", "Program", "-", "pierwsze");
    EXPECT_EQ(GridRowCount(Events()), 2);
    InsertAlarmTableRow("05.03.2024", "10:00:01", "Kocioł", "Temperatura", "drugie");
    EXPECT_EQ(GridRowCount(Events()), 3);
    EXPECT_EQ(Row(Events(), 1), (QStringList{"05.03.2024", "10:00:01", "Kocioł", "Temperatura", "drugie"}));
    EXPECT_EQ(GridCell(Events(), 4, 2), QStringLiteral("pierwsze"));

    // Setting the table up again discards its events and brings back the single empty row.
    SetupAlarmTable();
    EXPECT_EQ(GridRowCount(Events()), 2);
    EXPECT_EQ(GridCell(Events(), 4, 1), QString());
}

TEST_F(TablesTest, EventTableKeepsItsNewestRows)
{
    SetupAlarmTable();
    // Five more than the table holds, so events 1 to 5 are dropped and the oldest one left, in the
    // last row, is 6.
    const int total = AlarmTableMaxRows + 5;
    for (int i = 1; i <= total; ++i)
        InsertAlarmTableRow("d", "t", "Program", "-", QString::number(i));
    EXPECT_EQ(GridRowCount(Events()), AlarmTableMaxRows + 1);
    EXPECT_EQ(GridCell(Events(), 4, 1), QString::number(total));
    EXPECT_EQ(GridCell(Events(), 4, AlarmTableMaxRows), QStringLiteral("6"));
}

TEST_F(TablesTest, EventRowFromAnotherThreadArrivesOnTheMainThread)
{
    SetupAlarmTable();
    std::thread writer([] { LogEvent(-1, 0, EventDbWriteError, 0); });
    // Once the thread has ended, whatever it does to deliver the row is done, and what remains is
    // the main thread's share.
    writer.join();
    // The row is waited for and not read at once: work handed to Qt's main thread runs only when
    // its events are processed.
    EXPECT_TRUE(WaitFor([] {
        return GridCell(Events(), 4, 1) == QStringLiteral("Zapis do bazy danych: błąd zapisu do bazy danych");
    }));
}

} // namespace
} // namespace zorva::test

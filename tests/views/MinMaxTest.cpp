/*
 * Checks the table of highest and lowest readings: how readings enter it, how its cells are
 * written as text, how the user's reset command treats it, and how its rows move with the devices.
 * UpdateMinMax writes an entry by device and value index and GetMinMax reads it back. The table
 * outlives a single test, so the fixture empties it both before and after each one.
 */
#include "ViewsFixture.h"

#include "record/Permission.h"
#include "views/DeviceRows.h"
#include "views/MinMax.h"
#include "views/MinMaxReset.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::test {
namespace {

// Rising times whose fractions are exact in binary, so the stored times can be compared with plain
// equality.
constexpr DateTimeValue T1 = 45356.25, T2 = 45356.5, T3 = 45356.75;

class MinMaxTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        Project.TableViewMinMax = 1;
        ResetAllMinMax();
    }
    void TearDown() override
    {
        // A test may have switched the setting off, so it is put back before the table is emptied
        // for the next test.
        Project.TableViewMinMax = 1;
        ResetAllMinMax();
        ViewsTest::TearDown();
    }
};

struct Reading {
    float value;
    DateTimeValue time;
};

struct TrackCase {
    const char *name;
    std::vector<Reading> readings;
    // The entry is written in the order Max, Min, MinTime, MaxTime, Initialised, with the time of
    // the minimum before that of the maximum. In RiseThenFall, 25 came at T2 and 15 at T3, hence
    // {25, 15, T3, T2, 1}.
    MinMaxEntry expected;
};

class MinMaxTrackTest : public MinMaxTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(MinMaxTrackTest, KeepsTheExtremesWithTheirFirstTimes)
{
    for (const Reading &r : GetParam().readings)
        UpdateMinMax(r.value, 3, 4, r.time);
    const MinMaxEntry e = GetMinMax(3, 4);
    const MinMaxEntry &x = GetParam().expected;
    EXPECT_EQ(e.Initialised, x.Initialised);
    EXPECT_EQ(e.Max, x.Max);
    EXPECT_EQ(e.MaxTime, x.MaxTime);
    EXPECT_EQ(e.Min, x.Min);
    EXPECT_EQ(e.MinTime, x.MinTime);
}

// A missing reading can arrive as NoValue or as NaN. Neither may start an entry or change one, and
// a NaN would also defeat ordinary comparisons.
const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Readings, MinMaxTrackTest,
    ::testing::Values(
        TrackCase{"RiseThenFall", {{20.0f, T1}, {25.0f, T2}, {15.0f, T3}}, {25.0f, 15.0f, T3, T2, 1}},
        TrackCase{"EqualKeepsFirstTime", {{20.0f, T1}, {25.0f, T2}, {25.0f, T3}, {20.0f, T3}}, {25.0f, 20.0f, T1, T2, 1}},
        TrackCase{"MissingAroundValid", {{NoValue, T1}, {7.0f, T2}, {NoValue, T3}, {NaN, T3}}, {7.0f, 7.0f, T2, T2, 1}},
        TrackCase{"OnlyMissing", {{NoValue, T1}, {NaN, T2}}, {0.0f, 0.0f, 0.0, 0.0, 0}}),
    [](const ::testing::TestParamInfo<TrackCase> &info) { return std::string(info.param.name); });

TEST_F(MinMaxTest, CellTextsUseTheValueNotation)
{
    // The three values of this device show zero, one and two decimals in turn. Index 2 therefore
    // gives "25,50", and index 1, which has had no reading, gives "---,-".
    UseDevices({MakeDevice({3}, 1)});
    UpdateMinMax(25.5f, 0, 2, T1);
    EXPECT_EQ(FormatMaxCell(0, 2), QStringLiteral("25,50"));
    EXPECT_EQ(FormatMinCell(0, 2), QStringLiteral("25,50"));
    EXPECT_EQ(FormatMaxCell(0, 1), QStringLiteral("---,-"));
}

TEST_F(MinMaxTest, RefusedPermissionAsksNothing)
{
    UseDevices({MakeDevice({1}, 1)});
    UpdateMinMax(5.0f, 0, 0, T1);
    // With a user defined and nobody logged in, the command is refused. The single dialog is that
    // refusal, so no question about the reset was asked.
    Project.UserCount = 1;
    CurrentUser = -1;
    ResetAllMinMaxCommand();
    // Put back before the ASSERT, which leaves the test at once when it fails.
    Project.UserCount = 0;
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
    EXPECT_TRUE(GetMinMax(0, 0).Initialised);
}

// Without the MIN/MAX rows a reset still clears the table, so the information window never
// shows extremes from before the reset or from another project.
TEST_F(MinMaxTest, ResetClearsTheTableWhenTheRowsAreNotShown)
{
    UseDevices({MakeDevice({1}, 1)});
    UpdateMinMax(5.0f, 0, 0, T1);
    Project.TableViewMinMax = 0;
    // The grid is rebuilt after the setting changes, giving one header row and one row for the
    // device.
    SetupProjectTables();
    m_dialogs.Answer(DialogResult::Yes);
    ResetAllMinMaxCommand();
    EXPECT_FALSE(GetMinMax(0, 0).Initialised);
    EXPECT_EQ(GridRowCount(Views().ProjectTableView), 2); // the plain grid is left as it was
    EXPECT_EQ(GridCell(Views().ProjectTableView, 2, 1), QStringLiteral("--- [bar]"));
}

TEST_F(MinMaxTest, RowsFollowTheirDevicesWhenRecordsMove)
{
    UpdateMinMax(1.0f, 0, 0, T1);
    UpdateMinMax(2.0f, 1, 0, T1);
    // The last row shows the far end of a removal: it moves up to MaxDevices - 2, and the place it
    // leaves must be empty rather than a copy.
    UpdateMinMax(3.0f, MaxDevices - 1, 0, T1);
    SwapDeviceMinMaxRows(0, 1);
    EXPECT_EQ(GetMinMax(0, 0).Max, 2.0f);
    EXPECT_EQ(GetMinMax(1, 0).Max, 1.0f);
    RemoveDeviceMinMaxRow(0);
    EXPECT_EQ(GetMinMax(0, 0).Max, 1.0f);
    EXPECT_EQ(GetMinMax(MaxDevices - 2, 0).Max, 3.0f);
    EXPECT_FALSE(GetMinMax(MaxDevices - 1, 0).Initialised);
}

} // namespace
} // namespace zorva::test

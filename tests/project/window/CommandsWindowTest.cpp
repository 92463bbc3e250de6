// The main window's commands over its views: the reset entries of its menus, reached as a user
// reaches them, and the tree's button.

#include "WindowFixture.h"

#include "record/Permission.h"
#include "views/Charts.h"
#include "views/MinMax.h"
#include "views/MinMaxReset.h"
#include "views/ProjectTree.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace zorva::test {
namespace {

// The MIN / MAX entries are cleared both before and after each test, so no test sees what another
// recorded.
class MinMaxWindow : public WindowViewsTest {
protected:
    void SetUp() override
    {
        WindowViewsTest::SetUp();
        Project.TableViewMinMax = 1;
        ResetAllMinMax();
    }
    // Undoes SetUp in reverse: the entries are reset while the window still exists, and the base
    // fixture is taken down last.
    void TearDown() override
    {
        Project.TableViewMinMax = 1;
        ResetAllMinMax();
        WindowViewsTest::TearDown();
    }
};

// Resetting one device clears all its nine entries and rewrites the cells of its values.
TEST_F(MinMaxWindow, DeviceResetAsksAndClearsTheDevice)
{
    Project.TableViewCol = 2;
    UseDevices({MakeDevice({2}, 1), MakeDevice({2}, 2)});
    // The devices have two values each, but every one of the MaxValues entries is filled, so that
    // the loop further down also proves the unused ones cleared. Device 1 gets 5 and device 0 gets
    // 6, which lets the cells tell them apart.
    for (uint32_t v = 0; v < MaxValues; ++v) {
        UpdateMinMax(5.0f, 1, v, At(6, 0, 0));
        UpdateMinMax(6.0f, 0, v, At(6, 0, 0));
    }
    SetupProjectTables();
    ASSERT_EQ(GridCell(Views().ProjectTableView, 2, 5), QStringLiteral("5 [bar]"));

    // The command takes its device from this name, which opening the menu on a panel would have
    // set. The digits are the zero-based index, so 001 is the second device.
    FMain->PopupControlName = QStringLiteral("ComponentPanel001");
    m_dialogs.Answer(DialogResult::No);
    FMain->PopupMenuComponent_ClearMinMaxClick();
    // The answer No must leave the entries alone.
    EXPECT_TRUE(GetMinMax(1, 0).Initialised);

    m_dialogs.Answer(DialogResult::Yes);
    FMain->PopupMenuComponent_ClearMinMaxClick();
    // Both runs asked, the refused one included. The size is asserted first because the next lines
    // index the second call.
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, QStringLiteral("Czy na pewno chcesz zresetować wartości MIN / MAX?"));
    EXPECT_EQ(m_dialogs.Calls()[1].caption, QStringLiteral("Resetuj MIN / MAX"));
    for (uint32_t v = 0; v < MaxValues; ++v)
        EXPECT_FALSE(GetMinMax(1, v).Initialised) << v;
    // Only the named device is cleared: device 0 keeps its entries, and its cell at the end still
    // shows 6.
    EXPECT_TRUE(GetMinMax(0, 0).Initialised);
    EXPECT_EQ(GridCell(Views().ProjectTableView, 2, 5), QStringLiteral("--- [bar]"));
    EXPECT_EQ(GridCell(Views().ProjectTableView, 2, 6), QStringLiteral("--- [bar]"));
    EXPECT_EQ(GridCell(Views().ProjectTableView, 2, 2), QStringLiteral("6 [bar]"));
}

using TablesWindow = WindowViewsTest;

// The order under test is permission first, then the question, then the clearing. Each stage is
// made to stop the reset once before it is let through.
TEST_F(TablesWindow, OnlineBufferResetAsksAfterThePermission)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupProjectTables();
    AddOnlineBufferRow(At(10, 0, 0));
    ASSERT_TRUE(FMain->PopupMenuBuferOnline);
    QAction *entry = FMain->PopupMenuBuferOnline->findChild<QAction *>(QStringLiteral("ZerujBiforONLINE1"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("Resetuj bufor ONLINE"));

    // Users exist and nobody is logged in: the reset is refused before any question.
    Project.UserCount = 1;
    CurrentUser = -1;
    entry->trigger();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
    // With no users defined nobody has to be logged in, so the same entry now gets as far as its
    // question.
    Project.UserCount = 0;

    // Drops the refusal, so that the calls counted below are just the two questions: index 0 is
    // answered No, index 1 Yes.
    m_dialogs.Clear();
    m_dialogs.Answer(DialogResult::No);
    entry->trigger();
    // The recorded row survives a No and is gone after the Yes.
    EXPECT_EQ(GridCell(Views().ProjectTable, 1, 1), QStringLiteral("10:00:00"));
    m_dialogs.Answer(DialogResult::Yes);
    entry->trigger();
    EXPECT_EQ(GridCell(Views().ProjectTable, 1, 1), QString());
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, QStringLiteral("Czy na pewno chcesz zresetować bufor ONLINE?"));
    EXPECT_EQ(m_dialogs.Calls()[1].caption, QStringLiteral("Resetuj bufor ONLINE"));
    EXPECT_EQ(m_dialogs.Calls()[1].icon, DialogIcon::Question);
}

using ChartsWindow = WindowViewsTest;

// Follows the chart from on to off and back on, with the same reset entry tried in both states.
TEST_F(ChartsWindow, ChartOffShowsItsMessageAndTakesNoPoints)
{
    UseDevices({MakeDevice({1}, 1)});
    // Built once while the chart is still on, which gives it the one line that the check of
    // LineCount expects to find after it is switched off.
    SetupCharts(*Views().Chart, Project);
    Project.UseChart = 0;
    SetupCharts(*Views().Chart, Project);
    SetupProjectTables();
    SetReading(0, 0, 1.0f);
    // A reading and a recorded row would normally give the chart a step; with the chart off the
    // stored count must stay at 0.
    AddOnlineBufferRow(At(10, 0, 0));
    RefreshChart(*Views().Chart);
    // Asks whether the chart would show if the main window did, so the result does not depend on
    // the window being on screen.
    EXPECT_FALSE(Views().Chart->isVisibleTo(FMain));
    auto *caption = Views().PageChartPanel->findChild<QLabel *>(QStringLiteral("PageChartPanelCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Wykres nieaktywny. Sprawdź Opcje->Ustawienia->Aktywność wykresu dla "
                                              "widoku „Przebiegi pomiarów\"."));
    EXPECT_EQ(StoredChartSteps(*Views().Chart), 0);
    // The lines of the last build stay.
    EXPECT_EQ(Views().Chart->Store().LineCount(), 1);

    // The chart's reset does nothing at all while the chart is off.
    QMenu *menu = FMain->findChild<QMenu *>(QStringLiteral("PopupMenuChart"));
    ASSERT_TRUE(menu);
    QAction *reset = menu->findChild<QAction *>(QStringLiteral("MenuItem1"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->text(), QStringLiteral("Resetuj wykres"));
    reset->trigger();
    EXPECT_TRUE(m_dialogs.Calls().empty());

    // The flag alone changes nothing on the page; SetupCharts has to run again to swap the caption
    // for the chart.
    Project.UseChart = 1;
    SetupCharts(*Views().Chart, Project);
    // Looks at the chart's own hidden flag, which holds even if its page is not the one in front.
    EXPECT_FALSE(Views().Chart->isHidden());
    EXPECT_TRUE(caption->isHidden());
    // With the chart on, the same entry asks the reset's question.
    m_dialogs.Answer(DialogResult::No);
    reset->trigger();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Czy na pewno chcesz zresetować wykres?"));
}

class ProjectTreeWindow : public WindowViewsTest {
protected:
    void SetUp() override
    {
        // The base fixture must have built the window before its tree can be looked at. If the
        // ASSERT fails here, the test body is not run.
        WindowViewsTest::SetUp();
        // The tree is shown at start ("ShowTree" defaults to on).
        ASSERT_TRUE(Views().ProjectTree->isVisibleTo(FMain));
    }
};

TEST_F(ProjectTreeWindow, HiddenTreeKeepsItsNodesUntilShownAgain)
{
    UseGroupedDevices({GroupedDevice(1, 0, 0), GroupedDevice(2, 0, 0)});
    BuildProjectTree();
    FMain->Controls().ShowTreeButton->click();
    ASSERT_FALSE(Views().ProjectTree->isVisibleTo(FMain));

    // The second device goes while the tree is hidden: nothing is rebuilt.
    Project.DeviceCount = 1;
    // A rebuild asked for while the tree is hidden is skipped, so the two old top-level nodes
    // remain although the project now has one device.
    BuildProjectTree();
    EXPECT_EQ(Views().ProjectTree->topLevelItemCount(), 2);

    // Showing the tree makes up for the skipped rebuild: no further BuildProjectTree call is
    // needed for the outline to match the single device.
    FMain->Controls().ShowTreeButton->click();
    EXPECT_EQ(TreeOutline(), (QStringList{"Urządzenie 1 <2>", "  Wartość 1 <3>"}));
    // The lookup of value nodes must forget the removed device as well, or it would hand out a
    // node that is no longer in the tree.
    EXPECT_EQ(ValueNodeOf(1, 0), nullptr);
}

} // namespace
} // namespace zorva::test

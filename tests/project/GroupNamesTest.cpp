/*
 * Checks that the grid of group names in the options dialog and the group list of the component
 * editor agree row by row: row n of the grid is entry n of the list. The first test reads both as
 * they stand after start. The second writes names into the grid, builds its codes again and then
 * refills the list from it.
 */
#include "DeviceFixture.h"

#include "config/Mycomponent.h"
#include "config/Options.h"
#include "config/GroupControls.h"
#include "record/Groups.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>

using namespace zorva;
using namespace zorva::test;

namespace {

// A cell without an item reads as an empty string, the same as an item with empty text.
QString Cell(int row, int column)
{
    const QTableWidgetItem *item = FOptions->GroupNameTable->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

using GroupNames = DeviceTest;

TEST_F(GroupNames, TheOptionsDialogLaysOutItsGridAndFillsTheEditorsListAtStart)
{
    const QTableWidget *grid = FOptions->GroupNameTable;
    ASSERT_EQ(grid->rowCount(), 211);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 150);
    EXPECT_EQ(grid->columnWidth(1), 382);
    // After the heading row a group takes 21 rows, its own and 20 subgroups, so group g starts at
    // row 1 + 21 * (g - 1): 06:00 lies at 106, and 10:20 at 210.
    const std::vector<std::pair<int, QString>> codes = {
        {0, "Grupa/Podgrupa"}, {1, "01:00"},       {2, "    01:01"}, {21, "    01:20"},
        {22, "02:00"},         {106, "06:00"},     {210, "    10:20"},
    };
    for (const auto &[row, code] : codes)
        EXPECT_EQ(Cell(row, 0), code) << row;
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Nazwa grupy/podgrupy"));
    EXPECT_FALSE(grid->item(5, 0)->flags() & Qt::ItemIsEditable);
    // No project has reached the dialog yet: the names are empty.
    EXPECT_EQ(Cell(1, 1), QString());

    const QComboBox *list = FComponent->ComponentGroupSubGroup;
    ASSERT_EQ(list->count(), 211);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Nieprzypisany"));
    EXPECT_EQ(list->itemText(3), QStringLiteral("    01:02 - "));
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(GroupNames, TheEditorsListFollowsTheNamesOfTheGrid)
{
    QTableWidget *grid = FOptions->GroupNameTable;
    grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("Kotłownia")));
    grid->setItem(3, 1, new QTableWidgetItem(QString()));
    grid->setItem(210, 1, new QTableWidgetItem(QStringLiteral("Podgrupa 20")));
    BuildGroupNameGrid(grid); // the codes again; the names stay
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Kotłownia"));

    QComboBox *list = FComponent->ComponentGroupSubGroup;
    // Starting from entry 40 shows that the refill moves the selection to 0 and does not keep it.
    list->setCurrentIndex(40);
    FillGroupCombo(list, grid, 0);
    EXPECT_EQ(list->count(), 211);
    EXPECT_EQ(list->itemText(1), QStringLiteral("01:00 - Kotłownia"));
    EXPECT_EQ(list->itemText(3), QStringLiteral("    01:02 - "));
    EXPECT_EQ(list->itemText(210), QStringLiteral("    10:20 - Podgrupa 20"));
    EXPECT_EQ(list->currentIndex(), 0);
}

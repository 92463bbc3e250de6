/*
 * Lays out the grid of group codes and names, and fills group lists from its rows. Grid rows
 * follow the combined group index, with row 0 as the header, so a list entry built from a row has
 * that row's number. BuildGroupNameGrid must run before FillGroupCombo for the codes to appear in
 * the list.
 */
#include "config/GroupControls.h"

#include "record/Groups.h"

#include <QComboBox>
#include <QTableWidget>

namespace zorva {

namespace {

QString CellText(const QTableWidget *grid, int row, int column)
{
    // A cell that was never given an item has a null pointer here and counts as empty text.
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void BuildGroupNameGrid(QTableWidget *grid)
{
    grid->setColumnCount(2);
    // The size comes before the cells, since the grid takes items just for rows and columns it
    // already has.
    grid->setRowCount(MaxGroupIndex + 1);
    grid->setColumnWidth(0, 150);
    grid->setColumnWidth(1, 382);
    const auto fixedCell = [grid](int row, int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, column, item);
    };
    fixedCell(0, 0, QStringLiteral("Grupa/Podgrupa"));
    fixedCell(0, 1, QStringLiteral("Nazwa grupy/podgrupy"));
    for (uint32_t g = 1; g <= MaxGroups; ++g) {
        for (uint32_t s = 0; s <= MaxSubGroups; ++s) {
            const QString code = IntToStrZeroPad(g, 2) + QLatin1Char(':') + IntToStrZeroPad(s, 2);
            fixedCell(static_cast<int>(PairToGroupIndex(g, s)), 0, s == 0 ? code : QStringLiteral("    ") + code);
        }
    }
}

void FillGroupCombo(QComboBox *list, const QTableWidget *grid, int mode)
{
    list->clear();
    list->addItem(mode == 0 ? QStringLiteral("Nieprzypisany") : QStringLiteral("Wszystkie"));
    // Starts below the header; the general entry added above takes position 0 in its place.
    for (int row = 1; row < grid->rowCount(); ++row)
        list->addItem(CellText(grid, row, 0) + QStringLiteral(" - ") + CellText(grid, row, 1));
    list->setCurrentIndex(0);
}

} // namespace zorva

/*
 * Converts between a group and subgroup pair and one combined index, and uses that index as the
 * row number of the group-name grid, from which the drop-down lists are filled in the same order.
 * Separately, it keeps the project's device counters in step as devices join and leave groups.
 */
#include "project/Groups.h"

#include <QComboBox>
#include <QTableWidget>

namespace zorva {

void GroupIndexToPair(uint32_t &group, uint32_t &subgroup, uint32_t index)
{
    if (index == 0) {
        group = 0;
        subgroup = 0;
        return;
    }
    // Each group takes 21 indexes, itself and then its 20 subgroups. Index 23 gives 22 / 21 + 1 =
    // group 2 and 22 % 21 = subgroup 1; PairToGroupIndex returns 21 + 1 + 1 = 23.
    group = (index - 1) / 21 + 1;
    subgroup = (index - 1) % 21;
}

uint32_t PairToGroupIndex(uint32_t group, uint32_t subgroup)
{
    if (group == 0)
        return 0;
    return 21 * (group - 1) + 1 + subgroup;
}

namespace {

// A counter of a file whose counts disagree with its devices never wraps below zero.
void Step(uint32_t &counter, int step)
{
    if (step < 0 && counter == 0)
        return;
    // For -1 the cast gives the largest uint32_t, and the unsigned addition wraps round to one
    // less: 5 becomes 4.
    counter += static_cast<uint32_t>(step);
}

// Group or subgroup 0, or one outside the table, counts nowhere.
void ChangeGroupCounters(ProjectRecord &record, const ComponentRecord &device, int step)
{
    if (device.Group == 0 || device.Group > MaxGroups)
        return;
    // Groups count from 1, the table from 0. A device in a subgroup is counted in both counters,
    // one with an unusable subgroup in its group's alone.
    GroupRecord &group = record.Groups[device.Group - 1];
    Step(group.DeviceCount, step);
    if (device.SubGroup != 0 && device.SubGroup <= MaxSubGroups)
        Step(group.SubGroupDeviceCount[device.SubGroup - 1], step);
}

} // namespace

void AddDeviceToGroupCounters(ProjectRecord &record, const ComponentRecord &device)
{
    ChangeGroupCounters(record, device, +1);
}

// Goes by the group the device holds now, so call it before changing that group and the add
// function afterwards.
void RemoveDeviceFromGroupCounters(ProjectRecord &record, const ComponentRecord &device)
{
    ChangeGroupCounters(record, device, -1);
}

namespace {

QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    // A cell that was never filled has no item, as with names the grid builder leaves alone; it
    // reads as empty text.
    return item ? item->text() : QString();
}

} // namespace

void BuildGroupNameGrid(QTableWidget *grid)
{
    grid->setColumnCount(2);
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
    for (int row = 1; row < grid->rowCount(); ++row)
        list->addItem(CellText(grid, row, 0) + QStringLiteral(" - ") + CellText(grid, row, 1));
    list->setCurrentIndex(0);
}

} // namespace zorva

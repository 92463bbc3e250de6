#pragma once

// Groups and subgroups: the combined group index and the device counters of the group table.

#include "project/Myproject.h"

class QComboBox;
class QTableWidget;

namespace zorva {

// 0 = no group; otherwise 21 * (group - 1) + 1 + subgroup, subgroup 0 being the group itself.
void GroupIndexToPair(uint32_t &group, uint32_t &subgroup, uint32_t index);
uint32_t PairToGroupIndex(uint32_t group, uint32_t subgroup);

// The counters follow each change step by step: a device joining raises its group's and
// subgroup's counters, a device leaving lowers them. Group or subgroup 0 counts nowhere.
void AddDeviceToGroupCounters(ProjectRecord &record, const ComponentRecord &device);
void RemoveDeviceFromGroupCounters(ProjectRecord &record, const ComponentRecord &device);

// Lays out the options dialog's group-name grid: 211 rows, the header in row 0 ("Grupa/Podgrupa",
// "Nazwa grupy/podgrupy"), and in column 0 the code of each combined group index 1..210 ("01:00"
// for a group, four blanks and "01:02" for a subgroup). The name column is left as it is.
void BuildGroupNameGrid(QTableWidget *grid);

// Refills the list from the group-name grid: "Nieprzypisany" (mode 0) or "Wszystkie" (mode 1),
// then for each grid row from 1 its code cell, " - " and its name cell; selects item 0. With the
// options dialog's grid and mode 0, item i is the combined group index i.
void FillGroupCombo(QComboBox *list, const QTableWidget *grid, int mode);

} // namespace zorva

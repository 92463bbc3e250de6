#pragma once

// The group-name grid of the options dialog and the group lists filled from it.

class QComboBox;
class QTableWidget;

namespace zorva {

// Lays out the options dialog's group-name grid: 211 rows, the header in row 0 ("Grupa/Podgrupa",
// "Nazwa grupy/podgrupy"), and in column 0 the code of each combined group index 1..210 ("01:00"
// for a group, four blanks and "01:02" for a subgroup). The name column is left as it is.
void BuildGroupNameGrid(QTableWidget *grid);

// Refills the list from the group-name grid: "Nieprzypisany" (mode 0) or "Wszystkie" (mode 1),
// then for each grid row from 1 its code cell, " - " and its name cell; selects item 0. With the
// options dialog's grid and mode 0, item i is the combined group index i.
void FillGroupCombo(QComboBox *list, const QTableWidget *grid, int mode);

} // namespace zorva

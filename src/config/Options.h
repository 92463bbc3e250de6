#pragma once

// The project options dialog.

#include "platform/ProgramForm.h"

class QTableWidget;
class QTabWidget;

namespace zorva {

class TFOptions : public ProgramForm {
    Q_OBJECT
public:
    explicit TFOptions(QWidget *mainWindow);

    QTabWidget *PageControl2;
    QWidget *TabSheet1;
    // Group and subgroup names by combined group index (rows 1..210).
    QTableWidget *GroupNameTable;
};

// Copies every setting of the live project record into the controls of the options dialog.
void LoadOptionsForm();

} // namespace zorva

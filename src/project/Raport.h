#pragma once

// The report dialog.

#include "platform/ProgramForm.h"

namespace zorva {

class TFReport : public ProgramForm {
    Q_OBJECT
public:
    explicit TFReport(QWidget *mainWindow);
};

} // namespace zorva

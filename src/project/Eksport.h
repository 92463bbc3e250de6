#pragma once

// The gateway export dialog.

#include "platform/ProgramForm.h"

namespace zorva {

class TFEksport : public ProgramForm {
    Q_OBJECT
public:
    explicit TFEksport(QWidget *mainWindow);
};

} // namespace zorva

#pragma once

// The terminal window: one page of lines per slot.

#include "project/MainForms.h"

namespace zorva {

class TFTerminal : public ProgramForm {
    Q_OBJECT
public:
    explicit TFTerminal(QWidget *mainWindow);
};

} // namespace zorva

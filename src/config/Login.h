#pragma once

// The login dialog.

#include "platform/ProgramForm.h"

namespace zorva {

class TFLogin : public ProgramForm {
    Q_OBJECT
public:
    explicit TFLogin(QWidget *mainWindow);
};

} // namespace zorva

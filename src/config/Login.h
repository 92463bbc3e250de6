#pragma once

// The login dialog.

#include "project/MainForms.h"

namespace zorva {

class TFLogin : public ProgramForm {
    Q_OBJECT
public:
    explicit TFLogin(QWidget *mainWindow);
};

} // namespace zorva

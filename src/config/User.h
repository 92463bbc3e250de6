#pragma once

// The user dialog: one user's login, names, password and permissions.

#include "platform/ProgramForm.h"

namespace zorva {

class TFUser : public ProgramForm {
    Q_OBJECT
public:
    explicit TFUser(QWidget *mainWindow);
};

} // namespace zorva

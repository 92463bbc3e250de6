#pragma once

// The template dialog: saves the device editor's device as a device definition file.

#include "project/MainForms.h"

namespace zorva {

class TFTemplate : public ProgramForm {
    Q_OBJECT
public:
    explicit TFTemplate(QWidget *mainWindow);
};

} // namespace zorva

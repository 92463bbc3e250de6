#pragma once

// The add-device dialog: lists the device definition files and fills the device editor.

#include "project/MainForms.h"

namespace zorva {

class TFAdd : public ProgramForm {
    Q_OBJECT
public:
    explicit TFAdd(QWidget *mainWindow);
};

} // namespace zorva

#pragma once

// The device information window.

#include "project/MainForms.h"

namespace zorva {

class TFInfo : public ProgramForm {
    Q_OBJECT
public:
    explicit TFInfo(QWidget *mainWindow);
};

} // namespace zorva

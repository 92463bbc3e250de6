#pragma once

// The copy dialog: copies one device into a numbered series.

#include "project/MainForms.h"

namespace zorva {

class TFCopyComponent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFCopyComponent(QWidget *mainWindow);
};

} // namespace zorva

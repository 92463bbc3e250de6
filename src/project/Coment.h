#pragma once

// The comment dialog of one device.

#include "project/MainForms.h"

namespace zorva {

class TFComent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFComent(QWidget *mainWindow);
};

} // namespace zorva

#pragma once

// The alarm threshold form of one device.

#include "project/MainForms.h"

namespace zorva {

class TFAlarm : public ProgramForm {
    Q_OBJECT
public:
    explicit TFAlarm(QWidget *mainWindow);
};

} // namespace zorva

#pragma once

// The alarm threshold form of one device.

#include "platform/ProgramForm.h"

#include <cstdint>

namespace zorva {

class TFAlarm : public ProgramForm {
    Q_OBJECT
public:
    explicit TFAlarm(QWidget *mainWindow);
};

// Opens the threshold form for a device.
void ShowAlarmSettings(uint32_t device);

} // namespace zorva

#pragma once

// The device information window.

#include "project/MainForms.h"

#include <cstdint>

namespace zorva {

class TFInfo : public ProgramForm {
    Q_OBJECT
public:
    explicit TFInfo(QWidget *mainWindow);
};

// Shows the information window for a device, and fills its text (name, settings, comment and,
// when switched on, the communication counters).
void ShowComponentInfo(uint32_t device);
void BuildComponentInfoText(uint32_t device);

} // namespace zorva

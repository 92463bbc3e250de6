#pragma once

// The device editor.

#include "project/MainForms.h"

class QComboBox;

namespace zorva {

class TFComponent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFComponent(QWidget *mainWindow);

    // The combined group index of the edited device (filled by FillGroupCombo).
    QComboBox *ComponentGroupSubGroup;
};

} // namespace zorva

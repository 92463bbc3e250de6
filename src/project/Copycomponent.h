#pragma once

// The copy dialog: asks for the grid of copies, their names and whether their addresses count up.

#include "project/MainForms.h"

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace zorva {

struct CopyGrid;

class TFCopyComponent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFCopyComponent(QWidget *mainWindow);

    // Sets the name, the spinners and their bounds for one use; the start number and the address
    // check box keep what they held.
    void Prepare(const QString &sourceName, const CopyGrid &limits);
    void CancelButtonClick();
    void OkButtonClick();

    // 1 when the dialog ended with "Zapisz".
    uint8_t CopyConfirmed = 0;

    QLineEdit *x;
    QSpinBox *UpDownX;
    QLineEdit *y;
    QSpinBox *UpDownY;
    QCheckBox *Inc_add;
    QLineEdit *name;
    QLineEdit *count_start;
    QPushButton *CancelButton;
    QPushButton *OkButton;
};

} // namespace zorva

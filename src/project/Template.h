#pragma once

// The template dialog: saves the device editor's device as a device definition file.

#include "platform/ProgramForm.h"

class QCheckBox;
class QLineEdit;

namespace zorva {

class Memo;

class TFTemplate : public ProgramForm {
    Q_OBJECT
public:
    explicit TFTemplate(QWidget *mainWindow);

    // The shared change and click handler of `name` and `namef`: clears the field's error mark.
    void nameChange(QLineEdit *sender);
    void CancelButtonClick();
    // Writes "Devices/" + namef + ".cmp" from the editor; the dialog stays open when it cannot.
    void OkButtonClick();

    QLineEdit *name;
    QLineEdit *namef;
    QLineEdit *produc;
    QLineEdit *web;
    Memo *desc;
    QCheckBox *open;
    QPushButton *CancelButton;
    QPushButton *OkButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zorva

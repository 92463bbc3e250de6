#pragma once

// The add-device dialog: lists the device definition files, shows the header of the one clicked
// and fills the device editor from it, or with the proposal for an undefined device.

#include "project/MainForms.h"

#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zorva {

class TFAdd : public ProgramForm {
    Q_OBJECT
public:
    explicit TFAdd(QWidget *mainWindow);

    void ComponentListClick();
    void SaveButtonClick();
    void BitBtn2Click();
    void CancelButtonClick();

    // The file of the line last clicked; kept from one opening to the next.
    QString ChosenPath;

    QListWidget *ComponentList;
    QLabel *Label1; // name
    QLabel *Label2; // producer
    QLabel *Label3; // website
    QLabel *Label4; // number of values
    QLabel *Label5; // protocol
    QPlainTextEdit *Memo1; // description
    QPushButton *CancelButton;
    QPushButton *BitBtn2;
    QPushButton *SaveButton;

    // "-" in every header label and an empty description.
    void ClearHeader();

private:
    // Leaves the user in the device editor in new-device mode, filled by `fill`.
    template <typename Fill>
    void OpenEditor(Fill fill);
};

// Lists "Devices/" into the dialog and shows it modally.
void ShowAddComponentDialog();

} // namespace zorva

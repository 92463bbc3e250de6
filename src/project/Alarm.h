#pragma once

// The alarm threshold form: the six alarm settings of every value of one device (alarm I low
// threshold, hysteresis and high threshold, the same for alarm II), edited without the device
// editor. Not modal: the main window stays usable, and the form closes whenever the device indices
// change (a delete, a swap, another project), so that it never writes into another device.

#include "project/MainForms.h"
#include "record/Myproject.h"

#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorva {

class TFMain;

// The six edits of a value row, in the form's column order.
enum AlarmColumn : int {
    ColAlarm1Lo = 0,
    ColAlarm1Hist,
    ColAlarm1Hi,
    ColAlarm2Lo,
    ColAlarm2Hist,
    ColAlarm2Hi,
    AlarmColumnCount,
};

class TFAlarm : public ProgramForm {
    Q_OBJECT
public:
    explicit TFAlarm(TFMain *mainWindow);

    // Stores the thresholds of the rows in use, redraws the device's values against them, hands
    // the settings table to the database and saves the project; with a wrong entry it shows the
    // error count and stores nothing.
    void OkButtonClick();
    void CancelButtonClick();
    // Every edit of the rows in use reads "-"; nothing is stored before "Zapisz".
    void ClearButtonClick();
    // The touch of a threshold edit: its error mark goes.
    void al1_lo2Change(QLineEdit *sender);

    // The edit of column `column` in row `row` (1 to 9), as found by its name.
    QLineEdit *Edit(int column, int row) const;
    QLabel *RowLabel(int row) const;

    // The device the form was last filled for.
    uint32_t AlarmDevice = 0;

    QLabel *ErrorLabel;
    QPushButton *ClearButton;
    QPushButton *CancelButton;
    QPushButton *OkButton;

private:
    friend void ShowAlarmSettings(TFAlarm &form, uint32_t device);

    TFMain &m_main;
    // The device as the form was filled from it: a device stored meanwhile by another form (the
    // device editor) differs from it in what the form shows.
    ComponentRecord m_filledFrom{};
};

// The names of the columns' edits without the row number: "al1_lo" ... "al2_hi".
const std::array<QString, AlarmColumnCount> &AlarmEditPrefixes();

// Fills the form for the device and shows it without waiting; a form already open for another
// device is refilled.
void ShowAlarmSettings(TFAlarm &form, uint32_t device);

} // namespace zorva

#pragma once

// The device information window: a device's name, comment, every value with its MIN and MAX and,
// when switched on, its communication counters.

#include "platform/DateTimeValue.h"
#include "platform/ProgramForm.h"

#include <QStringList>

#include <cstdint>

class QPlainTextEdit;
class QPushButton;

namespace zorva {

class TFInfo : public ProgramForm {
    Q_OBJECT
public:
    explicit TFInfo(QWidget *mainWindow);

    void BitBtn1Click();

    QPlainTextEdit *Info;
    QPushButton *BitBtn1;
};

// Shows the information window for a device (caption: its name) beside the main window, and fills
// its text, a snapshot taken now.
void ShowComponentInfo(TFInfo &form, uint32_t device);
void BuildComponentInfoText(TFInfo &form, uint32_t device);

// The lines of the information text of a device at the given moment.
QStringList ComponentInfoLines(uint32_t device, DateTimeValue now);

} // namespace zorva

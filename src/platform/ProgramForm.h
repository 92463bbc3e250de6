#pragma once

// A dialog form of the program: a tool window of the main window with its caption and client
// size, centred on the main window each time it is shown. Hidden, not destroyed, when closed.

#include <QDialog>
#include <QSize>
#include <QString>

namespace zorva {

class ProgramForm : public QDialog {
    Q_OBJECT
public:
    ProgramForm(QWidget *mainWindow, const QString &caption, QSize clientSize);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace zorva

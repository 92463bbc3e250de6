#pragma once

// The application object: an error that escapes a handler while the message loop runs is shown
// and the program goes on.

#include <QApplication>

namespace zorva {

class ProgramApplication : public QApplication {
    Q_OBJECT
public:
    ProgramApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows an error that escaped, as the platform's exception message box did.
void ShowEscapedError(const char *what);

} // namespace zorva

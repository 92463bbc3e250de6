#pragma once

// The login dialog, and the logout of the main window's login button.

#include "platform/DateTimeValue.h"
#include "platform/ProgramForm.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorva {

struct UserRecord;

class TFLogin : public ProgramForm {
    Q_OBJECT
public:
    explicit TFLogin(QWidget *mainWindow);

    // Before the dialog is shown for a login: both edits empty and in the window colour, no message.
    void PrepareForLogin();

    // "Zaloguj": looks the login up and checks the password; on success logs the user in (status
    // panel, program event, database event) and closes the dialog; otherwise marks the offending
    // edit, shows why in `message` and stays open. Also runs while the dialog is hidden, after the
    // two edits were filled.
    void LoginButtonClick();
    // Logs user `index` in (status panel, program event, database event with `pressedAt`) and
    // closes the dialog; the password has been checked, or was just set by the program.
    void LogIn(int32_t index, DateTimeValue pressedAt);
    // A change of either edit or a click into it: the edit gets the window colour back and the
    // message goes.
    void loginClick(QLineEdit *sender);
    // The dialog closes, after a login or not.
    void FormClose();

    void done(int result) override;

    QLabel *Label1;
    QLineEdit *login;
    QLabel *Label2;
    QLineEdit *password;
    QLabel *message;
    QPushButton *LoginButton;

Q_SIGNALS:
    // The dialog closed with nobody logged in: the main window's login button goes up.
    void ClosedWithNobodyLoggedIn();

protected:
    void showEvent(QShowEvent *event) override;
};

// The program-event line of a login.
QString LoginEventText(const UserRecord &user);

// The logout asked for by releasing the main window's login button: asks for confirmation and,
// on Yes, logs the user out (status panel, program event, database event with `pressedAt`).
// False when the operator answered No: the user stays logged in.
bool LogOutWithConfirmation(DateTimeValue pressedAt);

} // namespace zorva

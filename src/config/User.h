#pragma once

// The user dialog: one user's login, names, password and permissions, for adding a user or
// editing one.

#include "platform/ProgramForm.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorva {

class TFLogin;

class TFUser : public ProgramForm {
    Q_OBJECT
public:
    explicit TFUser(QWidget *mainWindow);

    // Prepares the dialog for a new user (index ignored) or for editing user `index`, and shows it
    // modally. The stored password is never shown.
    void ShowUserDialog(bool add, uint32_t index);
    // The same preparation without showing the dialog.
    void PrepareUserDialog(bool add, uint32_t index);

    // "Zapisz": checks the entries and, when all are right, stores the user, logs the first user of
    // a project in, refreshes the grid, saves the project and closes. Otherwise the offending edits
    // are marked and the dialog stays open with nothing changed.
    void SaveOptionsClick();
    // A change of any of the five edits or a click into it: that edit gets the window colour back.
    void password_repChange(QLineEdit *sender);
    // "Anuluj".
    void BitBtn1Click();

    // Installed by the frame: the login dialog through which the first user is logged in, the main
    // window's login button (down or up), and the project's save command.
    TFLogin *LoginDialog = nullptr;
    std::function<void(bool down)> SetLoginButton;
    std::function<void()> SaveProject;

Q_SIGNALS:
    // The users changed: the grid shows them anew.
    void UsersChanged();

public:
    // 1 while an existing user is edited, 0 while a new one is added.
    uint8_t IsEditMode = 0;
    uint32_t EditedUserIndex = 0;

    QLabel *Label1;
    QLineEdit *login;
    QLabel *Label2;
    QLineEdit *name;
    QLabel *Label3;
    QLineEdit *surename;
    QLabel *Label4;
    QLineEdit *password;
    QLabel *Label5;
    QLineEdit *password_rep;
    QGroupBox *GroupBox1;
    std::array<QCheckBox *, 12> permision;
    QPushButton *BitBtn1;
    QPushButton *SaveOptions;

private:
    void FormCreate();
    // The validation of "Zapisz": marks every offending edit; true when nothing is wrong.
    bool CheckEntries();
    // The last user who may manage users keeps that permission while others remain.
    bool KeepsAUserManager(uint32_t permissions);
    uint32_t CheckedPermissions() const;
};

} // namespace zorva

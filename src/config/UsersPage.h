#pragma once

// The users grid of the options dialog's page "Użytkownicy": one row per user of the project,
// with the context menu that adds, deletes and edits users through the user dialog.

#include <QTableWidget>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;

namespace zorva {

class TFLogin;
class TFUser;

class UsersGrid : public QTableWidget {
    Q_OBJECT
public:
    // The grid is named "UserTable"; the options dialog places it on its users page.
    explicit UsersGrid(QWidget *parent = nullptr);

    // Writes the titles and one row per user of the live project; the further rows are emptied.
    void FillUsersGrid();

    // The grid row under the mouse pointer (row 0 holds the titles), or -1 over no cell.
    void UserTableMouseMove(QPoint position);
    // "Dodaj": opens the user dialog for a new user while there are fewer than 100.
    void Dodaj1Click();
    // "Usuń": deletes the user of the row under the mouse after a question, keeps the logged-in
    // user's identity, saves the project and refreshes the grid.
    void Usu1Click();
    // "Edytuj": opens the user dialog for the user of the row under the mouse.
    void Edytuj1Click();

    // Installed by the frame (ConnectUsers).
    TFUser *UserDialog = nullptr;
    std::function<void()> SaveProject;
    std::function<void(bool down)> SetLoginButton;

    // 0 until the mouse first moves over the grid.
    int32_t UserTableRow = 0;
    QMenu *PopupMenu;
    QAction *Dodaj1;
    QAction *Usu1;
    QAction *Edytuj1;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The user of the row under the mouse, or -1 when that row shows no user.
    int32_t UserOfRow() const;
};

// Wires the users grid, the user dialog and the login dialog together with the frame's save
// command and its login button (down or up).
void ConnectUsers(UsersGrid &grid, TFUser &dialog, TFLogin &login, std::function<void()> saveProject,
                  std::function<void(bool down)> setLoginButton);

} // namespace zorva

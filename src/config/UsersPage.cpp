/*
 * Shows the project's users in a table and runs the menu commands that add, delete or edit them.
 * Mouse movement and the menu request keep UserTableRow current, and UserOfRow turns it into a
 * user index for deleting and editing. Adding and editing go through the user dialog, whose
 * UsersChanged signal refills the grid, while deleting is done here, followed by a save and a
 * refill. ConnectUsers must have run before the commands can reach the dialog or save anything.
 */
#include "config/UsersPage.h"

#include "config/User.h"
#include "platform/Dialogs.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "record/Users.h"
#include "views/StatusBar.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace zorva {

namespace {

constexpr int Columns = 5;
// One row more than the largest number of users, for the titles in row 0.
constexpr int Rows = MaxUsers + 1;
constexpr int ColumnWidths[Columns] = {50, 120, 120, 120, 120};

// The count is cut to MaxUsers, so loops over Project.Users and row tests stay within that limit.
uint32_t UsersInUse()
{
    return std::min<uint32_t>(Project.UserCount, MaxUsers);
}

} // namespace

UsersGrid::UsersGrid(QWidget *parent)
    : QTableWidget(parent)
    , PopupMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("UserTable"));
    resize(566, 590);
    // Row 0 holds the titles, as in the program's other grids.
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(21);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, Qt reports moves only while a button is held, and UserTableRow would not
    // follow the pointer.
    setMouseTracking(true);

    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Dodaj1 = PopupMenu->addAction(QStringLiteral("Dodaj"));
    Dodaj1->setObjectName(QStringLiteral("Dodaj1"));
    Usu1 = PopupMenu->addAction(QStringLiteral("Usuń"));
    Usu1->setObjectName(QStringLiteral("Usu1"));
    Edytuj1 = PopupMenu->addAction(QStringLiteral("Edytuj"));
    Edytuj1->setObjectName(QStringLiteral("Edytuj1"));
    connect(Dodaj1, &QAction::triggered, this, [this] { Dodaj1Click(); });
    connect(Usu1, &QAction::triggered, this, [this] { Usu1Click(); });
    connect(Edytuj1, &QAction::triggered, this, [this] { Edytuj1Click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The row is taken from the requested position before the menu opens, so the command acts on
    // the cell that was clicked even if no move event came first.
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint position) {
        UserTableMouseMove(position);
        PopupMenu->popup(viewport()->mapToGlobal(position));
    });

    FillUsersGrid();
}

// Can be called again at any time: existing cell items are reused and only their texts change.
void UsersGrid::FillUsersGrid()
{
    setColumnCount(Columns);
    setRowCount(Rows);
    for (int column = 0; column < Columns; ++column)
        setColumnWidth(column, ColumnWidths[column]);
    // A missing item is created on first use and handed to the table, which then owns it.
    const auto cell = [this](int row, int column, const QString &text) {
        QTableWidgetItem *cellItem = item(row, column);
        if (!cellItem) {
            cellItem = new QTableWidgetItem;
            cellItem->setFlags(cellItem->flags() & ~Qt::ItemIsEditable);
            setItem(row, column, cellItem);
        }
        cellItem->setText(text);
    };
    const QString titles[Columns] = {QStringLiteral("Lp.:"), QStringLiteral("Login"), QStringLiteral("Imię"),
                                     QStringLiteral("Nazwisko"), QStringLiteral("Uprawnienia")};
    for (int column = 0; column < Columns; ++column)
        cell(0, column, titles[column]);
    const uint32_t users = UsersInUse();
    for (uint32_t i = 0; i < users; ++i) {
        const UserRecord &user = Project.Users[i];
        // User 0 stands in row 1 and is numbered 1, as the titles take row 0.
        const int row = static_cast<int>(i) + 1;
        cell(row, 0, QString::number(i + 1));
        cell(row, 1, WideBufferToString(user.Login));
        cell(row, 2, WideBufferToString(user.FirstName));
        cell(row, 3, WideBufferToString(user.LastName));
        cell(row, 4, QString::number(user.Permissions));
    }
    // Clears what an earlier, longer list left behind: with 3 users, rows 4 and below are emptied.
    for (int row = static_cast<int>(users) + 1; row < rowCount(); ++row) {
        for (int column = 0; column < Columns; ++column)
            cell(row, column, QString());
    }
}

void UsersGrid::UserTableMouseMove(QPoint position)
{
    const int row = rowAt(position.y());
    // Both tests are needed, as a point beside the last column can still lie level with a row.
    UserTableRow = row >= 0 && columnAt(position.x()) >= 0 ? row : -1;
}

void UsersGrid::mouseMoveEvent(QMouseEvent *event)
{
    UserTableMouseMove(event->position().toPoint());
    QTableWidget::mouseMoveEvent(event);
}

int32_t UsersGrid::UserOfRow() const
{
    // With 3 users, rows 1 to 3 give 0 to 2, while the title row, row 4 and -1 give -1. The lower
    // bound is tested first, so a negative row never reaches the unsigned cast.
    return UserTableRow >= 1 && static_cast<uint32_t>(UserTableRow) <= UsersInUse() ? UserTableRow - 1 : -1;
}

void UsersGrid::Dodaj1Click()
{
    // A true result ends the command, here as in the other two.
    if (CheckPermission(PermUsers))
        return;
    // Any row lets the command go on, the title row included; no cell does not.
    if (UserTableRow == -1)
        return;
    // Refused before the dialog opens, so nobody fills in a form that could not be stored.
    if (Project.UserCount >= MaxUsers) {
        ShowMessage(QStringLiteral("Przekroczona liczba użytkowników!"), QStringLiteral("Dodaj nowego użytkownika"),
                    DialogButtons::Ok, DialogIcon::Warning, nullptr);
        return;
    }
    if (UserDialog)
        UserDialog->ShowUserDialog(true, 0);
}

void UsersGrid::Usu1Click()
{
    if (CheckPermission(PermUsers))
        return;
    const int32_t k = UserOfRow();
    if (k < 0)
        return;
    const UserRecord &user = Project.Users[k];
    // Users stay manageable: while others remain, one of them keeps the permission to manage users.
    if (UsersInUse() > 1 && IsLastUserManager(static_cast<uint32_t>(k))) {
        ShowMessage(QStringLiteral("Nie można usunąć ostatniego użytkownika z uprawnieniem „Edycja użytkowników”."),
                    QStringLiteral("Usuń użytkownika"), DialogButtons::Ok, DialogIcon::Warning, nullptr);
        return;
    }
    // The user is a reference into Project.Users, so its texts are read before RemoveUser runs.
    const QString question = QStringLiteral("Czy na pewno chcesz usunąć użytkownika [") + WideBufferToString(user.Login) +
                             QStringLiteral(", ") + WideBufferToString(user.FirstName) + QLatin1Char(' ') +
                             WideBufferToString(user.LastName) + QStringLiteral("]?");
    if (ShowMessage(question, QStringLiteral("Usuń użytkownika"), DialogButtons::YesNo, DialogIcon::Question, nullptr) !=
        DialogResult::Yes)
        return;
    // A true result releases the login button and updates the status bar; the save and the refill
    // follow in either case.
    if (RemoveUser(static_cast<uint32_t>(k))) {
        if (SetLoginButton)
            SetLoginButton(false);
        UpdateStatusBar(4);
    }
    if (SaveProject)
        SaveProject();
    FillUsersGrid();
}

void UsersGrid::Edytuj1Click()
{
    if (CheckPermission(PermUsers))
        return;
    const int32_t k = UserOfRow();
    if (k >= 0 && UserDialog)
        UserDialog->ShowUserDialog(false, static_cast<uint32_t>(k));
}

// The grid keeps plain pointers and owns neither dialog, so both must outlive their use. The
// functions are copied to the grid first and moved to the dialog last; the other order would leave
// the grid with empty ones.
void ConnectUsers(UsersGrid &grid, TFUser &dialog, TFLogin &login, std::function<void()> saveProject,
                  std::function<void(bool down)> setLoginButton)
{
    grid.UserDialog = &dialog;
    grid.SaveProject = saveProject;
    grid.SetLoginButton = setLoginButton;
    dialog.LoginDialog = &login;
    dialog.SaveProject = std::move(saveProject);
    dialog.SetLoginButton = std::move(setLoginButton);
    QObject::connect(&dialog, &TFUser::UsersChanged, &grid, [&grid] { grid.FillUsersGrid(); });
}

} // namespace zorva

/*
 * Drives the user administration through its real widgets and checks three results together: the
 * records in the global Project, the grid cells and the calls recorded by the fixture. A test
 * fills Project.Users with AddUser, sets CurrentUser, and sends a menu command through Command,
 * which also operates the modal user dialog from a timer. Record indexes start at 0 while grid row
 * 0 holds the titles, so record n is shown in row n + 1. Project and CurrentUser are global, so
 * the fixture resets them before and after each test.
 */
#include "config/UsersPage.h"

#include "TestSupport.h"
#include "config/Login.h"
#include "config/User.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "record/Users.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <vector>

using namespace zorva;
using namespace zorva::test;

namespace {

// Bits 0 to 9, one for each permission box the dialog shows. Bits 10 and 11 also have boxes, but
// those stay hidden, so tests set these bits explicitly.
constexpr uint32_t AllVisible = 1023;
constexpr uint32_t ManageUsers = 1u << PermUsers;

// Digests take a while: many users at once get plain passwords.
void AddUser(const QString &login, uint32_t permissions, const QString &password = QStringLiteral("tajne"),
             bool digest = true)
{
    // Appends at the end and raises the count without a limit check, so a test may add at most
    // MaxUsers records to a new project.
    UserRecord &user = Project.Users[Project.UserCount++];
    // Fields not set below, and what an earlier user left in this slot, become zero.
    std::memset(&user, 0, sizeof(user));
    CopyStringToWideBuffer(user.Login, login);
    CopyStringToWideBuffer(user.FirstName, QStringLiteral("Imię-") + login);
    CopyStringToWideBuffer(user.LastName, QStringLiteral("Nazwisko-") + login);
    if (digest)
        StoreUserPassword(user, password);
    else
        CopyStringToWideBuffer(user.Password, password);
    user.Permissions = permissions;
}

// Takes the record index from 0, not the grid row, and reads the record itself, so a test can tell
// a wrong record from a grid that was not refilled.
QString Login(uint32_t index)
{
    return WideBufferToString(Project.Users[index].Login);
}

// Base is the palette role behind the text of a line edit; the error mark is recognised by this
// colour.
QColor Background(const QLineEdit *edit)
{
    return edit->palette().color(QPalette::Base);
}

// The grid, the user dialog and the login dialog on a stand-in main window, wired as the frame
// wires them: the save command and the login button are recorded.
class Users : public ::testing::Test {
protected:
    Users()
    {
        // Runs before the widgets exist, so that they never see users or a login from an earlier
        // test.
        NewProject();
        CurrentUser = -1;
        m_main.resize(800, 600);
        m_main.show();
        // The three widgets are children of m_main, which deletes them; the fixture must not
        // delete them itself.
        m_login = new TFLogin(&m_main);
        m_user = new TFUser(&m_main);
        m_grid = new UsersGrid(&m_main);
        ConnectUsers(
            *m_grid, *m_user, *m_login,
            [this] {
                // CheckPermission returns true when it refuses, hence the negation in the recorded
                // value. A refusal also shows a message, which then counts among
                // m_dialogs.Calls().
                ++m_saves;
                // The frame's save begins with its own check of permission 0.
                m_savePermitted.push_back(!CheckPermission(PermProject));
            },
            [this](bool down) { m_loginButtonDown = down; });
    }
    ~Users() override
    {
        // The body of the destructor runs before the members are destroyed, so the widgets still
        // exist while the globals are reset.
        CurrentUser = -1;
        NewProject();
    }

    // Runs a menu command over grid row `row`; a user dialog it opens modally is handed to `fill`
    // and then closed if it is still open.
    void Command(void (UsersGrid::*command)(), int row, const std::function<void(TFUser &)> &fill = {})
    {
        m_dialogShown = false;
        // Sets the row directly in place of a mouse move, so that rows without a cell or a user
        // can be tried as well.
        m_grid->UserTableRow = row;
        // Must be queued before the command: a modal dialog blocks the call below, and only its
        // own event loop can run this timer. If the command opens no dialog, the timer finds it
        // hidden and leaves m_dialogShown false.
        QTimer::singleShot(0, [this, fill] {
            if (!m_user->isVisible())
                return;
            m_dialogShown = true;
            if (fill)
                fill(*m_user);
            // A dialog that refused the entries, or got no `fill`, is still open here. Without the
            // cancel click the modal loop would not end and the test would hang.
            if (m_user->isVisible())
                m_user->BitBtn1->click();
        });
        (m_grid->*command)();
        // Runs the timer if no modal loop has done so; left pending, it could fire during the next
        // command and act on the wrong dialog.
        QApplication::processEvents();
    }

    // Builds a `fill` for Command. The arguments are captured by copy because the function runs
    // later, inside the dialog's event loop. First name and surname are fixed.
    static std::function<void(TFUser &)> Enter(const QString &login, const QString &password,
                                               const QString &repeated, std::vector<int> bits)
    {
        return [=](TFUser &dialog) {
            dialog.login->setText(login);
            dialog.name->setText(QStringLiteral("Jan"));
            dialog.surename->setText(QStringLiteral("Kowalski"));
            dialog.password->setText(password);
            dialog.password_rep->setText(repeated);
            // Clears all boxes first, the hidden ones included, so that the stored mask holds
            // exactly `bits`: {0, 2, 11} gives 1 + 4 + 2048 = 2053.
            for (QCheckBox *box : dialog.permision)
                box->setChecked(false);
            for (int bit : bits)
                dialog.permision[bit]->setChecked(true);
            dialog.SaveOptions->click();
        };
    }

    // A cell without an item reads as empty text, so the tests do not distinguish a missing item
    // from a blank one.
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem *item = m_grid->item(row, column);
        return item ? item->text() : QString();
    }

    ScopedWorkFolder m_work;
    ScriptedDialogs m_dialogs;
    // Declared after m_work and m_dialogs and therefore destroyed before them, together with its
    // child widgets.
    QWidget m_main;
    TFLogin *m_login;
    TFUser *m_user;
    UsersGrid *m_grid;
    int m_saves = 0;
    // One entry for each save, in order. Comparing with a list of one value also proves that
    // exactly one save took place.
    std::vector<bool> m_savePermitted;
    // The last state reported by the login callback. Tests that set CurrentUser directly bypass
    // the callback and set this flag themselves where it matters.
    bool m_loginButtonDown = false;
    bool m_dialogShown = false;
};

} // namespace

TEST_F(Users, TheDialogHasItsControls)
{
    EXPECT_EQ(m_user->size(), QSize(335, 491));
    EXPECT_TRUE(m_user->windowFlags() & Qt::Tool);
    EXPECT_TRUE(m_user->login->font().bold());
    for (QLineEdit *edit : {m_user->login, m_user->name, m_user->surename})
        EXPECT_EQ(edit->maxLength(), 30);
    for (QLineEdit *edit : {m_user->password, m_user->password_rep}) {
        EXPECT_EQ(edit->maxLength(), 20);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(m_user->GroupBox1->title(), QStringLiteral("Uprawnienia - zezwalaj na:"));
    EXPECT_EQ(m_user->permision[2]->text(), QStringLiteral("Edycja użytkowników"));
    EXPECT_EQ(m_user->permision[9]->text(), QStringLiteral("Zamykanie aplikacji"));
    // A child widget counts as visible only while its parents are shown, so the dialog has to be
    // open for the check in the loop.
    m_user->show();
    for (int n = 0; n < 12; ++n) {
        auto *box = m_user->findChild<QCheckBox *>(QStringLiteral("permision") + QString::number(n));
        // Ends the test on a mismatch, because a box that was not found is null and the next line
        // would dereference it.
        ASSERT_EQ(box, m_user->permision[n]);
        EXPECT_EQ(box->isVisible(), n < 10) << n;
    }
    m_user->hide();
    EXPECT_EQ(m_user->BitBtn1->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(m_user->SaveOptions->text(), QStringLiteral("Zapisz"));
    EXPECT_EQ(m_grid->objectName(), QStringLiteral("UserTable"));
    EXPECT_EQ(m_grid->Dodaj1->text(), QStringLiteral("Dodaj"));
    EXPECT_EQ(m_grid->Usu1->text(), QStringLiteral("Usuń"));
    EXPECT_EQ(m_grid->Edytuj1->text(), QStringLiteral("Edytuj"));
}

TEST_F(Users, TheGridShowsTheUsersAndEmptiesTheRest)
{
    AddUser(QStringLiteral("anna"), AllVisible);
    AddUser(QStringLiteral("jan"), 5);
    m_grid->FillUsersGrid();
    // One title row and 100 rows for users; unused rows stay in the grid and are blank.
    EXPECT_EQ(m_grid->rowCount(), 101);
    EXPECT_EQ(m_grid->columnCount(), 5);
    const QStringList titles = {"Lp.:", "Login", "Imię", "Nazwisko", "Uprawnienia"};
    const int widths[] = {50, 120, 120, 120, 120};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(Cell(0, c), titles[c]);
        EXPECT_EQ(m_grid->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("anna"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("1023"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("Nazwisko-jan"));

    // Only the count is lowered and jan's record stays in memory. The grid must go by the count
    // and blank row 2, not show whatever the record still holds.
    Project.UserCount = 1;
    m_grid->FillUsersGrid();
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(Cell(2, c).isEmpty()) << c;
}

TEST_F(Users, TheRowUnderTheMouseIsTheTitleARowOrNone)
{
    // The columns take 50 + 4 * 120 = 530 pixels, so at a width of 566 the point x = 540 is inside
    // the grid but beside the cells.
    m_grid->resize(566, 590);
    m_grid->show();
    QApplication::processEvents();
    EXPECT_EQ(m_grid->UserTableRow, 0);
    m_grid->UserTableMouseMove(QPoint(10, 5));
    EXPECT_EQ(m_grid->UserTableRow, 0);
    // With rows 21 pixels high, y = 47 falls 5 pixels into row 2, the third row counting the
    // titles.
    m_grid->UserTableMouseMove(QPoint(10, 21 * 2 + 5));
    EXPECT_EQ(m_grid->UserTableRow, 2);
    // Right of the last column lies no cell.
    m_grid->UserTableMouseMove(QPoint(540, 5));
    // -1 stands for no cell; the commands have to accept it as a row and do nothing.
    EXPECT_EQ(m_grid->UserTableRow, -1);
}

TEST_F(Users, TheFirstUserIsAddedInDigestFormAndLoggedIn)
{
    // Nobody is logged in, yet the command runs: while the project has no users, the permission
    // checks let everything pass.
    Command(&UsersGrid::Dodaj1Click, 0,
            Enter(QStringLiteral("anna"), QStringLiteral("Hasło 1"), QStringLiteral("Hasło 1"), {0, 2, 11}));

    ASSERT_TRUE(m_dialogShown);
    EXPECT_FALSE(m_user->isVisible());
    ASSERT_EQ(Project.UserCount, 1u);
    const UserRecord &user = Project.Users[0];
    EXPECT_EQ(Login(0), QStringLiteral("anna"));
    EXPECT_EQ(WideBufferToString(user.FirstName), QStringLiteral("Jan"));
    // Bit 11 belongs to a hidden box, but a checked box counts whether it is shown or not.
    EXPECT_EQ(user.Permissions, 1u | 4u | (1u << 11));
    EXPECT_TRUE(IsDigestPassword(user));
    EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("Hasło 1")));
    // The trailing space makes a different password; nothing is trimmed before the comparison.
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Hasło 1 ")));
    EXPECT_EQ(CurrentUser, 0);
    EXPECT_TRUE(m_loginButtonDown);
    EXPECT_FALSE(m_login->isVisible());
    EXPECT_EQ(Cell(1, 1), QStringLiteral("anna"));
    EXPECT_EQ(m_saves, 1);
    // Once the record exists, the check depends on CurrentUser. The new user must therefore be
    // logged in before the save is called, or this would read false.
    EXPECT_EQ(m_savePermitted, std::vector<bool>{true});
    EXPECT_TRUE(m_user->password->text().isEmpty());
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(Users, AFirstUserWithoutTheProjectPermissionIsLoggedInButTheSaveIsRefused)
{
    Command(&UsersGrid::Dodaj1Click, 3,
            Enter(QStringLiteral("jan"), QStringLiteral("x"), QStringLiteral("x"), {2}));
    // The refused save does not undo the addition: the user stays in the project and logged in.
    ASSERT_EQ(Project.UserCount, 1u);
    EXPECT_EQ(CurrentUser, 0);
    EXPECT_EQ(m_savePermitted, std::vector<bool>{false});
    // The single message comes from the check inside the recorded save; adding the user shows none
    // itself.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
}

TEST_F(Users, ASecondUserIsAddedWithoutALogin)
{
    AddUser(QStringLiteral("anna"), AllVisible);
    CurrentUser = 0;
    Command(&UsersGrid::Dodaj1Click, 1,
            Enter(QStringLiteral("jan"), QStringLiteral("p"), QStringLiteral("p"), {3}));
    ASSERT_EQ(Project.UserCount, 2u);
    EXPECT_EQ(Login(1), QStringLiteral("jan"));
    EXPECT_EQ(CurrentUser, 0);
    // CurrentUser was set directly, so this flag would be true only if adding the second user had
    // triggered a login.
    EXPECT_FALSE(m_loginButtonDown);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("jan"));
    EXPECT_EQ(m_saves, 1);
}

TEST_F(Users, WrongEntriesMarkTheirEditsAndChangeNothing)
{
    AddUser(QStringLiteral("anna"), AllVisible, QStringLiteral("stare"));
    AddUser(QStringLiteral("jan"), 1);
    CurrentUser = 0;
    // A copy to compare byte for byte, so that a change in any field of the record shows, the
    // password included.
    const UserRecord before = Project.Users[0];
    // `marked` lists the edits expected in the error colour; the others must not have it. In the
    // case with "Anna" the empty name forces the refusal, while the unmarked login shows that
    // logins are compared case-sensitively. When editing, two empty passwords are no error, as the
    // last case marks only the name.
    const struct {
        const char *what;
        bool add;
        const char *login, *name, *password, *repeated;
        std::vector<QLineEdit *TFUser::*> marked;
    } cases[] = {
        {"everything empty", true, "", "", "", "", {&TFUser::login, &TFUser::name, &TFUser::password, &TFUser::password_rep}},
        {"login taken", true, "anna", "A", "p", "p", {&TFUser::login}},
        {"login taken in other case is free", true, "Anna", "", "p", "p", {&TFUser::name}},
        {"passwords differ", true, "nowy", "A", "p", "q", {&TFUser::password, &TFUser::password_rep}},
        {"only the repetition", true, "nowy", "A", "", "p", {&TFUser::password, &TFUser::password_rep}},
        {"edit: another user's login", false, "jan", "A", "", "", {&TFUser::login}},
        {"edit: only one password", false, "anna", "A", "p", "", {&TFUser::password, &TFUser::password_rep}},
        {"edit: empty name", false, "anna", "", "", "", {&TFUser::name}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Record 0 is anna, so in the edit cases "jan" is another user's login and "anna" her own.
        m_user->PrepareUserDialog(c.add, 0);
        // Shown without a modal loop, so the test goes on at once and needs no timer.
        m_user->show();
        m_user->login->setText(QString::fromUtf8(c.login));
        m_user->name->setText(QString::fromUtf8(c.name));
        m_user->surename->setText(QStringLiteral("S"));
        m_user->password->setText(QString::fromUtf8(c.password));
        m_user->password_rep->setText(QString::fromUtf8(c.repeated));
        m_user->SaveOptions->click();

        EXPECT_TRUE(m_user->isVisible());
        for (QLineEdit *TFUser::*edit : {&TFUser::login, &TFUser::name, &TFUser::surename, &TFUser::password,
                                         &TFUser::password_rep}) {
            // Checked in both directions: a missing mark fails, and so does one left over from the
            // previous case.
            const bool marked = std::find(c.marked.begin(), c.marked.end(), edit) != c.marked.end();
            EXPECT_EQ(Background(m_user->*edit) == BgrColor(ErrorMarkColor), marked) << (m_user->*edit)->objectName().toStdString();
        }
        m_user->hide();
    }
    EXPECT_EQ(Project.UserCount, 2u);
    EXPECT_EQ(std::memcmp(&Project.Users[0], &before, sizeof(before)), 0);
    EXPECT_EQ(m_saves, 0);

    // Touching a marked edit gives it the window colour back.
    m_user->PrepareUserDialog(true, 0);
    m_user->SaveOptions->click();
    ASSERT_EQ(Background(m_user->login), BgrColor(ErrorMarkColor));
    m_user->login->setText(QStringLiteral("a"));
    EXPECT_NE(Background(m_user->login), BgrColor(ErrorMarkColor));
    m_user->hide();
}

TEST_F(Users, ABlankLoginIsATextAndIsKeptWhole)
{
    // The login typed is 32 characters long and the edit keeps the first 30. The password is a
    // single space, which counts as an entry and not as empty.
    const QString full = QString(30, QLatin1Char('x'));
    Command(&UsersGrid::Dodaj1Click, 0, Enter(full + QStringLiteral("yz"), QStringLiteral(" "), QStringLiteral(" "), {}));
    ASSERT_EQ(Project.UserCount, 1u);
    EXPECT_EQ(Login(0), full);
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QStringLiteral(" ")));
}

TEST_F(Users, EditingLoadsTheUserAndStoresTheChanges)
{
    AddUser(QStringLiteral("anna"), AllVisible, QStringLiteral("stare"));
    // Bit 10 has only a hidden box. It must be loaded and stored again, or an edit would silently
    // drop it.
    AddUser(QStringLiteral("jan"), 1u | (1u << 10));
    CurrentUser = 0;
    Command(&UsersGrid::Edytuj1Click, 2, [](TFUser &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edytuj użytkownika..."));
        EXPECT_EQ(dialog.login->text(), QStringLiteral("jan"));
        EXPECT_EQ(dialog.surename->text(), QStringLiteral("Nazwisko-jan"));
        // The stored password is never loaded into the dialog; leaving both edits empty keeps it,
        // as the check with "tajne" below shows.
        EXPECT_TRUE(dialog.password->text().isEmpty());
        EXPECT_TRUE(dialog.permision[0]->isChecked());
        EXPECT_TRUE(dialog.permision[10]->isChecked());
        EXPECT_FALSE(dialog.permision[1]->isChecked());
        // The user's own login is no conflict.
        dialog.name->setText(QStringLiteral("Janek"));
        dialog.permision[4]->setChecked(true);
        dialog.SaveOptions->click();
    });
    ASSERT_TRUE(m_dialogShown);
    EXPECT_FALSE(m_user->isVisible());
    EXPECT_EQ(WideBufferToString(Project.Users[1].FirstName), QStringLiteral("Janek"));
    // Loaded 1 + 1024, plus box 4 with 16, gives 1041, the number the grid shows in its last
    // column.
    EXPECT_EQ(Project.Users[1].Permissions, 1u | 16u | (1u << 10));
    EXPECT_TRUE(CheckUserPassword(Project.Users[1], QStringLiteral("tajne")));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("Janek"));
    EXPECT_EQ(Cell(2, 4), QStringLiteral("1041"));
    EXPECT_EQ(m_saves, 1);

    // Bit 2 has to stay set: anna is the only one with the permission to edit users, and an edit
    // that took it from her would be refused.
    Command(&UsersGrid::Edytuj1Click, 1, Enter(QStringLiteral("anna"), QStringLiteral("nowe"), QStringLiteral("nowe"), {0, 2}));
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QStringLiteral("nowe")));
    EXPECT_FALSE(CheckUserPassword(Project.Users[0], QStringLiteral("stare")));
    EXPECT_TRUE(IsDigestPassword(Project.Users[0]));
}

TEST_F(Users, EditingAPlainPasswordStoresItsDigest)
{
    AddUser(QStringLiteral("anna"), AllVisible);
    // Replaces the digest from AddUser with plain text. Saving without a new password must then
    // convert the stored one, and the same password must still be accepted.
    CopyStringToWideBuffer(Project.Users[0].Password, QStringLiteral("zwykłe hasło"));
    CurrentUser = 0;
    Command(&UsersGrid::Edytuj1Click, 1, [](TFUser &dialog) { dialog.SaveOptions->click(); });
    EXPECT_TRUE(IsDigestPassword(Project.Users[0]));
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QStringLiteral("zwykłe hasło")));
}

TEST_F(Users, CommandsOnRowsWithoutAUserDoNothing)
{
    AddUser(QStringLiteral("anna"), AllVisible);
    CurrentUser = 0;
    // No cell, the title row, the first row after the only user, and a row far below.
    for (int row : {-1, 0, 2, 50}) {
        SCOPED_TRACE(row);
        Command(&UsersGrid::Edytuj1Click, row);
        EXPECT_FALSE(m_dialogShown);
        Command(&UsersGrid::Usu1Click, row);
        EXPECT_TRUE(m_dialogs.Calls().empty());
    }
    // Adding needs a row of the grid but no user in it, so -1 is refused and 50 opens the dialog.
    // Without a `fill`, Command cancels it, and neither the count nor the saves change.
    Command(&UsersGrid::Dodaj1Click, -1);
    EXPECT_FALSE(m_dialogShown);
    Command(&UsersGrid::Dodaj1Click, 50);
    EXPECT_TRUE(m_dialogShown);
    EXPECT_EQ(Project.UserCount, 1u);
    EXPECT_EQ(m_saves, 0);
}

TEST_F(Users, TheCommandsNeedThePermissionToManageUsers)
{
    AddUser(QStringLiteral("anna"), AllVisible & ~ManageUsers);
    AddUser(QStringLiteral("jan"), AllVisible);
    // First nobody logged in although users exist, then anna, who lacks just this one permission.
    for (int32_t who : {-1, 0}) {
        CurrentUser = who;
        for (auto command : {&UsersGrid::Dodaj1Click, &UsersGrid::Edytuj1Click, &UsersGrid::Usu1Click}) {
            m_dialogs.Clear();
            // Row 1 holds a user, so only the missing permission can stop the command.
            Command(command, 1);
            EXPECT_FALSE(m_dialogShown);
            ASSERT_EQ(m_dialogs.Calls().size(), 1u);
            EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
        }
    }
    EXPECT_EQ(Project.UserCount, 2u);
}

TEST_F(Users, The101stUserIsRefused)
{
    for (int i = 0; i < MaxUsers; ++i)
        AddUser(QStringLiteral("u") + QString::number(i), AllVisible, QStringLiteral("p"), false);
    // This user has every visible permission, so the refusal can only come from the full table; it
    // comes before the dialog opens.
    CurrentUser = 0;
    Command(&UsersGrid::Dodaj1Click, 1);
    EXPECT_FALSE(m_dialogShown);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Przekroczona liczba użytkowników!"));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Dodaj nowego użytkownika"));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
}

TEST_F(Users, DeletingMovesTheFollowingUsersAndKeepsTheLoggedInPerson)
{
    AddUser(QStringLiteral("anna"), AllVisible);
    AddUser(QStringLiteral("jan"), AllVisible);
    AddUser(QStringLiteral("ewa"), AllVisible);
    // The third user, ewa. Deleting record 0 moves her to index 1, and CurrentUser has to follow,
    // or it would point past the last user.
    CurrentUser = 2;
    // Set by hand, so that an unwanted logout during the deletion would show as false.
    m_loginButtonDown = true;
    m_dialogs.Answer(DialogResult::Yes);
    Command(&UsersGrid::Usu1Click, 1);

    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text,
              QStringLiteral("Czy na pewno chcesz usunąć użytkownika [anna, Imię-anna Nazwisko-anna]?"));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Usuń użytkownika"));
    EXPECT_EQ(m_dialogs.Calls()[0].buttons, DialogButtons::YesNo);
    ASSERT_EQ(Project.UserCount, 2u);
    EXPECT_EQ(Login(0), QStringLiteral("jan"));
    EXPECT_EQ(Login(1), QStringLiteral("ewa"));
    // The slot freed at the end is cleared, so no second copy of the moved user's login and
    // password remains behind the count.
    EXPECT_EQ(Project.Users[2].Login[0], u'\0');
    EXPECT_EQ(Project.Users[2].Password[0], u'\0');
    EXPECT_EQ(CurrentUser, 1);
    EXPECT_TRUE(m_loginButtonDown);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("jan"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("ewa"));
    EXPECT_TRUE(Cell(3, 1).isEmpty());
    EXPECT_EQ(m_savePermitted, std::vector<bool>{true});

    // No keeps everything.
    m_dialogs.Answer(DialogResult::No);
    Command(&UsersGrid::Usu1Click, 1);
    EXPECT_EQ(Project.UserCount, 2u);
    EXPECT_EQ(m_saves, 1);
}

TEST_F(Users, DeletingTheLoggedInOrTheOnlyUserLogsNobodyIn)
{
    // The first user left in case one can still manage users, so the deletion is allowed. In case
    // two the only manager may go because no other user remains who would be locked out.
    const struct {
        const char *what;
        uint32_t users;
        int32_t loggedIn;
        int row;
        bool savePermitted; // without users every guarded operation runs, the save included
    } cases[] = {
        {"the logged-in user, another remains", 2, 1, 2, false},
        {"the only user", 1, 0, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the users and the recorded saves of the previous case
        // are removed first.
        NewProject();
        m_savePermitted.clear();
        for (uint32_t i = 0; i < c.users; ++i)
            AddUser(QStringLiteral("u") + QString::number(i), AllVisible);
        CurrentUser = c.loggedIn;
        m_loginButtonDown = true;
        m_dialogs.Answer(DialogResult::Yes);
        Command(&UsersGrid::Usu1Click, c.row);
        EXPECT_EQ(Project.UserCount, c.users - 1);
        EXPECT_EQ(CurrentUser, -1);
        EXPECT_FALSE(m_loginButtonDown);
        // Nobody is logged in after either deletion. With u0 remaining the save is refused; with
        // no users left the check lets it pass.
        EXPECT_EQ(m_savePermitted, std::vector<bool>{c.savePermitted});
        EXPECT_TRUE(Cell(static_cast<int>(c.users), 1).isEmpty());
    }
}

TEST_F(Users, TheLastUserManagerKeepsThePermission)
{
    const QString refusal = QStringLiteral("Nie można usunąć ostatniego użytkownika z uprawnieniem „Edycja użytkowników”.");
    const auto dropManagement = [](TFUser &dialog) {
        dialog.permision[PermUsers]->setChecked(false);
        dialog.SaveOptions->click();
    };
    AddUser(QStringLiteral("anna"), AllVisible);
    AddUser(QStringLiteral("jan"), AllVisible & ~ManageUsers);
    CurrentUser = 0;

    // Deleting the only manager while another user remains is refused before the question.
    Command(&UsersGrid::Usu1Click, 1);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, refusal);
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
    EXPECT_EQ(Project.UserCount, 2u);

    // Taking the permission away by an edit is refused; the dialog stays open with nothing stored.
    m_dialogs.Clear();
    // Visibility is checked inside the function because Command cancels an open dialog right after
    // it returns.
    Command(&UsersGrid::Edytuj1Click, 1, [](TFUser &dialog) {
        dialog.name->setText(QStringLiteral("Inna"));
        dialog.permision[PermUsers]->setChecked(false);
        dialog.SaveOptions->click();
        EXPECT_TRUE(dialog.isVisible());
    });
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Edytuj użytkownika..."));
    EXPECT_EQ(Project.Users[0].Permissions, AllVisible);
    EXPECT_EQ(WideBufferToString(Project.Users[0].FirstName), QStringLiteral("Imię-anna"));
    EXPECT_EQ(m_saves, 0);

    // With a second manager either may go.
    m_dialogs.Clear();
    // Grants the permission directly in the record, so no save or message is involved.
    Project.Users[1].Permissions |= ManageUsers;
    Command(&UsersGrid::Edytuj1Click, 1, dropManagement);
    EXPECT_EQ(Project.Users[0].Permissions, AllVisible & ~ManageUsers);
    EXPECT_TRUE(m_dialogs.Calls().empty());
    // Now jan is the last manager: anna (no manager) may be deleted, jan may not.
    CurrentUser = 1;
    m_dialogs.Answer(DialogResult::Yes);
    Command(&UsersGrid::Usu1Click, 1);
    EXPECT_EQ(Project.UserCount, 1u);
    EXPECT_EQ(Login(0), QStringLiteral("jan"));
    // The only user left may not drop it by an edit either.
    m_dialogs.Clear();
    // Stricter than deletion: the last single user may be deleted, which leaves an open project,
    // but without the permission that user would be locked out of user management.
    Command(&UsersGrid::Edytuj1Click, 1, dropManagement);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_TRUE(Project.Users[0].Permissions & ManageUsers);
}

TEST_F(Users, TheRecordHelpersOfTheUsers)
{
    AddUser(QStringLiteral("a"), 0);
    AddUser(QStringLiteral("b"), ManageUsers);
    AddUser(QStringLiteral("a"), ManageUsers | 1);
    // An old file may hold a login twice: each copy is taken by the other.
    EXPECT_TRUE(LoginTakenByOther(QStringLiteral("a"), 0));
    EXPECT_TRUE(LoginTakenByOther(QStringLiteral("a"), 2));
    EXPECT_FALSE(LoginTakenByOther(QStringLiteral("b"), 1));
    EXPECT_TRUE(LoginTakenByOther(QStringLiteral("b"), 0));
    // Three reasons for false: record 0 is no manager, record 1 is one but record 2 is too, and
    // record 7 does not exist.
    EXPECT_FALSE(IsLastUserManager(0));
    EXPECT_FALSE(IsLastUserManager(1));
    EXPECT_FALSE(IsLastUserManager(7));

    CurrentUser = 2;
    // False because the removed user was not the logged-in one. The login at index 2 moves to 1,
    // and that record is now the only manager.
    EXPECT_FALSE(RemoveUser(1));
    EXPECT_EQ(CurrentUser, 1);
    EXPECT_TRUE(IsLastUserManager(1));
    // An index past the end changes nothing and also gives false.
    EXPECT_FALSE(RemoveUser(5));
    EXPECT_EQ(Project.UserCount, 2u);
    EXPECT_FALSE(RemoveUser(0));
    EXPECT_EQ(CurrentUser, 0);
    // True where the logged-in user is the one removed, and CurrentUser becomes -1. This user is
    // also the last manager: RemoveUser does not refuse that, so a caller has to ask
    // IsLastUserManager first.
    EXPECT_TRUE(RemoveUser(0));
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_EQ(Project.UserCount, 0u);
}

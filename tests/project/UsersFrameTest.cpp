/*
 * Drives the user accounts through the real main window: a fixture writes a project, starts the
 * program and wires a separate users grid to the frame, then the tests add and delete users by
 * filling in the user form. Each change is checked in the global project record and login index,
 * in the login button and status panel, and in the project file read back from disk. Start must
 * come before the add helper, which needs both the grid and the form. The last test checks the
 * options dialog's own grid instead.
 */
#include "FrameFixture.h"

#include "config/Options.h"
#include "config/User.h"
#include "config/UsersPage.h"
#include "project/Main.h"
#include "project/MainForms.h"
#include "record/Permission.h"
#include "record/Users.h"
#include "views/StatusBar.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

const QString Folder = QStringLiteral("Hala");

// The program with its only project open, and a users grid wired to the frame as the options
// dialog's is.
class UsersInTheFrame : public FrameTest {
protected:
    // The login index is a global, so it is put back to "nobody" here, even when a failed ASSERT
    // leaves the test early.
    ~UsersInTheFrame() override { CurrentUser = -1; }

    // An ASSERT that fails in here returns from Start only; the calling test goes on.
    void Start()
    {
        WriteProject(Folder, Folder);
        ASSERT_TRUE(StartProgram());
        ASSERT_FALSE(StartDialogShown());
        m_grid = std::make_unique<UsersGrid>();
        ConnectUsersGrid(*m_grid);
        m_grid->FillUsersGrid();
    }

    void AddThroughTheGrid(const QString &login, const QString &password, uint32_t permissions)
    {
        // Grid rows count users from 1: the delete tests use row 1 for user 0, so row 0 picks no
        // existing user.
        m_grid->UserTableRow = 0;
        // Queued before the form opens, so that it runs once events are processed. It captures by
        // reference and must therefore run before this helper returns.
        QTimer::singleShot(0, [&] {
            FUser->login->setText(login);
            FUser->name->setText(QStringLiteral("Anna"));
            FUser->surename->setText(QStringLiteral("Nowak"));
            FUser->password->setText(password);
            FUser->password_rep->setText(password);
            // Bit n sets box n: 0x3FF checks boxes 0 to 9 and leaves 10 and 11 clear.
            for (int n = 0; n < 12; ++n)
                FUser->permision[n]->setChecked((permissions >> n) & 1u);
            FUser->SaveOptions->click();
            if (FUser->isVisible())
                FUser->BitBtn1->click();
        });
        m_grid->Dodaj1Click();
        QCoreApplication::processEvents();
    }

    QString UserPanel() const { return FMain->Controls().StatusBar->PanelText(4); }

    std::unique_ptr<UsersGrid> m_grid;
};

} // namespace

TEST_F(UsersInTheFrame, TheFirstUserIsLoggedInAndSavedAsADigest)
{
    Start();
    AddThroughTheGrid(QStringLiteral("anna"), QStringLiteral("moje hasło"), 0x3FF);

    EXPECT_EQ(CurrentUser, 0);
    EXPECT_TRUE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(UserPanel(), QStringLiteral("Zalogowany: Anna Nowak"));
    const auto saved = ReadSavedProject(Folder);
    ASSERT_EQ(saved->UserCount, 1u);
    EXPECT_TRUE(IsDigestPassword(saved->Users[0]));
    EXPECT_TRUE(CheckUserPassword(saved->Users[0], QStringLiteral("moje hasło")));
    EXPECT_FALSE(ReadWholeFile(ProjectFilePath(Folder)).contains(QStringLiteral("moje").toUtf8()));
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(UsersInTheFrame, DeletingTheLoggedInUserReleasesTheButtonAndTheFileWaits)
{
    Start();
    AddThroughTheGrid(QStringLiteral("anna"), QStringLiteral("a"), 0x3FF);
    AddThroughTheGrid(QStringLiteral("jan"), QStringLiteral("j"), 0x3FF);
    ASSERT_EQ(ReadSavedProject(Folder)->UserCount, 2u);
    // Adding a second user does not move the login away from the first.
    ASSERT_EQ(CurrentUser, 0);

    // The answer has to be in place before the click that asks the question.
    m_dialogs.Answer(DialogResult::Yes);
    m_grid->UserTableRow = 1;
    m_grid->Usu1Click();

    EXPECT_EQ(Project.UserCount, 1u);
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));
    // Nobody is logged in while a user remains: the save is refused and the file keeps both.
    ASSERT_FALSE(m_dialogs.Calls().empty());
    EXPECT_EQ(m_dialogs.Calls().back().caption, QStringLiteral("Brak uprawnień"));
    EXPECT_EQ(ReadSavedProject(Folder)->UserCount, 2u);
}

TEST_F(UsersInTheFrame, DeletingTheOnlyUserSavesAProjectWithoutUsers)
{
    Start();
    AddThroughTheGrid(QStringLiteral("anna"), QStringLiteral("a"), 0x3FF);
    m_dialogs.Answer(DialogResult::Yes);
    m_grid->UserTableRow = 1;
    m_grid->Usu1Click();

    EXPECT_EQ(CurrentUser, -1);
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));
    const auto saved = ReadSavedProject(Folder);
    EXPECT_EQ(saved->UserCount, 0u);
    // The freed slot is wiped too, not just left beyond the count.
    EXPECT_EQ(saved->Users[0].Password[0], u'\0');
}

TEST_F(UsersInTheFrame, TheOptionsDialogsGridIsWiredAtStart)
{
    WriteProject(Folder, Folder);
    ASSERT_TRUE(StartProgram());
    auto *grid = FOptions->findChild<UsersGrid *>(QStringLiteral("UserTable"));
    ASSERT_NE(grid, nullptr) << "the options dialog holds no users grid named UserTable";
    EXPECT_EQ(grid->UserDialog, FUser);
    // These two only show that the callbacks are set; neither is called here.
    EXPECT_TRUE(grid->SaveProject);
    EXPECT_TRUE(grid->SetLoginButton);
    EXPECT_EQ(FUser->LoginDialog, FLogin);
}

#include "FrameFixture.h"
#include "KeyDerivations.h"

#include "config/Login.h"
#include "project/Open.h"
#include "project/Main.h"
#include "record/Permission.h"
#include "record/Users.h"
#include "views/StatusBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

const QString Folder = QStringLiteral("Hala");

QString ProjectFile()
{
    return QStringLiteral("Projects/") + Folder + QStringLiteral("/main.proj");
}

std::unique_ptr<ProjectRecord> SavedRecord()
{
    return ReadSavedProject(Folder);
}

// The only project, so the program opens it at start: one user "anna" whose password is stored as
// plain text, as files written before digests hold it.
void WriteProjectWithPlainUser(uint32_t permissions)
{
    WriteProject(Folder, Folder, [permissions](ProjectRecord &record) {
        record.UserCount = 1;
        UserRecord &user = record.Users[0];
        CopyStringToWideBuffer(user.Login, QStringLiteral("anna"));
        CopyStringToWideBuffer(user.Password, QStringLiteral("stare hasło"));
        CopyStringToWideBuffer(user.FirstName, QStringLiteral("Anna"));
        CopyStringToWideBuffer(user.LastName, QStringLiteral("Nowak"));
        user.Permissions = permissions;
    });
}

class LoginButton : public FrameTest {
protected:
    ~LoginButton() override { CurrentUser = -1; }

    // Presses the main window's login button; the login dialog it opens gets the texts and its
    // "Zaloguj", and is closed with its window button when that did not log anybody in.
    void PressAndLogIn(const QString &login, const QString &password)
    {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = FLogin->isVisible();
            FLogin->login->setText(login);
            FLogin->password->setText(password);
            FLogin->LoginButton->click();
            if (FLogin->isVisible())
                FLogin->close();
        });
        FMain->Controls().LoginButton->click();
        EXPECT_TRUE(shown);
    }

    QString UserPanel() const { return FMain->Controls().StatusBar->PanelText(4); }
};

} // namespace

TEST_F(LoginButton, WithoutUsersTheButtonStaysUpAndNoDialogOpens)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(Project.UserCount, 0u);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = FLogin->isVisible();
        FLogin->close();
    });

    FMain->Controls().LoginButton->click();
    QCoreApplication::processEvents();

    EXPECT_FALSE(shown);
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));
}

TEST_F(LoginButton, OldFilesPlainPasswordLogsInAndIsSavedAsADigest)
{
    WriteProjectWithPlainUser(0x3FF);
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown()); // the only project, opened by itself
    ASSERT_EQ(Project.UserCount, 1u);
    // Read into the live record, the password becomes a digest in the background; the file is as
    // it was.
    ASSERT_TRUE(WaitFor([] { return FOpen->PasswordConversion.Pending() == 0; }, 60000));
    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[0]));
    EXPECT_FALSE(IsDigestPassword(SavedRecord()->Users[0]));
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));

    PressAndLogIn(QStringLiteral("anna"), QStringLiteral("stare hasło"));

    EXPECT_EQ(CurrentUser, 0);
    EXPECT_TRUE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(UserPanel(), QStringLiteral("Zalogowany: Anna Nowak"));

    FMain->SaveProjectButtonClick();
    const auto saved = SavedRecord();
    EXPECT_TRUE(IsDigestPassword(saved->Users[0]));
    EXPECT_TRUE(CheckUserPassword(saved->Users[0], QStringLiteral("stare hasło")));
    EXPECT_FALSE(ReadWholeFile(ProjectFile()).contains(QStringLiteral("stare").toUtf8()));
    EXPECT_FALSE(QByteArray(reinterpret_cast<const char *>(saved->Users[0].Password), sizeof saved->Users[0].Password)
                     .contains(QByteArray("s\0t\0a\0r\0e", 9)));
}

TEST_F(LoginButton, DigestOfAFileOfTheEarlierWorkFactorLogsInAndIsSavedInTheCurrentForm)
{
    // "Stare hasło 25k" as the program stored it before the work factor was raised (25,000
    // iterations under marker U+0001), made by that program.
    const char16_t earlier[] = u"\u000189uk6AQ6orM7oR6AdK0";
    WriteProject(Folder, Folder, [&earlier](ProjectRecord &record) {
        record.UserCount = 1;
        UserRecord &user = record.Users[0];
        CopyStringToWideBuffer(user.Login, QStringLiteral("anna"));
        std::memcpy(user.Password, earlier, sizeof user.Password);
        CopyStringToWideBuffer(user.FirstName, QStringLiteral("Anna"));
        CopyStringToWideBuffer(user.LastName, QStringLiteral("Nowak"));
        user.Permissions = 0x3FF;
    });
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown());

    PressAndLogIn(QStringLiteral("anna"), QStringLiteral("Stare hasło 25K"));
    EXPECT_EQ(CurrentUser, -1);
    PressAndLogIn(QStringLiteral("anna"), QStringLiteral("Stare hasło 25k"));
    EXPECT_EQ(CurrentUser, 0);

    FMain->SaveProjectButtonClick();
    const auto saved = SavedRecord();
    EXPECT_TRUE(IsCurrentDigestPassword(saved->Users[0]));
    EXPECT_TRUE(CheckUserPassword(saved->Users[0], QStringLiteral("Stare hasło 25k")));
}

TEST_F(LoginButton, WrongPasswordThenClosingLeavesTheButtonUp)
{
    WriteProjectWithPlainUser(0x3FF);
    ASSERT_TRUE(StartProgram());

    PressAndLogIn(QStringLiteral("anna"), QStringLiteral("stare hasło "));

    EXPECT_EQ(CurrentUser, -1);
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));
}

TEST_F(LoginButton, LogoutAsksAndNoKeepsTheUser)
{
    WriteProjectWithPlainUser(0x3FF);
    ASSERT_TRUE(StartProgram());
    PressAndLogIn(QStringLiteral("anna"), QStringLiteral("stare hasło"));
    ASSERT_EQ(CurrentUser, 0);
    m_dialogs.Clear();

    m_dialogs.Answer(DialogResult::No);
    FMain->Controls().LoginButton->click();
    EXPECT_TRUE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(CurrentUser, 0);
    EXPECT_EQ(UserPanel(), QStringLiteral("Zalogowany: Anna Nowak"));

    m_dialogs.Answer(DialogResult::Yes);
    FMain->Controls().LoginButton->click();
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_EQ(UserPanel(), QStringLiteral("Wylogowany"));

    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, QStringLiteral("Czy na pewno wylogować użytkownika?"));
}

TEST_F(LoginButton, WithUsersAndNobodyLoggedInGuardedCommandsAreRefused)
{
    WriteProjectWithPlainUser(0x3FF);
    ASSERT_TRUE(StartProgram());
    m_dialogs.Clear();
    const QByteArray before = ReadWholeFile(ProjectFile());

    FMain->SaveProjectButtonClick();
    EXPECT_FALSE(FMain->close());

    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    for (const DialogCall &call : m_dialogs.Calls())
        EXPECT_EQ(call.caption, QStringLiteral("Brak uprawnień"));
    EXPECT_EQ(ReadWholeFile(ProjectFile()), before);
}

TEST_F(LoginButton, SaveAtCloseNeedsThePermissionToSave)
{
    const struct {
        const char *what;
        uint32_t permissions;
        bool saved;
    } cases[] = {{"CloseOnly", 1u << PermClose, false}, {"CloseAndSave", (1u << PermClose) | (1u << PermProject), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteProjectWithPlainUser(c.permissions);
        ASSERT_TRUE(StartProgram());
        PressAndLogIn(QStringLiteral("anna"), QStringLiteral("stare hasło"));
        ASSERT_EQ(CurrentUser, 0);
        const QByteArray before = ReadWholeFile(ProjectFile());
        m_dialogs.Clear();

        m_dialogs.Answer(DialogResult::Yes); // "Czy na pewno zakończyć działanie programu?"
        EXPECT_TRUE(FMain->close());

        const bool refused = !m_dialogs.Calls().empty() && m_dialogs.Calls().back().caption == QStringLiteral("Brak uprawnień");
        EXPECT_EQ(refused, !c.saved);
        EXPECT_EQ(ReadWholeFile(ProjectFile()) != before, c.saved);
        EXPECT_EQ(IsDigestPassword(SavedRecord()->Users[0]), c.saved);
        StopProgram();
        CurrentUser = -1;
    }
}

namespace {

// Opening a project whose users hold plain passwords turns them into digests off the main thread.
// (The conversion's threads are checked under the thread checker by its own tests; a sanitizer
// build derives a digest several times slower than the program does, so these take a while.)
class PlainPasswords : public LoginButton {};

} // namespace

// Under the address sanitizer every allocation that the key derivation makes costs so much that one
// derive takes 1-3 s of processor time: there the test converts a smaller file. The stall of a whole
// file of users in an ordinary build is measured by bench/password_bench.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t PlainUsers = 16;
#else
constexpr uint32_t PlainUsers = MaxUsers;
#endif

TEST_F(PlainPasswords, OpeningAFileOfThemNeverHoldsTheWindowAndTheyLogInAndAreSavedAsDigests)
{
    WriteProject(QStringLiteral("Inny"), QStringLiteral("Inny"));
    WriteProject(Folder, Folder, [](ProjectRecord &record) {
        record.UserCount = PlainUsers;
        for (uint32_t i = 0; i < PlainUsers; ++i) {
            UserRecord &user = record.Users[i];
            CopyStringToWideBuffer(user.Login, QStringLiteral("u%1").arg(i));
            CopyStringToWideBuffer(user.Password, QStringLiteral("hasło %1").arg(i));
            CopyStringToWideBuffer(user.FirstName, QStringLiteral("Anna"));
            CopyStringToWideBuffer(user.LastName, QStringLiteral("Nowak"));
            user.Permissions = 0x3FF;
        }
    });
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartDialogShown()); // two projects: nothing is opened at start

    // The longest gap between two beats of a 10 ms heartbeat is the longest the window was held:
    // a small share of the conversion's time, however loaded the machine, as no derive runs on
    // the window's thread.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, Clock::now() - last);
        last = Clock::now();
    });
    heartbeat.start();
    QCoreApplication::processEvents();
    ResetDerivesOnThisThread();
    const Clock::time_point opened = Clock::now();
    last = opened;
    FOpen->SelectedProjectFile = ProjectFile();
    FOpen->OpenButtonClick();
    ASSERT_EQ(Project.UserCount, PlainUsers);
    ASSERT_GT(FOpen->PasswordConversion.Pending(), 0u);
    ASSERT_TRUE(WaitFor([] { return FOpen->PasswordConversion.Pending() == 0; }, 250000));
    QCoreApplication::processEvents();
    longest = std::max(longest, Clock::now() - last);
    const Clock::duration converting = Clock::now() - opened;
    heartbeat.stop();
    EXPECT_EQ(DerivesOnThisThread().calls, 0);
    EXPECT_LT(longest, converting / 4) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                                       << " ms of "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(converting).count()
                                       << " ms";

    for (uint32_t i = 0; i < PlainUsers; ++i)
        ASSERT_TRUE(IsCurrentDigestPassword(Project.Users[i])) << i;
    // The password the file held in plain text logs in, and the save is allowed.
    const uint32_t newest = PlainUsers - 1;
    PressAndLogIn(QStringLiteral("u%1").arg(newest), QStringLiteral("hasło %1").arg(newest));
    ASSERT_EQ(CurrentUser, int(newest));
    FMain->SaveProjectButtonClick();
    const auto saved = SavedRecord();
    for (uint32_t i = 0; i < PlainUsers; ++i)
        ASSERT_TRUE(IsCurrentDigestPassword(saved->Users[i])) << i;
    EXPECT_TRUE(CheckUserPassword(saved->Users[newest], QStringLiteral("hasło %1").arg(newest)));
    const QString plain = QStringLiteral("hasło");
    EXPECT_FALSE(ReadWholeFile(ProjectFile()).contains(
        QByteArray(reinterpret_cast<const char *>(plain.utf16()), plain.size() * 2)));

}

TEST_F(PlainPasswords, APlainPasswordLogsInBeforeItsDigestIsIn)
{
    WriteProject(Folder, Folder, [](ProjectRecord &record) {
        record.UserCount = 8;
        for (uint32_t i = 0; i < record.UserCount; ++i) {
            UserRecord &user = record.Users[i];
            CopyStringToWideBuffer(user.Login, QStringLiteral("u%1").arg(i));
            CopyStringToWideBuffer(user.Password, QStringLiteral("hasło %1").arg(i));
            user.Permissions = 0x3FF;
        }
    });
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown());
    // Nothing has been put in yet: the digests wait for the event loop.
    ASSERT_FALSE(IsDigestPassword(Project.Users[7]));
    FLogin->login->setText(QStringLiteral("u7"));
    FLogin->password->setText(QStringLiteral("hasło 7"));
    FLogin->LoginButtonClick();
    EXPECT_EQ(CurrentUser, 7);
    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[7]));
    ASSERT_TRUE(WaitFor([] { return FOpen->PasswordConversion.Pending() == 0; }, 60000));
    EXPECT_TRUE(CheckUserPassword(Project.Users[7], QStringLiteral("hasło 7")));
    EXPECT_TRUE(CheckUserPassword(Project.Users[3], QStringLiteral("hasło 3")));
}

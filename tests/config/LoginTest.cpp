/*
 * Drives the login dialog through its edits and button, then checks the outcome in the global
 * CurrentUser, the message label, the colours of the edits and the stored user records. The
 * fixture fills a new project with two users: "anna" at index 0, stored through StoreUserPassword,
 * and "stary" at index 1, stored as plain text, so a login ends with CurrentUser at 0 or 1 and -1
 * means nobody. Most tests call Open and then Attempt, which types both texts and clicks the
 * button. Project and CurrentUser are globals that outlive a test, so the fixture resets them both
 * before and after.
 */
#include "config/Login.h"

#include "config/EditHelpers.h"
#include "config/Options.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/ProgramFonts.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "record/Users.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <cstring>

using namespace zorva;

namespace {

// Appends a user at the index given by UserCount, so the order of calls decides the value
// CurrentUser takes after a login. The last name is built from the login: "anna" becomes
// "Nowak-anna", which the event text test expects.
void AddUser(const QString &login, const QString &password, bool plain = false)
{
    UserRecord &user = Project.Users[Project.UserCount++];
    std::memset(&user, 0, sizeof(user));
    CopyStringToWideBuffer(user.Login, login);
    CopyStringToWideBuffer(user.FirstName, QStringLiteral("Anna"));
    CopyStringToWideBuffer(user.LastName, QStringLiteral("Nowak-") + login);
    // With plain set, the text goes into the password field as it is, bypassing StoreUserPassword,
    // to build a record like one from an old file.
    if (plain)
        CopyStringToWideBuffer(user.Password, password);
    else
        StoreUserPassword(user, password);
}

QColor Background(const QLineEdit *edit)
{
    return edit->palette().color(QPalette::Base);
}

// Taken from a fresh edit instead of a fixed colour, so the comparison holds under whatever
// palette the application runs with.
QColor WindowColour()
{
    return QLineEdit().palette().color(QPalette::Base);
}

// The ink of a text drawn in the font: the darkness summed over its pixels.
int64_t Ink(const QFont &font, const QString &text)
{
    // The 8 extra pixels in both directions leave a margin of 4 around the text, which is drawn at
    // x = 4 with its baseline at 4 plus the ascent, so strokes at the border are not cut off.
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 8, QFontMetrics(font).height() + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + QFontMetrics(font).ascent(), text);
    painter.end();
    int64_t ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        // A white pixel adds 0 and a black one 255; an antialiased pixel of grey 200 adds 55, so
        // thicker strokes raise the sum even where they are not fully black.
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    }
    return ink;
}

// Holds the dialog as a child of a shown main window, which owns it and deletes it in its own
// destructor. ScriptedDialogs stands by to record message boxes and supply their answers.
class LoginDialog : public ::testing::Test {
protected:
    LoginDialog()
    {
        // The project has to be renewed before the users are added, because AddUser continues from
        // the current UserCount and the tests rely on the indexes 0 and 1.
        NewProject();
        CurrentUser = -1;
        AddUser(QStringLiteral("anna"), QStringLiteral("Hasło 1"));
        AddUser(QStringLiteral("stary"), QStringLiteral("zwykłe"), true);
        m_main.resize(800, 600);
        m_main.show();
        m_login = new TFLogin(&m_main);
    }
    ~LoginDialog() override
    {
        CurrentUser = -1;
        NewProject();
    }

    // Opens the dialog as the main window's button does, without blocking.
    void Open()
    {
        m_login->PrepareForLogin();
        m_login->show();
        QApplication::processEvents();
    }

    // Goes through the button's click rather than calling the handler, so the connection between
    // the two is tested too. The closing event pass handles what the click has posted before the
    // caller checks anything.
    void Attempt(const QString &login, const QString &password)
    {
        m_login->login->setText(login);
        m_login->password->setText(password);
        m_login->LoginButton->click();
        QApplication::processEvents();
    }

    QWidget m_main;
    TFLogin *m_login;
    ScriptedDialogs m_dialogs;
};

} // namespace

TEST_F(LoginDialog, HasTheControlsOfTheForm)
{
    Open();
    EXPECT_EQ(m_login->windowTitle(), QStringLiteral("Logowanie"));
    EXPECT_EQ(m_login->size(), QSize(300, 124));
    EXPECT_TRUE(m_login->windowFlags() & Qt::Tool);
    EXPECT_EQ(m_login->Label1->text(), QStringLiteral("Login"));
    EXPECT_EQ(m_login->Label2->text(), QStringLiteral("Hasło"));
    EXPECT_EQ(m_login->LoginButton->text(), QStringLiteral("Zaloguj"));
    EXPECT_TRUE(m_login->login->font().bold());
    EXPECT_EQ(m_login->password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(m_login->message->font().bold());
    EXPECT_EQ(m_login->message->palette().color(QPalette::WindowText), QColor(157, 0, 0));
    // The lookups go by object name, so they fail if a control's object name stops matching its
    // member name.
    EXPECT_EQ(m_login->findChild<QLineEdit *>(QStringLiteral("login")), m_login->login);
    EXPECT_EQ(m_login->findChild<QLineEdit *>(QStringLiteral("password")), m_login->password);
    EXPECT_EQ(m_login->findChild<QLabel *>(QStringLiteral("message")), m_login->message);
    EXPECT_EQ(m_login->findChild<QPushButton *>(QStringLiteral("LoginButton")), m_login->LoginButton);
    EXPECT_EQ(m_login->focusWidget(), m_login->login);
}

TEST_F(LoginDialog, RightLoginAndPasswordLogTheUserInAndClose)
{
    int nobody = 0;
    // Connected before the dialog opens, so an emission at any point of the attempt is counted; a
    // successful login must leave the counter at 0.
    QObject::connect(m_login, &TFLogin::ClosedWithNobodyLoggedIn, [&] { ++nobody; });
    Open();
    Attempt(QStringLiteral("anna"), QStringLiteral("Hasło 1"));

    EXPECT_EQ(CurrentUser, 0);
    EXPECT_FALSE(m_login->isVisible());
    EXPECT_EQ(m_login->result(), QDialog::Accepted);
    EXPECT_EQ(nobody, 0);
    EXPECT_TRUE(m_login->password->text().isEmpty());
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(LoginDialog, UnknownLoginOrWrongPasswordMarksTheEditAndStaysOpen)
{
    // loginMarked chooses which of the two edits must carry the error colour, while the other
    // keeps the normal one. For "anna" with "Hasło 1 " the login matches user 0 and the trailing
    // blank makes the password fail, so the password edit is the marked one.
    const struct {
        const char *login;
        const char *password;
        const char *message;
        bool loginMarked;
    } cases[] = {
        {"nikt", "Hasło 1", "Nieprawidłowa nazwa użytkownika", true},
        {"Anna", "Hasło 1", "Nieprawidłowa nazwa użytkownika", true},  // letter case counts
        {" anna", "Hasło 1", "Nieprawidłowa nazwa użytkownika", true}, // nothing is trimmed
        {"anna", "Hasło 1 ", "Nieprawidłowe hasło", false},
        {"anna", "hasło 1", "Nieprawidłowe hasło", false},
        {"anna", "", "Nieprawidłowe hasło", false},
        {"stary", "zwykłe ", "Nieprawidłowe hasło", false},
    };
    for (const auto &c : cases) {
        Open();
        Attempt(QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        SCOPED_TRACE(c.login + std::string("/") + c.password);

        EXPECT_EQ(CurrentUser, -1);
        EXPECT_TRUE(m_login->isVisible());
        EXPECT_EQ(m_login->message->text(), QString::fromUtf8(c.message));
        QLineEdit *marked = c.loginMarked ? m_login->login : m_login->password;
        QLineEdit *other = c.loginMarked ? m_login->password : m_login->login;
        EXPECT_EQ(Background(marked), BgrColor(ErrorMarkColor));
        EXPECT_EQ(Background(other), WindowColour());
        EXPECT_EQ(m_login->password->text(), QString::fromUtf8(c.password)); // a failed try keeps the text
        // The next round calls Open again, which must clear the mark left here; otherwise the
        // check of the other edit's colour would fail when the marked edit changes.
        m_login->hide();
    }
}

TEST_F(LoginDialog, TouchingTheMarkedEditClearsMarkAndMessage)
{
    Open();
    Attempt(QStringLiteral("anna"), QStringLiteral("złe"));
    // Stops the test if the mark was not set, since the checks after the change would then pass
    // without proving anything.
    ASSERT_EQ(Background(m_login->password), BgrColor(ErrorMarkColor));

    m_login->password->setText(QStringLiteral("złe2"));
    EXPECT_EQ(Background(m_login->password), WindowColour());
    EXPECT_TRUE(m_login->message->text().isEmpty());

    Attempt(QStringLiteral("nikt"), QStringLiteral("x"));
    ASSERT_EQ(Background(m_login->login), BgrColor(ErrorMarkColor));
    // The press is sent straight to the edit and handled before sendEvent returns. The text stays
    // the same, so this shows that a click alone clears the mark and the message.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), m_login->login->mapToGlobal(QPointF(3, 3)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_login->login, &press);
    EXPECT_EQ(Background(m_login->login), WindowColour());
    EXPECT_TRUE(m_login->message->text().isEmpty());
}

TEST_F(LoginDialog, ClosingAfterAFailedAttemptLeavesNobodyLoggedIn)
{
    // The count must be exactly 1 after the close: the failed attempt itself does not emit the
    // signal, and closing does so once.
    int nobody = 0;
    QObject::connect(m_login, &TFLogin::ClosedWithNobodyLoggedIn, [&] { ++nobody; });
    Open();
    Attempt(QStringLiteral("anna"), QStringLiteral("złe"));
    ASSERT_TRUE(m_login->isVisible());

    m_login->close(); // the window's close button
    QApplication::processEvents();

    EXPECT_FALSE(m_login->isVisible());
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_EQ(nobody, 1);
}

TEST_F(LoginDialog, OpeningAgainStartsEmptyAndUnmarked)
{
    Open();
    Attempt(QStringLiteral("nikt"), QStringLiteral("x"));
    m_login->close();

    Open();
    EXPECT_TRUE(m_login->login->text().isEmpty());
    EXPECT_TRUE(m_login->password->text().isEmpty());
    EXPECT_TRUE(m_login->message->text().isEmpty());
    EXPECT_EQ(Background(m_login->login), WindowColour());
}

// A match against plain text logs in user 1 and converts the record on the way, so the same text
// has to be accepted again afterwards, this time against the digest.
TEST_F(LoginDialog, PlainPasswordOfAnOldFileLogsInWithExactlyThatText)
{
    Open();
    Attempt(QStringLiteral("stary"), QStringLiteral("zwykłe"));
    EXPECT_EQ(CurrentUser, 1);
    // The login stored its digest in place of the plain text.
    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[1]));
    EXPECT_TRUE(CheckUserPassword(Project.Users[1], QStringLiteral("zwykłe")));
}

TEST_F(LoginDialog, ConvertedPlainPasswordStillLogsIn)
{
    // Converts the record before the login, reading the plain text from the very field that then
    // receives the stored form.
    StoreUserPassword(Project.Users[1], WideBufferToString(Project.Users[1].Password));
    Open();
    Attempt(QStringLiteral("stary"), QStringLiteral("zwykłe"));
    EXPECT_EQ(CurrentUser, 1);
}

TEST_F(LoginDialog, RunsWhileHiddenWithTheEditsFilledByTheProgram)
{
    // Neither PrepareForLogin nor show has run here: the handler must work from the edits' texts
    // alone and must not bring the dialog up.
    ASSERT_FALSE(m_login->isVisible());
    m_login->login->setText(QStringLiteral("anna"));
    m_login->password->setText(QStringLiteral("Hasło 1"));
    m_login->LoginButtonClick();
    EXPECT_EQ(CurrentUser, 0);
    EXPECT_FALSE(m_login->isVisible());
}

TEST_F(LoginDialog, SharedLoginChecksThePasswordOfTheLowerIndex)
{
    // This third user has index 2 and shares the login of index 0. The search stops at index 0,
    // whose password is "Hasło 1", so "inne" is reported as a wrong password although it belongs
    // to index 2.
    AddUser(QStringLiteral("anna"), QStringLiteral("inne"));
    Open();
    Attempt(QStringLiteral("anna"), QStringLiteral("inne"));
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_EQ(m_login->message->text(), QStringLiteral("Nieprawidłowe hasło"));
}

TEST_F(LoginDialog, LoginEventNamesTheUser)
{
    EXPECT_EQ(LoginEventText(Project.Users[0]), QStringLiteral("Użytkownik został zalogowany: Anna Nowak-anna [anna]"));
}

TEST_F(LoginDialog, LogoutAsksAndOnlyYesLogsOut)
{
    CurrentUser = 0;
    // The answer is set before the call, because the question is asked and answered inside
    // LogOutWithConfirmation.
    m_dialogs.Answer(DialogResult::No);
    EXPECT_FALSE(LogOutWithConfirmation(NowDateTimeValue()));
    EXPECT_EQ(CurrentUser, 0);

    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(LogOutWithConfirmation(NowDateTimeValue()));
    EXPECT_EQ(CurrentUser, -1);

    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    for (const DialogCall &call : m_dialogs.Calls()) {
        EXPECT_EQ(call.text, QStringLiteral("Czy na pewno wylogować użytkownika?"));
        EXPECT_EQ(call.caption, QStringLiteral("Logowanie"));
        EXPECT_EQ(call.buttons, DialogButtons::YesNo);
        EXPECT_EQ(call.icon, DialogIcon::Question);
        EXPECT_EQ(call.owner, nullptr);
    }
}

TEST_F(LoginDialog, BoldTextsAreDrawnBoldInTheProgramsFont)
{
    LoadProgramFonts();
    const QFont before = QApplication::font();
    QFont program(SansFamily());
    program.setPointSize(9);
    QApplication::setFont(program);
    // Both dialogs are created after the application font is set, so their bold fonts derive from
    // it; the fixture's own dialog was built earlier with the previous font.
    TFLogin login(&m_main);
    TFOptions options(&m_main);
    const QFont regular = QApplication::font();
    const struct {
        const char *what;
        QFont font;
        QString text;
    } texts[] = {
        {"login", login.login->font(), QStringLiteral("operator")},
        {"message", login.message->font(), QStringLiteral("Nieprawidłowe hasło")},
        {"Zapisz", options.SaveOptions->font(), options.SaveOptions->text()},
        {"Anuluj", options.BitBtn1->font(), options.BitBtn1->text()},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.what);
        // QFontInfo describes the font that was really matched, while QFont would just repeat the
        // request, so a missing bold face or family shows up here.
        EXPECT_EQ(QFontInfo(t.font).family(), SansFamily());
        EXPECT_TRUE(QFontInfo(t.font).bold());
        // Bold strokes carry clearly more ink than the regular ones of the same text.
        EXPECT_GT(double(Ink(t.font, t.text)), 1.2 * double(Ink(regular, t.text)));
    }
    // The application font is global, so it is put back for the tests that follow.
    QApplication::setFont(before);
}

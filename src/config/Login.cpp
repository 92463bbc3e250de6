/*
 * Runs the login dialog and the logout, both of which change CurrentUser, where -1 means nobody. A
 * press of the button looks up the login, checks the password and either marks the wrong edit or
 * goes on to LogIn, which records the user and closes the dialog. Every accepted or rejected close
 * passes through done and FormClose, which signals when nobody is logged in. PrepareForLogin
 * should run before each showing, as the dialog keeps its texts and marks.
 */
#include "config/Login.h"

#include "config/EditHelpers.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "record/Users.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "views/StatusBar.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zorva {

namespace {

// The colour of the result of an attempt: dark red.
constexpr uint32_t MessageColor = 157;

} // namespace

TFLogin::TFLogin(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Logowanie"), QSize(300, 124))
{
    setObjectName(QStringLiteral("FLogin"));

    Label1 = NamedControl<QLabel>(this, QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("Login"));
    login = NamedControl<QLineEdit>(this, QStringLiteral("login"));
    QFont bold = login->font();
    bold.setBold(true);
    login->setFont(bold);
    Label2 = NamedControl<QLabel>(this, QStringLiteral("Label2"));
    Label2->setText(QStringLiteral("Hasło"));
    password = NamedControl<QLineEdit>(this, QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // shown as "*"
    message = BoldLabel(this, QStringLiteral("message"), QString());
    QPalette messagePalette = message->palette();
    messagePalette.setColor(QPalette::WindowText, BgrColor(MessageColor));
    message->setPalette(messagePalette);
    LoginButton = DialogButton(this, QStringLiteral("LoginButton"), QStringLiteral("Zaloguj"));
    // As the default button it also answers the Enter key pressed in an edit.
    LoginButton->setDefault(true);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setVerticalSpacing(6);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(login, 0, 1, 1, 2);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(password, 1, 1, 1, 2);
    // The result of an attempt beside the button, so the form keeps its height.
    layout->addWidget(message, 2, 0, 1, 2);
    layout->addWidget(LoginButton, 2, 2);
    layout->setColumnStretch(1, 1);

    for (QLineEdit *edit : {login, password})
        OnFieldTouched(edit, [this](QLineEdit *sender) { loginClick(sender); });
    connect(LoginButton, &QPushButton::clicked, this, [this] { LoginButtonClick(); });
}

void TFLogin::PrepareForLogin()
{
    login->setText(QString());
    password->setText(QString());
    // Cleared explicitly, because setting an already empty edit to empty text sends no change
    // signal and would leave its mark from a failed attempt.
    ClearFieldMark(login);
    ClearFieldMark(password);
    message->setText(QString());
}

void TFLogin::LoginButtonClick()
{
    // Taken first, so the database event carries the moment of the press and not the end of the
    // checks.
    const DateTimeValue pressedAt = NowDateTimeValue();
    const int32_t index = FindUserByLogin(login->text());
    // Checked before the login's answer, also when no user has it: the time tells nothing.
    const bool passwordMatches = CheckLoginPassword(index, password->text());
    if (index < 0) {
        message->setText(QStringLiteral("Nieprawidłowa nazwa użytkownika"));
        MarkField(login, ErrorMarkColor);
        return;
    }
    if (!passwordMatches) {
        message->setText(QStringLiteral("Nieprawidłowe hasło"));
        MarkField(password, ErrorMarkColor);
        return;
    }
    LogIn(index, pressedAt);
}

// The index must be a valid position in Project.Users; LoginButtonClick has turned negative ones
// away before calling.
void TFLogin::LogIn(int32_t index, DateTimeValue pressedAt)
{
    const UserRecord &user = Project.Users[index];
    // The typed password is not kept in the dialog once it has served.
    password->setText(QString());
    message->setText(QString());
    // Set before the status bar is refreshed and before accept: closing leads to FormClose, which
    // would report that nobody is logged in if this were still -1.
    CurrentUser = index;
    UpdateStatusBar(4);
    LogProgramEvent(LoginEventText(user));
    WriteEventToDatabase(pressedAt, -1, index, ProgramEventKind, UserLoggedIn);
    accept();
}

// Clears the mark of the touched edit alone, while the message goes whichever edit was touched. It
// also runs when the program changes a text, as in LogIn.
void TFLogin::loginClick(QLineEdit *sender)
{
    ClearFieldMark(sender);
    message->setText(QString());
}

void TFLogin::FormClose()
{
    // With a user still logged in, closing the dialog without a new login sends no signal.
    if (CurrentUser == -1)
        Q_EMIT ClosedWithNobodyLoggedIn();
}

void TFLogin::done(int result)
{
    // The base class finishes closing first, so receivers of the signal run after the dialog has
    // ended.
    ProgramForm::done(result);
    FormClose();
}

void TFLogin::showEvent(QShowEvent *event)
{
    ProgramForm::showEvent(event);
    // Repeated at each showing, since a reused dialog would otherwise keep the focus where the
    // last attempt left it.
    login->setFocus();
}

QString LoginEventText(const UserRecord &user)
{
    return QStringLiteral("Użytkownik został zalogowany: ") + WideBufferToString(user.FirstName) +
           QLatin1Char(' ') + WideBufferToString(user.LastName) + QStringLiteral(" [") +
           WideBufferToString(user.Login) + QLatin1Char(']');
}

bool LogOutWithConfirmation(DateTimeValue pressedAt)
{
    // Any answer but Yes keeps the user logged in and leaves no event behind.
    if (ShowMessage(QStringLiteral("Czy na pewno wylogować użytkownika?"), QStringLiteral("Logowanie"),
                    DialogButtons::YesNo, DialogIcon::Question, nullptr) != DialogResult::Yes)
        return false;
    // Cleared before the status bar is refreshed, the same order as in LogIn.
    CurrentUser = -1;
    UpdateStatusBar(4);
    LogProgramEvent(QStringLiteral("Użytkownik został wylogowany poprawnie"));
    // The user position holds -1 here, where a login event holds the user's index.
    WriteEventToDatabase(pressedAt, -1, -1, ProgramEventKind, UserLoggedOut);
    return true;
}

} // namespace zorva

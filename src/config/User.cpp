/*
 * Adds or edits one entry of Project.Users through a modal form. PrepareUserDialog sets the mode
 * and the index and fills the edits; SaveOptionsClick later relies on those two values to pick the
 * record it writes. Saving runs in a fixed order: the entries are checked, the user manager rule
 * is tested, the bounds are tested, and only then is the live record written. After that come the
 * first user's login, the UsersChanged signal, the project save and the closing of the form.
 */
#include "config/User.h"

#include "config/EditHelpers.h"
#include "config/Login.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "record/Users.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zorva {

namespace {

// This limit serves twice, as the maximum length of the three name edits and as the limit passed
// when their texts are copied into the record, so both stay in step.
constexpr int NameLimit = 30;
constexpr int PasswordLimit = 20;

// The position of a caption is the bit number of its permission: caption n labels check box n,
// which CheckedPermissions turns into bit n. Reordering the captions alone would label the stored
// bits wrongly.
const char *const PermissionCaptions[12] = {
    "Projekt - otwórz / zapisz",
    "Edycja ustawień projektu",
    "Edycja użytkowników",
    "Edycja ustawień urządzeń",
    "Transmisja - start / stop",
    "Generowanie raportów",
    "Zmiana progów alarmowych",
    "Resetowanie wykresu / bufora online / MIN/MAX",
    "Wprowadzenie komentarzy do urządzeń",
    "Zamykanie aplikacji",
    "Zezwalaj na...",
    "Zezwalaj na...",
};

QLineEdit *Edit(QWidget *parent, const QString &objectName, bool hidden = false)
{
    auto *edit = NamedControl<QLineEdit>(parent, objectName);
    if (hidden) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // shown as "*"
    }
    return edit;
}

QLabel *Label(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *label = NamedControl<QLabel>(parent, objectName);
    label->setText(text);
    return label;
}


} // namespace

TFUser::TFUser(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Dodaj użytkownika"), QSize(335, 491))
{
    setObjectName(QStringLiteral("FUser"));

    Label1 = Label(this, QStringLiteral("Label1"), QStringLiteral("Login"));
    login = Edit(this, QStringLiteral("login"));
    QFont bold = login->font();
    bold.setBold(true);
    login->setFont(bold);
    Label2 = Label(this, QStringLiteral("Label2"), QStringLiteral("Imię"));
    name = Edit(this, QStringLiteral("name"));
    Label3 = Label(this, QStringLiteral("Label3"), QStringLiteral("Nazwisko"));
    surename = Edit(this, QStringLiteral("surename"));
    Label4 = Label(this, QStringLiteral("Label4"), QStringLiteral("Hasło"));
    password = Edit(this, QStringLiteral("password"), true);
    Label5 = Label(this, QStringLiteral("Label5"), QStringLiteral("Powtórz hasło"));
    password_rep = Edit(this, QStringLiteral("password_rep"), true);

    GroupBox1 = NamedControl<QGroupBox>(this, QStringLiteral("GroupBox1"));
    GroupBox1->setTitle(QStringLiteral("Uprawnienia - zezwalaj na:"));
    auto *boxes = new QVBoxLayout(GroupBox1);
    boxes->setSpacing(2);
    for (int n = 0; n < 12; ++n) {
        permision[n] = NamedControl<QCheckBox>(GroupBox1, QStringLiteral("permision") + QString::number(n));
        permision[n]->setText(QString::fromUtf8(PermissionCaptions[n]));
        boxes->addWidget(permision[n]);
    }
    // Bits 10 and 11 are kept in the mask but guard nothing.
    permision[10]->setVisible(false);
    permision[11]->setVisible(false);

    BitBtn1 = BoldColouredButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Anuluj"), QColor(0x80, 0x00, 0x00));
    SaveOptions = BoldColouredButton(this, QStringLiteral("SaveOptions"), QStringLiteral("Zapisz"), QColor(0x00, 0x80, 0x00));

    auto *fields = new QGridLayout;
    int row = 0;
    // The first pair names its type and the braced pairs after it take theirs from it; without it
    // the list would have no element type.
    for (auto [label, edit] : {std::pair{Label1, login}, {Label2, name}, {Label3, surename}, {Label4, password},
                               {Label5, password_rep}}) {
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(SaveOptions);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(GroupBox1);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Needs the five edits to exist already, since it sets their maximum lengths.
    FormCreate();
    for (QLineEdit *edit : {login, name, surename, password, password_rep})
        OnFieldTouched(edit, [this](QLineEdit *sender) { password_repChange(sender); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SaveOptions, &QPushButton::clicked, this, [this] { SaveOptionsClick(); });
}

void TFUser::FormCreate()
{
    for (QLineEdit *edit : {login, name, surename})
        edit->setMaxLength(NameLimit);
    for (QLineEdit *edit : {password, password_rep})
        edit->setMaxLength(PasswordLimit);
}

// The form object is reused, so every edit, mark and check box is set anew here. An index outside
// the users in edit mode leaves the form blank, and SaveOptionsClick then returns without storing.
void TFUser::PrepareUserDialog(bool add, uint32_t index)
{
    EditedUserIndex = index;
    IsEditMode = add ? 0 : 1;
    setWindowTitle(add ? QStringLiteral("Dodaj użytkownika") : QStringLiteral("Edytuj użytkownika..."));
    const bool editing = !add && index < std::min<uint32_t>(Project.UserCount, MaxUsers);
    const UserRecord *user = editing ? &Project.Users[index] : nullptr;
    login->setText(user ? WideBufferToString(user->Login) : QString());
    name->setText(user ? WideBufferToString(user->FirstName) : QString());
    surename->setText(user ? WideBufferToString(user->LastName) : QString());
    // Left blank even when editing: two blank password edits mean that the stored password stays.
    password->setText(QString());
    password_rep->setText(QString());
    // After the texts, whose change handler would clear the marks anyway.
    for (QLineEdit *edit : {login, name, surename, password, password_rep})
        ClearFieldMark(edit);
    // Bit n sets box n, so a mask of 5 checks boxes 0 and 2. Without a user all boxes are cleared.
    for (uint32_t n = 0; n < permision.size(); ++n)
        permision[n]->setChecked(user && ((user->Permissions >> n) & 1u));
}

// The result of exec is not needed, because SaveOptionsClick has already stored and announced
// everything before it accepts.
void TFUser::ShowUserDialog(bool add, uint32_t index)
{
    PrepareUserDialog(add, index);
    exec();
}

// The reverse of the loop in PrepareUserDialog: boxes 0 and 2 give 1 + 4 = 5. Hidden boxes count
// too, so bits 10 and 11 survive an edit.
uint32_t TFUser::CheckedPermissions() const
{
    uint32_t mask = 0;
    for (uint32_t n = 0; n < permision.size(); ++n) {
        if (permision[n]->isChecked())
            mask |= 1u << n;
    }
    return mask;
}

// Does not stop at the first error, so that all wrong edits are marked in one pass.
bool TFUser::CheckEntries()
{
    bool right = true;
    const auto wrong = [&right](QLineEdit *edit) {
        MarkField(edit, ErrorMarkColor);
        right = false;
    };
    // Texts count as typed: a text of blanks is not empty.
    if (login->text().isEmpty())
        wrong(login);
    if (name->text().isEmpty())
        wrong(name);
    if (surename->text().isEmpty())
        wrong(surename);
    if (IsEditMode) {
        // A login stays unique: another user's login is refused, the user's own is not.
        if (LoginTakenByOther(login->text(), EditedUserIndex))
            wrong(login);
        // One filled password edit is enough to demand equality, so a new password typed only once
        // is refused.
        if ((!password->text().isEmpty() || !password_rep->text().isEmpty()) &&
            password->text() != password_rep->text()) {
            wrong(password);
            wrong(password_rep);
        }
    } else {
        // A new user has no entry of its own yet, so any match is a conflict.
        if (FindUserByLogin(login->text()) >= 0)
            wrong(login);
        if (password->text().isEmpty())
            wrong(password);
        if (password_rep->text().isEmpty())
            wrong(password_rep);
        if (password_rep->text() != password->text()) {
            wrong(password);
            wrong(password_rep);
        }
    }
    return right;
}

// Only an edit that takes PermUsers away can break the rule, so adding a user or keeping the bit
// passes at once. On refusal the message is shown here and the caller just returns.
bool TFUser::KeepsAUserManager(uint32_t permissions)
{
    if (!IsEditMode || ((permissions >> PermUsers) & 1u) || !IsLastUserManager(EditedUserIndex))
        return true;
    ShowMessage(QStringLiteral("Ostatni użytkownik z uprawnieniem „Edycja użytkowników” nie może go utracić."),
                windowTitle(), DialogButtons::Ok, DialogIcon::Warning, nullptr);
    return false;
}

void TFUser::SaveOptionsClick()
{
    // Read before the count can grow, to recognise the project's first user further down.
    const uint32_t usersBefore = Project.UserCount;
    if (!CheckEntries())
        return;
    const uint32_t permissions = CheckedPermissions();
    if (!KeepsAUserManager(permissions))
        return;
    // Both bounds are tested before the first write, so a refused save leaves the project
    // untouched.
    if (IsEditMode && EditedUserIndex >= std::min<uint32_t>(Project.UserCount, MaxUsers))
        return;
    if (!IsEditMode && Project.UserCount >= MaxUsers)
        return;

    // A new user takes the old count as its index: with 3 users it goes to index 3 and the count
    // becomes 4. The increment is evaluated only when adding.
    UserRecord &user = Project.Users[IsEditMode ? EditedUserIndex : Project.UserCount++];
    CopyStringToWideBuffer(user.Login, login->text(), NameLimit);
    CopyStringToWideBuffer(user.FirstName, name->text(), NameLimit);
    CopyStringToWideBuffer(user.LastName, surename->text(), NameLimit);
    user.Permissions = permissions;
    // A new user or a typed password stores the typed text. In an edit with blank passwords, a
    // stored password that IsDigestPassword does not accept is passed through StoreUserPassword
    // itself; otherwise it stays as it is.
    if (!IsEditMode || !password->text().isEmpty())
        StoreUserPassword(user, password->text());
    else if (!IsDigestPassword(user))
        StoreUserPassword(user, WideBufferToString(user.Password));

    // True only when this save added the first user, who therefore has index 0. Editing the sole
    // user starts from a count of 1 and logs nobody in.
    if (usersBefore == 0 && Project.UserCount == 1 && LoginDialog) {
        // The password was set just now: a second derive to check it would only hold the window.
        if (SetLoginButton)
            SetLoginButton(true);
        LoginDialog->LogIn(0, NowDateTimeValue());
    }
    // The typed password is not kept in the dialog once stored.
    password->setText(QString());
    password_rep->setText(QString());
    // Emitted after the record is complete, because the connected grid reads Project.Users again
    // at once.
    Q_EMIT UsersChanged();
    if (SaveProject)
        SaveProject();
    accept();
}

void TFUser::password_repChange(QLineEdit *sender)
{
    ClearFieldMark(sender);
}

// Has no record to restore, since the project is written only by SaveOptionsClick; just the typed
// passwords are dropped.
void TFUser::BitBtn1Click()
{
    password->setText(QString());
    password_rep->setText(QString());
    reject();
}

} // namespace zorva

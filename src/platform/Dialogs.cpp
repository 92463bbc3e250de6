/*
 * Puts a message to whichever answerer is in force and returns its result. ShowMessage packs its
 * arguments into a DialogCall for Dialogs::Current(), which prefers an unattended sink, then the
 * installed object, then a real QMessageBox. That choice rests on two file-wide variables and is
 * made afresh for each message, so a change takes effect from the next one on. Qt's Polish button
 * texts are loaded here too, independently of that choice.
 */
#include "Dialogs.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <utility>

namespace zorva {

namespace {

QMessageBox::Icon ToIcon(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::Warning:
        return QMessageBox::Warning;
    case DialogIcon::Error:
        return QMessageBox::Critical;
    case DialogIcon::Question:
        return QMessageBox::Question;
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToButtons(DialogButtons buttons)
{
    switch (buttons) {
    case DialogButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case DialogButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case DialogButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case DialogButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// What a box closed without a button (Escape, the window's close button) answers.
DialogResult WayOut(DialogButtons buttons)
{
    switch (buttons) {
    case DialogButtons::Ok:
        return DialogResult::Ok;
    case DialogButtons::YesNo:
        return DialogResult::No;
    case DialogButtons::OkCancel:
    case DialogButtons::YesNoCancel:
        break;
    }
    return DialogResult::Cancel;
}

// An answer that is none of the four standard buttons counts as a close without a button, so a
// YesNo box yields No and not Cancel.
DialogResult ToResult(int answer, DialogButtons buttons)
{
    switch (answer) {
    case QMessageBox::Ok:
        return DialogResult::Ok;
    case QMessageBox::Cancel:
        return DialogResult::Cancel;
    case QMessageBox::Yes:
        return DialogResult::Yes;
    case QMessageBox::No:
        return DialogResult::No;
    default:
        break;
    }
    return WayOut(buttons);
}

class MessageBoxDialogs : public Dialogs {
public:
    DialogResult Show(const DialogCall &call) override
    {
        const QString caption = call.caption.isEmpty() ? QGuiApplication::applicationDisplayName() : call.caption;
        QMessageBox box(ToIcon(call.icon), caption, call.text, ToButtons(call.buttons), call.owner);
        // Names and texts from files must show as they are, never as markup.
        box.setTextFormat(Qt::PlainText);
        return ToResult(box.exec(), call.buttons);
    }
};

Dialogs &RealDialogs()
{
    static MessageBoxDialogs real;
    return real;
}

// The sink doubles as the switch: Current() returns this object only while sink is set, which is
// why Show() calls it without a check.
class UnattendedDialogs : public Dialogs {
public:
    DialogResult Show(const DialogCall &call) override
    {
        sink(call);
        return WayOut(call.buttons);
    }
    std::function<void(const DialogCall &call)> sink;
};

// Not owned: whoever installs an object keeps it alive until another one, or nullptr, takes its
// place.
Dialogs *installedDialogs = nullptr;
UnattendedDialogs unattendedDialogs;

} // namespace

Dialogs &Dialogs::Current()
{
    if (unattendedDialogs.sink)
        return unattendedDialogs;
    return installedDialogs ? *installedDialogs : RealDialogs();
}

void Dialogs::Unattended(std::function<void(const DialogCall &call)> sink)
{
    unattendedDialogs.sink = std::move(sink);
}

void Dialogs::Install(Dialogs *dialogs)
{
    installedDialogs = dialogs;
}

DialogResult ShowMessage(const QString &text, const QString &caption, DialogButtons buttons, DialogIcon icon,
                         QWidget *owner)
{
    return Dialogs::Current().Show(DialogCall{text, caption, buttons, icon, owner});
}

// m_previous is read before Install() overwrites the pointer. Nested instances must end in reverse
// order of creation, as each destructor reinstates the object it found.
ScriptedDialogs::ScriptedDialogs()
    : m_previous(installedDialogs)
{
    Dialogs::Install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::Install(m_previous);
}

// Answers are used up from the front: after Answer(Yes) and Answer(No), with the default left
// alone, three calls return Yes, No and Ok.
DialogResult ScriptedDialogs::Show(const DialogCall &call)
{
    m_calls.push_back(call);
    if (m_script.empty())
        return m_default;
    const DialogResult answer = m_script.front();
    m_script.erase(m_script.begin());
    return answer;
}

bool InstallPolishStandardTexts()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The object name marks the translator as already set up, so a second call does not add
    // another.
    if (app->findChild<QTranslator *>(QStringLiteral("PolishStandardTexts"), Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("PolishStandardTexts"));
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleting it also takes it off the application, so a later call tries to load again
        // instead of finding it by name.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace zorva

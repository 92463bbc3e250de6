#pragma once

// Every message box and question of the program goes through here, so tests can script the
// answers. The real implementation shows a QMessageBox.

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace zorva {

enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class DialogResult { Ok, Cancel, Yes, No };

struct DialogCall {
    QString text;
    QString caption;
    DialogButtons buttons = DialogButtons::Ok;
    DialogIcon icon = DialogIcon::None;
    QWidget *owner = nullptr;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogResult Show(const DialogCall &call) = 0;

    // The one in use; the real one unless a test installed another.
    static Dialogs &Current();
    static void Install(Dialogs *dialogs); // nullptr restores the real one

    // For a close that nobody may be there to answer: from now on no box waits, whichever
    // Dialogs is installed; each call goes to the sink and is answered at once as a box closed
    // without a button is (Ok, No or Cancel). An empty sink lets the installed one answer again.
    static void Unattended(std::function<void(const DialogCall &call)> sink);
};

// A shortcut over Dialogs::Current().
DialogResult ShowMessage(const QString &text, const QString &caption = QString(),
                         DialogButtons buttons = DialogButtons::Ok, DialogIcon icon = DialogIcon::None,
                         QWidget *owner = nullptr);

// Records every call and answers from a script (then a default answer); installs itself for its
// lifetime and puts back the one it replaced.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    DialogResult Show(const DialogCall &call) override;

    void Answer(DialogResult result) { m_script.push_back(result); }
    void SetDefault(DialogResult result) { m_default = result; }
    const std::vector<DialogCall> &Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

private:
    Dialogs *m_previous;
    std::vector<DialogCall> m_calls;
    std::vector<DialogResult> m_script;
    DialogResult m_default = DialogResult::Ok;
};

// Qt's own Polish translation for the standard texts of dialogs ("Tak", "Nie", "Anuluj"), as on a
// Polish desktop; once per application. False when the translation is not installed.
bool InstallPolishStandardTexts();

} // namespace zorva

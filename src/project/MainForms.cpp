#include "project/MainForms.h"

#include "comm/Terminal.h"
#include "config/Login.h"
#include "config/Mycomponent.h"
#include "config/Options.h"
#include "config/User.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "project/Copycomponent.h"
#include "project/Main.h"
#include "project/Open.h"
#include "project/Template.h"
#include "recording/Alarm.h"
#include "recording/Eksport.h"
#include "recording/Raport.h"
#include "views/Info.h"

#include <QShowEvent>

namespace zorva {

TFMain *FMain = nullptr;
TFComponent *FComponent = nullptr;
TFOptions *FOptions = nullptr;
TFAlarm *FAlarm = nullptr;
TFTerminal *FTerminal = nullptr;
TFOpen *FOpen = nullptr;
TFAdd *FAdd = nullptr;
TFComent *FComent = nullptr;
TFReport *FReport = nullptr;
TFInfo *FInfo = nullptr;
TFUser *FUser = nullptr;
TFLogin *FLogin = nullptr;
TFCopyComponent *FCopyComponent = nullptr;
TFTemplate *FTemplate = nullptr;
TFEksport *FEksport = nullptr;

ProgramForm::ProgramForm(QWidget *mainWindow, const QString &caption, QSize clientSize)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    resize(clientSize);
}

void ProgramForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - rect().center());
    }
    QDialog::showEvent(event);
}

ProgramForms::ProgramForms(StartSettings settings)
    : m_settings(std::move(settings))
{
}

ProgramForms::~ProgramForms()
{
    // Reverse order: the dialogs are children of the main window, which goes last.
    while (!m_forms.empty()) {
        m_forms.pop_back();
        m_clear.back()();
        m_clear.pop_back();
    }
}

template <typename Form>
void ProgramForms::Make(Form *&global)
{
    auto form = std::make_unique<Form>(FMain);
    global = form.get();
    m_forms.push_back(std::move(form));
    m_clear.push_back([&global] { global = nullptr; });
}

bool ProgramForms::Create()
{
    auto main = std::make_unique<TFMain>(m_settings);
    FMain = main.get();
    m_forms.push_back(std::move(main));
    m_clear.push_back([] { FMain = nullptr; });
    if (!FMain->FormCreate())
        return false;
    FMain->show();

    Make(FComponent);
    Make(FOptions);
    Make(FAlarm);
    Make(FTerminal);
    Make(FOpen);
    // The start-up choice: it may open the only project, or show the list before the message loop.
    FOpen->FormCreate();
    Make(FAdd);
    Make(FComent);
    Make(FReport);
    Make(FInfo);
    Make(FUser);
    Make(FLogin);
    Make(FCopyComponent);
    Make(FTemplate);
    Make(FEksport);
    return true;
}

} // namespace zorva

#include "project/MainForms.h"

#include "project/Terminal.h"
#include "platform/TerminationSignals.h"
#include "recording/DatabaseCheck.h"
#include "config/Login.h"
#include "config/Mycomponent.h"
#include "config/GroupControls.h"
#include "config/Options.h"
#include "config/User.h"
#include "config/UsersPage.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "project/Copycomponent.h"
#include "project/Main.h"
#include "project/Open.h"
#include "project/Template.h"
#include "project/Alarm.h"
#include "project/Eksport.h"
#include "project/Raport.h"
#include "views/Info.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QToolButton>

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

ProgramForms::ProgramForms(StartSettings settings)
    : m_settings(std::move(settings))
{
}

ProgramForms::~ProgramForms()
{
    m_signals.reset();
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

void ConnectUsersGrid(UsersGrid &grid)
{
    ConnectUsers(grid, *FUser, *FLogin, [] { FMain->SaveProjectButtonClick(); },
                 [](bool down) { FMain->Controls().LoginButton->setChecked(down); });
}

void ProgramForms::CloseOnSignal()
{
    m_closedOnSignal = true;
    FMain->CloseUnasked();
    // Every running event loop ends, a modal dialog's among them (the project list at start,
    // before the message loop runs: quit() would do nothing there).
    QCoreApplication::exit(0);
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
    // From here on, logout and shutdown close the program as its user closes it. Before, there is
    // nothing to save, and a second copy must end without touching a file.
    m_signals = std::make_unique<TerminationSignals>([this] { CloseOnSignal(); });

    Make(FComponent);
    FComponent->MapClickPlace = [] { return QPoint(FMain->MapClickX, FMain->MapClickY); };
    FComponent->SaveProject = [] { FMain->SaveProjectButtonClick(); };
    Make(FOptions);
    FOptions->SaveProject = [](bool overwriteAgreed) { FMain->SaveProjectButtonClick(overwriteAgreed); };
    FOptions->MainFormResize = [] { FMain->FormResize(); };
    FOptions->EditorGroupList = FComponent->ComponentGroupSubGroup;
    // The database check runs on the database lane with the dialog's copy of the settings; its log
    // lines come back to the dialog's memo one by one.
    FOptions->DatabaseCheck = [](TFOptions &form, const ProjectRecord &settings) {
        QPlainTextEdit *memo = form.DBMemo;
        if (!PostDatabaseCheck(std::make_shared<const ProjectRecord>(settings),
                               [memo](const QString &line) { memo->appendPlainText(line); }, {}))
            form.AddDbMemoLine(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (błąd połaczenia z baza danych)."));
    };
    // The editor's group list follows the options dialog's grid from now on.
    FillGroupCombo(FComponent->ComponentGroupSubGroup, FOptions->GroupNameTable, 0);
    Make(FAlarm);
    Make(FTerminal);
    QObject::connect(FTerminal, &TFTerminal::Closed, FMain, [] { FMain->Controls().ShowTerminalButton->setChecked(false); });
    Make(FOpen);
    // The start-up choice: it may open the only project, or show the list before the message loop.
    FOpen->FormCreate();
    Make(FAdd);
    Make(FComent);
    Make(FReport);
    Make(FInfo);
    Make(FUser);
    Make(FLogin);
    QObject::connect(FLogin, &TFLogin::ClosedWithNobodyLoggedIn, FMain, [] { FMain->Controls().LoginButton->setChecked(false); });
    if (auto *users = FOptions->findChild<UsersGrid *>(QStringLiteral("UserTable")))
        ConnectUsersGrid(*users);
    Make(FCopyComponent);
    Make(FTemplate);
    Make(FEksport);
    QObject::connect(FComponent, &TFComponent::TemplateRequested, FTemplate, [](const QString &deviceName) {
        FTemplate->name->setText(deviceName);
        FTemplate->namef->setText(QString(deviceName).remove(QLatin1Char(' ')));
        // Over an editor opened modally (the edit command) the dialog must be modal itself, or the
        // editor's modality would block it; over the editor of the add command it blocks nothing.
        FTemplate->setWindowModality(FComponent->isModal() ? Qt::ApplicationModal : Qt::NonModal);
        FTemplate->show();
        FTemplate->raise();
    });
    return true;
}

} // namespace zorva

#pragma once

// The fifteen forms of the program: created once at start in a fixed order, reached through the
// global pointers below, and kept until the program ends.

#include "platform/ProgramForm.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zorva {

class TerminationSignals;
class TFMain;
class TFComponent;
class TFOptions;
class TFAlarm;
class TFTerminal;
class TFOpen;
class TFAdd;
class TFComent;
class TFReport;
class TFInfo;
class TFUser;
class TFLogin;
class TFCopyComponent;
class TFTemplate;
class TFEksport;
class UsersGrid;

extern TFMain *FMain;
extern TFComponent *FComponent;
extern TFOptions *FOptions;
extern TFAlarm *FAlarm;
extern TFTerminal *FTerminal;
extern TFOpen *FOpen;
extern TFAdd *FAdd;
extern TFComent *FComent;
extern TFReport *FReport;
extern TFInfo *FInfo;
extern TFUser *FUser;
extern TFLogin *FLogin;
extern TFCopyComponent *FCopyComponent;
extern TFTemplate *FTemplate;
extern TFEksport *FEksport;

// Wires the options dialog's users grid to the user dialog, the login dialog, the save command
// and the login button; Create() does it for the grid the options dialog holds.
void ConnectUsersGrid(UsersGrid &grid);

// Where the program keeps "config.ini" and the name of its single-instance lock. The program
// passes its executable's folder and "ZORVA.exe"; tests pass folders and names of their own.
struct StartSettings {
    QString programFolder;
    QString instanceName;
};

// Owns the forms. Create() builds them in the program's order; the destructor deletes them in
// the reverse order and clears the global pointers.
class ProgramForms {
public:
    explicit ProgramForms(StartSettings settings);
    ~ProgramForms();
    ProgramForms(const ProgramForms &) = delete;
    ProgramForms &operator=(const ProgramForms &) = delete;

    // False when another copy of the program runs: this one must end at once, and only the main
    // window has been made (it has touched no file).
    bool Create();
    // A termination signal has closed the main window: the message loop must not run (again).
    bool ClosedOnSignal() const { return m_closedOnSignal; }

private:
    void CloseOnSignal();

    template <typename Form>
    void Make(Form *&global);

    StartSettings m_settings;
    std::vector<std::unique_ptr<QWidget>> m_forms; // in the order of creation
    std::vector<std::function<void()>> m_clear;    // clears each form's global pointer
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_closedOnSignal = false;
};

} // namespace zorva

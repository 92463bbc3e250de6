/*
 * Turns the state of the transmission button into a running or stopped transmission and carries
 * the result to the rest of the window. A start passes from StartStopTransmisionClick through
 * ConnectSlots to the Transmission object, a stop through DisconnectSlots, and ReportSlotEvents
 * hands the slot events of both to the logs and the database. TransmissionOn is the state shared
 * with other threads: it is stored before the slots are touched and taken back when nothing
 * starts. The database is readied before the slots open and let go after they close.
 */
#include "project/Main.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "project/Terminal.h"
#include "record/Permission.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/PacketExport.h"
#include "views/StatusBar.h"
#include "views/ValueDisplay.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace zorva {

namespace {

// The menu entries that change the project, hidden while transmission runs.
const std::initializer_list<const char *> PanelMenuCommands = {
    "PopupMenuPanel_Addcomponent", "N2", "Eksportujdoxml1", "Eksportujdodev1", "Eksportujdocsv1"};
const std::initializer_list<const char *> ComponentMenuCommands = {
    "PopupMenuComponent_Edit", "PopupMenuComponent_Delete", "PopupMenuComponent_Copy",
    "PopupMenuComponent_Change", "PopupMenuComponent_ChangeCancel"};

// Entries are found by objectName, so the names in the two lists above must match those in
// BuildDeviceMenus; a name that matches no entry is passed over silently.
void ShowMenuCommands(QMenu *menu, std::initializer_list<const char *> names, bool visible)
{
    // Both menu pointers are null until BuildDeviceMenus has run.
    if (!menu)
        return;
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        if (std::any_of(names.begin(), names.end(), [&name](const char *n) { return name == QLatin1String(n); }))
            action->setVisible(visible);
    }
}

void ShowProjectCommands(TFMain &main, bool visible)
{
    for (QToolButton *button : {main.Controls().SaveProjectButton, main.Controls().ReadProjectButton, main.Controls().OptionstButton})
        button->setVisible(visible);
    ShowMenuCommands(main.PopupMenuPanel, PanelMenuCommands, visible);
    ShowMenuCommands(main.PopupMenuComponent, ComponentMenuCommands, visible);
}

// The database test of a start, on the database lane: the main thread waits for it at most the
// connect timeout and goes on with the start; an answer that comes later is reported when it comes,
// unless transmission has stopped meanwhile. A successful test leaves ErrDbOpen as it is.
void TestDatabase(TFMain &main)
{
    const std::optional<bool> answer =
        TestDatabaseConnection(DatabaseSettingsOf(Project), DatabaseConnectLimit(),
                               [window = QPointer<TFMain>(&main)](bool connected) {
                                   if (!connected && window && window->TransmissionOn.load(std::memory_order_acquire))
                                       ReportDatabaseOpenError();
                               });
    // The comparison holds only for an optional that contains false; an empty one means the answer
    // is still outstanding and is left to the callback.
    if (answer == false)
        ReportDatabaseOpenError();
}

// The database event code of a slot's start or stop.
uint32_t DatabaseCode(const SlotEvent &event)
{
    const bool eth = event.slot == EthSlot;
    switch (event.kind) {
    case SlotEvent::Kind::Connected:
        return eth ? EthConnected : ComConnected;
    case SlotEvent::Kind::ConnectError:
        return ComConnectError;
    case SlotEvent::Kind::Disconnected:
        return eth ? EthDisconnected : ComDisconnected;
    case SlotEvent::Kind::DisconnectError:
        return ComDisconnectError;
    }
    return 0;
}

} // namespace

void TFMain::ReportSlotEvents(const std::vector<SlotEvent> &events)
{
    // Taken once, so that all events of one start or stop reach the database with the same time.
    const DateTimeValue moment = NowDateTimeValue();
    for (const SlotEvent &event : events) {
        const bool eth = event.slot == EthSlot;
        // Slots count from 0 but are recorded from 1: slot 0 is written as 1, and the Ethernet
        // slot as -1.
        const int32_t number = eth ? -1 : static_cast<int32_t>(event.slot + 1);
        switch (event.kind) {
        case SlotEvent::Kind::Connected:
            ClearProgramError(eth ? ErrEthSlot : ErrComSlot(event.slot));
            break;
        case SlotEvent::Kind::ConnectError:
            LogEvent(-1, 0, EventComPortError, event.slot);
            SetProgramError(ErrComSlot(event.slot));
            break;
        case SlotEvent::Kind::Disconnected:
        case SlotEvent::Kind::DisconnectError:
            break;
        }
        LogProgramEvent(event.text);
        WriteEventToDatabase(moment, -1, number, ProgramEventKind, DatabaseCode(event));
    }
}

void TFMain::StartStopTransmisionClick()
{
    // A true result means the click is refused.
    if (CheckPermission(PermTransmission)) {
        // Refused: the button goes back to where it was before the click.
        StartStopTransmision->setChecked(!StartStopTransmision->isChecked());
        return;
    }
    const bool on = StartStopTransmision->isChecked();
    // The release store pairs with the acquire load in the TestDatabase callback, which must
    // already see the new state when a late answer arrives.
    TransmissionOn.store(on, std::memory_order_release);
    // Export flags left waiting while stopped are handled as soon as transmission runs again.
    Dispatcher.Wake();
    UpdateStatusBar(0);
    UpdateStatusBar(2);
    UpdateStatusBar(3);
    if (on) {
        // Comes before ConnectSlots because the connect events reported there are already written
        // to the database.
        if (Project.option_db_enable != 0) {
            PrepareRecordingTables();
            TestDatabase(*this);
        }
        ConnectSlots();
    } else {
        // The disconnect events still go to the database, so the connection is dropped only
        // afterwards.
        DisconnectSlots();
        if (Project.option_db_enable != 0)
            DisconnectDatabase();
    }
}

void TFMain::ConnectSlots()
{
    MailQueue.Clear();
    Dispatcher.ClearFifteenSecondFlag();

    const RunningTransmission::StartResult started = Transmission->Start(ConfigPath);
    // Reported even when nothing runs, so that failed connections are logged too.
    ReportSlotEvents(started.events);
    if (started.running) {
        TransPB->SetMaximum(started.requests);
        TransPB->SetPosition(0);
        UpdateStatusBar(1);
        ShowProjectCommands(*this, false);
        ResetPacketExport(Project.ftp_pack);
        ContinueLeftoverPackets(Project);
    } else {
        // Nothing started: the button and the flag go back to off, and panel 0 is drawn again
        // because the click handler drew it as running. The project commands were not hidden yet.
        StartStopTransmision->setChecked(false);
        TransmissionOn.store(false, std::memory_order_release);
        UpdateStatusBar(0);
    }
    UpdateAlarmIndicators();
}

void TFMain::DisconnectSlots()
{
    ReportSlotEvents(Transmission->Stop());
    TransPB->SetPosition(0);
    UpdateStatusBar(1);
    ClearAlarmStates();
    Dispatcher.ClearFifteenSecondFlag();
    Dispatcher.ForgetUndrawnValues();
    ShowProjectCommands(*this, true);

    const uint32_t devices = DevicesInUse(Project);
    // Every value is redrawn in its stopped state and its dirty flag cleared, as the redraw has
    // just dealt with it.
    for (uint32_t d = 0; d < devices; ++d) {
        const uint32_t values = ValuesOf(Project.Components[d]);
        for (uint32_t v = 0; v < values; ++v) {
            RefreshValueDisplay(d, v, true);
            ValueDirty[d][v].store(0, std::memory_order_release);
        }
    }
}

void TFMain::StopTransmission()
{
    // The handler reads the button, so it must be up before the call. The bypass spans just that
    // call, since a refusal there would press the button again.
    StartStopTransmision->setChecked(false);
    {
        const ScopedStartStopBypass bypass;
        StartStopTransmisionClick();
    }
    ClearAlarmStates();
}

void TFMain::ShowTerminalButtonClick()
{
    // Tab visibility follows the project's active slots on each click, whether the terminal is
    // being opened or closed.
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const bool active = slot == EthSlot ? Project.ethslot1_active != 0 : Project.Slots[slot].active != 0;
        FTerminal->TerminalPage->setTabVisible(FTerminal->TerminalPage->indexOf(FTerminal->SlotPages[slot]), active);
    }
    if (ShowTerminalButton->isChecked())
        FTerminal->show();
    else
        FTerminal->close();
}

} // namespace zorva

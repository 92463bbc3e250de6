/*
 * Starts and stops polling from the main window and keeps its buttons, menus, events and error
 * marks in step. A click on the start button stores the wanted state in TransmissionOn and goes on
 * to ConnectSlots or DisconnectSlots; StopTransmission takes the same path without a click.
 * Connecting resets SlotStates, opens the ports, builds the request queues and only then starts
 * the timer, whose thread works on all of them. Disconnecting stops the timer first, then closes
 * the ports and resets the shared state.
 */
#include "project/Main.h"

#include "comm/SerialSlots.h"
#include "comm/SlotLinks.h"
#include "comm/Terminal.h"
#include "comm/Transmision.h"
#include "config/Permission.h"
#include "platform/IniFile.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/Databasefile.h"
#include "recording/EventLog.h"
#include "views/StatusBar.h"
#include "views/ValueDisplay.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace zorva {

namespace {

class TerminalWindowSink final : public TerminalSink {
public:
    void AddTerminalLine(uint32_t slot, const QString &line) override { zorva::AddTerminalLine(line, slot); }
};

TerminalSink &TerminalWindow()
{
    // Built on first use and kept until the program ends, so the reference handed to SlotLinks
    // stays valid from one start to the next.
    static TerminalWindowSink sink;
    return sink;
}

// The menu entries that change the project, hidden while transmission runs.
const std::initializer_list<const char *> PanelMenuCommands = {
    "PopupMenuPanel_Addcomponent", "N2", "Eksportujdoxml1", "Eksportujdodev1", "Eksportujdocsv1"};
const std::initializer_list<const char *> ComponentMenuCommands = {
    "PopupMenuComponent_Edit", "PopupMenuComponent_Delete", "PopupMenuComponent_Copy",
    "PopupMenuComponent_Change", "PopupMenuComponent_ChangeCancel"};

void ShowMenuCommands(QMenu *menu, std::initializer_list<const char *> names, bool visible)
{
    // A missing menu is skipped. Actions are matched by object name, so one that is renamed
    // without its list entry silently stays visible.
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
    for (QToolButton *button : {main.SaveProjectButton, main.ReadProjectButton, main.OptionstButton})
        button->setVisible(visible);
    ShowMenuCommands(main.PopupMenuPanel, PanelMenuCommands, visible);
    ShowMenuCommands(main.PopupMenuComponent, ComponentMenuCommands, visible);
}

QString ComSlotText(uint32_t slot, const char *outcome)
{
    return QStringLiteral("COM Slot %1: ").arg(slot + 1) + QString::fromUtf8(outcome);
}

// The slot's terminal page, the program-event file and the database's event table.
void ReportSlotEvent(uint32_t slot, const QString &text, DateTimeValue moment, int32_t value, uint32_t code)
{
    AddTerminalLine(text, slot);
    LogProgramEvent(text);
    WriteEventToDatabase(moment, -1, value, ProgramEventKind, code);
}

int32_t FrameGapOf(uint32_t listIndex)
{
    // The setting is a list index and the gap is two ticks more: index 0 gives 2, index 5 gives 7.
    // The index is capped at the largest int32_t less 2 before the addition, so the sum cannot
    // overflow.
    return static_cast<int32_t>(std::min<uint32_t>(listIndex, std::numeric_limits<int32_t>::max() - 2) + 2);
}

// The database test of a start. The database object cannot open a connection in this build, so
// the test fails and says so; the start goes on.
void TestDatabase(CDataBase &database)
{
    database.SetConnectionParams(WideBufferToString(Project.option_db_user), WideBufferToString(Project.option_db_pass),
                                 WideBufferToString(Project.option_db_adr), WideBufferToString(Project.option_db_name));
    LogEvent(-1, 0, EventDbOpenError, 0);
    SetProgramError(ErrDbOpen);
    UpdateAlarmIndicators();
}

// The polling state of every slot as after a stop.
void ResetSlotStates()
{
    // FrameGap is left alone here and set by ConnectSlots; what a line still owes is cleared
    // separately, in PollingSequence::Begin.
    for (SlotState &state : SlotStates) {
        state.SlotConnected = false;
        state.SlotBusy = false;
        state.RequestIndex = 0;
        state.RetryCount = 0;
        state.ReplyTimeoutCountdown = 0;
        state.Rx.Clear();
    }
}

} // namespace

void TFMain::StartStopTransmisionClick()
{
    // The button has already changed when this runs, so isChecked gives the state asked for; a
    // true result of CheckPermission means the change is refused.
    if (CheckPermission(PermTransmission)) {
        // Refused: the button goes back to where it was before the click.
        StartStopTransmision->setChecked(!StartStopTransmision->isChecked());
        return;
    }
    const bool on = StartStopTransmision->isChecked();
    TransmissionOn.store(on, std::memory_order_release);
    // Export flags left waiting while stopped are handled as soon as transmission runs again.
    Dispatcher.Wake();
    UpdateStatusBar(0);
    UpdateStatusBar(2);
    UpdateStatusBar(3);
    if (on) {
        if (Project.option_db_enable != 0)
            TestDatabase(*Database);
        // May undo the start: with no slot connected it unchecks the button and sets
        // TransmissionOn back to false.
        ConnectSlots();
    } else {
        DisconnectSlots();
    }
}

void TFMain::ConnectSlots()
{
    const DateTimeValue moment = NowDateTimeValue();
    // Made at the first start and kept for later ones, so DisconnectSlots has to allow for a stop
    // before any start.
    if (!Links) {
        Links = std::make_shared<SlotLinks>(Dispatcher, TerminalWindow(), [this](uint32_t position) {
            TransPB->SetPosition(position);
            UpdateStatusBar(1);
        });
    }
    ResetSlotStates();
    // Set before a port opens: its receive thread arms the end-of-frame countdown with it.
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot)
        SlotStates[slot].FrameGap = FrameGapOf(Project.tim_com);
    SlotStates[EthSlot].FrameGap = FrameGapOf(Project.tim_eth);
    Dispatcher.MailQueue.Clear();
    Dispatcher.ClearFifteenSecondFlag();

    const IniFile config(ConfigPath);
    uint32_t connected = 0;
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot) {
        const SlotRecord &record = Project.Slots[slot];
        if (record.active == 0)
            continue;
        const auto number = static_cast<int32_t>(slot + 1);
        // One port that fails does not end the start: its SlotConnected stays false from the reset
        // above, so polling passes it over while the other slots run.
        if (Links->OpenSerial(slot, SlotSerialSettings(record, config))) {
            ReportSlotEvent(slot, ComSlotText(slot, "Połączono poprawnie"), moment, number, ComConnected);
            SlotStates[slot].SlotConnected = true;
            ++connected;
            ClearProgramError(ErrComSlot(slot));
        } else {
            const QString text = ComSlotText(slot, "Błąd połączenia");
            AddTerminalLine(text, slot);
            LogEvent(-1, 0, EventComPortError, slot);
            LogProgramEvent(text);
            WriteEventToDatabase(moment, -1, number, ProgramEventKind, ComConnectError);
            SetProgramError(ErrComSlot(slot));
        }
    }
    if (Project.ethslot1_active != 0) {
        ClearProgramError(ErrEthSlot);
        SlotStates[EthSlot].SlotConnected = true;
        ++connected;
        // Nothing goes over the network here: every request makes its own connection.
        ReportSlotEvent(EthSlot, QStringLiteral("ETH Slot: Połączono poprawnie"), moment, -1, EthConnected);
    }

    // Zeroed before the timer runs, which counts from its first tick.
    ClearStatistics();
    if (connected > 0) {
        // The queues must be ready before the timer starts, since its thread walks them. The value
        // returned is the bar's full length; polling moves the bar one step for each request
        // opened or passed over, not for retries.
        TransPB->SetMaximum(BuildRequestQueues());
        TransPB->SetPosition(0);
        UpdateStatusBar(1);
        // Queue entries refer to devices and values by index, and ReadRequestFor looks these up in
        // Project, so the project must not be edited while polling runs.
        ShowProjectCommands(*this, false);
        Links->StartTimer(BeginAlarmConnection());
    } else {
        ResetSlotStates();
        // Nothing connected, so button and flag return to stopped, while the error marks of the
        // failed ports remain.
        StartStopTransmision->setChecked(false);
        TransmissionOn.store(false, std::memory_order_release);
        Links->StopTimer();
        UpdateStatusBar(0);
    }
    UpdateAlarmIndicators();
}

void TFMain::DisconnectSlots()
{
    const DateTimeValue moment = NowDateTimeValue();
    // The timer's thread is joined before any port closes.
    if (Links)
        Links->StopTimer();
    for (uint32_t slot = 0; slot < SerialSlotCount; ++slot) {
        SlotState &state = SlotStates[slot];
        // A slot marked connected implies that Links exists, as ConnectSlots creates it before
        // marking any slot.
        if (Project.Slots[slot].active == 0 || !state.SlotConnected)
            continue;
        Links->CloseSerial(slot);
        state.SlotConnected = false;
        state.SlotBusy = false;
        ReportSlotEvent(slot, ComSlotText(slot, "Rozłączono poprawnie"), moment, static_cast<int32_t>(slot + 1),
                        ComDisconnected);
    }
    SlotState &eth = SlotStates[EthSlot];
    if (Project.ethslot1_active != 0 && eth.SlotConnected) {
        Links->CloseEthernet();
        eth.SlotConnected = false;
        eth.SlotBusy = false;
        ReportSlotEvent(EthSlot, QStringLiteral("ETH Slot: Rozłączono poprawnie"), moment, -1, EthDisconnected);
    }
    // Comes after the closing steps, which tell by SlotConnected what to close and report.
    ResetSlotStates();
    TransPB->SetPosition(0);
    UpdateStatusBar(1);
    ClearAlarmStates();
    Dispatcher.ClearFifteenSecondFlag();
    ShowProjectCommands(*this, true);

    // The project's counts are capped at the array sizes because they index ValueDirty.
    const uint32_t devices = std::min<uint32_t>(Project.DeviceCount, MaxDevices);
    for (uint32_t d = 0; d < devices; ++d) {
        const uint32_t values = std::min<uint32_t>(Project.Components[d].Count, MaxValues);
        for (uint32_t v = 0; v < values; ++v) {
            RefreshValueDisplay(d, v, true);
            ValueDirty[d][v].store(0, std::memory_order_release);
        }
    }
}

void TFMain::StopTransmission()
{
    // setChecked emits no clicked signal, so the handler is called by hand and finds the button
    // already off.
    StartStopTransmision->setChecked(false);
    {
        // A refusal inside the handler would flip the button back to checked and leave the slots
        // open; the bypass lasts for this block only.
        const ScopedStartStopBypass bypass;
        StartStopTransmisionClick();
    }
    ClearAlarmStates();
}

void TFMain::ShowTerminalButtonClick()
{
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const bool active = slot == EthSlot ? Project.ethslot1_active != 0 : Project.Slots[slot].active != 0;
        // The tab is looked up by its page, so the tab order need not match the slot numbers.
        FTerminal->TerminalPage->setTabVisible(FTerminal->TerminalPage->indexOf(FTerminal->SlotPages[slot]), active);
    }
    if (ShowTerminalButton->isChecked())
        FTerminal->show();
    else
        FTerminal->close();
}

} // namespace zorva

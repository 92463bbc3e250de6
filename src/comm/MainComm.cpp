#include "project/Main.h"

#include "comm/Terminal.h"
#include "config/Permission.h"
#include "views/StatusBar.h"

#include <QToolButton>

namespace zorva {

void TFMain::StartStopTransmisionClick()
{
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
    if (on)
        ConnectSlots();
    else
        DisconnectSlots();
}

// Opening the slots, the queues and the timer come with the transmission work.
void TFMain::ConnectSlots()
{
}

void TFMain::DisconnectSlots()
{
}

void TFMain::StopTransmission()
{
    StartStopTransmision->setChecked(false);
    const ScopedStartStopBypass bypass;
    StartStopTransmisionClick();
}

void TFMain::ShowTerminalButtonClick()
{
    if (ShowTerminalButton->isChecked())
        FTerminal->show();
    else
        FTerminal->close();
}

} // namespace zorva

#include "project/Main.h"

#include "views/ComponentPanels.h"
#include "views/MinMaxReset.h"

namespace zorva {

void TFMain::PopupMenuComponent_ClearMinMaxClick()
{
    // The device menu was opened on a control whose name ends with the device index.
    ResetDeviceMinMaxCommand(NameSuffixToInt(PopupControlName, 3));
}

void TFMain::PopupMenuPanel_ClearAllMinMaxClick()
{
    ResetAllMinMaxCommand();
}

void TFMain::PopupMenuPanel_ClearOnlineClick()
{
    ResetOnlineBufferCommand();
}

void TFMain::PopupMenuPanel_ClearChartClick()
{
    ResetChartCommand(*Chart);
}

void TFMain::ZerujBiforONLINE1Click()
{
    PopupMenuPanel_ClearOnlineClick();
}

void TFMain::MenuItem1Click()
{
    PopupMenuPanel_ClearChartClick();
}

} // namespace zorva

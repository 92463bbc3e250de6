// The main window's device operations: the two popup menus of the map and their device commands.

#include "config/Mycomponent.h"
#include "record/Permission.h"
#include "platform/Dialogs.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "record/CopyPlacement.h"
#include "project/Copycomponent.h"
#include "record/Groups.h"
#include "project/Main.h"
#include "project/PopupMenus.h"
#include "record/Myproject.h"
#include "project/Alarm.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/Info.h"
#include "views/MapArea.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>

#include <initializer_list>
#include <utility>

namespace zorva {

namespace {

// The device of the panel the menu was opened on; false when the name names no device of the
// project (the menu outlived its device).
bool PopupDevice(const TFMain &main, uint32_t &device)
{
    // The last three characters of the control's name are the device index: with 5 devices in the
    // project, the suffix 004 is accepted and 005 refused. The output is written in both cases, so
    // callers must use it only after a true result.
    device = static_cast<uint32_t>(NameSuffixToInt(main.PopupControlName, 3)) & 0xFF;
    return device < Project.DeviceCount;
}

} // namespace

// Each row gives an entry's object name, caption, handler and, where one is needed, the permission
// to ask for. ShowMenuCommands in MainComm.cpp looks entries up by these object names, so a name
// changed here must be changed in its lists as well.
void TFMain::BuildDeviceMenus()
{
    // The exports ask for no permission: they change nothing in the project.
    PopupMenuPanel = BuildMenu(*this, this, "PopupMenuPanel",
                               {
                                   {"PopupMenuPanel_Addcomponent", "Dodaj urządzenie",
                                    &TFMain::PopupMenuPanel_AddcomponentClick, PermComponents},
                                   {"PopupMenuPanel_ClearAllMinMax", "Resetuj MIN / MAX dla projektu",
                                    &TFMain::PopupMenuPanel_ClearAllMinMaxClick},
                                   {"PopupMenuPanel_ClearOnline", "Resetuj bufor ONLINE",
                                    &TFMain::PopupMenuPanel_ClearOnlineClick},
                                   {"PopupMenuPanel_ClearChart", "Resetuj wykres", &TFMain::PopupMenuPanel_ClearChartClick},
                                   {"N2", nullptr, nullptr},
                                   {"Eksportujdoxml1", "Eksportuj do *.xml", &TFMain::Eksportujdoxml1Click},
                                   {"Eksportujdodev1", "Eksportuj do *.dev", &TFMain::Eksportujdodev1Click},
                                   {"Eksportujdocsv1", "Eksportuj do *.csv", &TFMain::Eksportujdocsv1Click},
                               });
    // The first five entries change the device list or a device's record and are hidden while
    // transmission runs; the ones after the divider stay available.
    PopupMenuComponent = BuildMenu(
        *this, this, "PopupMenuComponent",
        {
            {"PopupMenuComponent_Edit", "Edytuj urządzenie", &TFMain::PopupMenuComponent_EditClick, PermComponents},
            {"PopupMenuComponent_Delete", "Usuń urządzenie", &TFMain::PopupMenuComponent_DeleteClick, PermComponents},
            {"PopupMenuComponent_Copy", "Kopiuj urządzenie", &TFMain::PopupMenuComponent_CopyClick, PermComponents},
            {"PopupMenuComponent_Change", "Zamień kolejność", &TFMain::PopupMenuComponent_ChangeClick, PermComponents},
            {"PopupMenuComponent_ChangeCancel", "Anuluj zamianę", &TFMain::PopupMenuComponent_ChangeCancelClick, PermComponents},
            {"", nullptr, nullptr},
            {"PopupMenuComponent_Setalarm", "Ustaw alarmy", &TFMain::PopupMenuComponent_SetalarmClick, PermAlarmThresholds},
            {"PopupMenuComponent_Coment", "Komentarz", &TFMain::PopupMenuComponent_ComentClick, PermComments},
            {"PopupMenuComponent_ClearMinMax", "Resetuj MIN / MAX", &TFMain::PopupMenuComponent_ClearMinMaxClick},
            {"PopupMenuComponent_Info", "Info...", &TFMain::PopupMenuComponent_InfoClick},
        });
}

void TFMain::PopupMenuPanel_AddcomponentClick()
{
    // A full project ignores the command without a message.
    if (Project.DeviceCount < MaxDevices)
        ShowAddComponentDialog();
}

void TFMain::PopupMenuComponent_EditClick()
{
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    // Panel positions are written to the records first, so that the form loads the device with the
    // place its panel has now.
    SavePanelPositions();
    FComponent->EditedComponent = device;
    FComponent->NewComponent = 0;
    LoadComponentToForm(*FComponent, device);
    FComponent->PageControl1->setCurrentWidget(FComponent->TabSheet1);
    ResetEditorState(*FComponent);
    // An editor still open from an add is taken over: a shown window cannot become modal.
    FComponent->hide();
    FComponent->exec();
}

void TFMain::PopupMenuComponent_DeleteClick()
{
    if (ShowMessage(QStringLiteral("Czy na pewno chcesz usunąć urządzenie?"), QStringLiteral("Usuń urządzenie"),
                    DialogButtons::YesNo, DialogIcon::Question, this) != DialogResult::Yes)
        return;
    // Looked up after the question is answered, so the index is checked against the project as it
    // is at that moment.
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    DeleteComponent(device);
    // DeleteComponent leaves saving to its caller.
    SaveProjectButtonClick();
}

void TFMain::PopupMenuComponent_CopyClick()
{
    uint32_t source = 0;
    if (!PopupDevice(*this, source) || Project.DeviceCount >= MaxDevices)
        return;
    const QWidget *panel = ControlsOf(source).Panel;
    if (!panel)
        return;
    // The record holds the panel's place: the popup stored it when it opened.
    const ComponentRecord &original = Project.Components[source];
    // The position comes from the record, the size from the live panel.
    const QRect place(QPoint(original.Left, original.Top), panel->size());
    FCopyComponent->Prepare(WideBufferToString(original.Name), CopyGridLimits(MapPanel->size(), place));
    FCopyComponent->exec();
    if (!FCopyComponent->CopyConfirmed)
        return;

    const QString startText = FCopyComponent->count_start->text();
    // An empty result means the text is no usable number; the message quotes it and nothing is
    // copied.
    const std::optional<int32_t> start = ParseStartNumber(startText);
    if (!start) {
        ShowMessage(QLatin1Char('\'') + startText + QStringLiteral("' is not a valid integer value"), QString(),
                    DialogButtons::Ok, DialogIcon::Error, this);
        return;
    }
    // The last argument is the room left in the project: with three places free, no more than
    // three copies can be taken. The check at the top has already ruled out a full project.
    const CopyPlan plan = PlanCopies({{FCopyComponent->UpDownX->value(), FCopyComponent->UpDownY->value()},
                                      place,
                                      original.Address,
                                      FCopyComponent->Inc_add->isChecked(),
                                      FCopyComponent->name->text(),
                                      *start,
                                      MaxDevices - static_cast<int>(Project.DeviceCount)});
    // The address travels in one byte of the frame: past 255 it would wrap to the broadcast address.
    if (!plan.addressesFit) {
        ShowMessage(QStringLiteral("Nie można skopiować urządzenia: adres ostatniej kopii przekroczyłby 255. "
                                   "Zmniejsz liczbę kopii albo wyłącz inkrementację adresu."),
                    QStringLiteral("Kopiuj urządzenie"), DialogButtons::Ok, DialogIcon::Warning, this);
        return;
    }

    // Copies are appended, taking the indices from first up to but not including end: 5 devices
    // and 3 copies give 5, 6 and 7. Existing devices keep their indices, so their panels stay and
    // DeviceIndicesChanged is not needed here, unlike after a delete or a swap.
    const uint32_t first = Project.DeviceCount;
    const uint32_t end = first + AppendDeviceCopies(Project, source, plan.copies);
    // The new indices get empty run-time rows before any view is built on them.
    ClearDeviceRuntimeRows(first, end);
    for (uint32_t index = first; index < end; ++index)
        CreateComponentPanel(Project.Components[index], index, true);
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(*Chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
}

// Works in two clicks: the first marks a device, the second, on another panel, exchanges the two
// and rebuilds and saves everything that depends on their order.
void TFMain::PopupMenuComponent_ChangeClick()
{
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    // A mark whose device has left the project (deleted, another project opened) marks anew.
    if (!SwapPending || SwapFirst >= Project.DeviceCount) {
        SwapFirst = device;
        SwapPending = 1;
        return;
    }
    // Records and run-time rows are exchanged together, so that each device keeps its own values
    // under its new index.
    SwapDeviceRecords(Project, SwapFirst, device);
    SwapDeviceRuntimeRows(SwapFirst, device);
    DeviceIndicesChanged();
    // After the exchange each of the two records takes the other's panel position.
    SavePanelPositions();
    // The old panels may go only now: SavePanelPositions above still needed them.
    DestroyComponentPanels();
    DestroyShowBoxes();
    CreateAllComponentPanels();
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(*Chart, Project);
    SetupProjectTables();
    SaveProjectButtonClick();
    SwapPending = 0;
}

void TFMain::DeleteComponent(uint32_t index)
{
    if (index >= DevicesInUse(Project))
        return;
    // Must run while panels and records still agree on their indices. Removing device 2 of 5 turns
    // devices 3 and 4 into 2 and 3, so positions saved after that would land in the wrong records.
    // The panels are destroyed before the removal for the same reason.
    SavePanelPositions();
    DestroyComponentPanels();
    DestroyShowBoxes();

    RemoveDeviceRecord(Project, index);
    // The run-time rows move along with the records, otherwise the devices after the removed one
    // would show their neighbours' values.
    MoveDeviceRowsOnDelete(index);
    DeviceIndicesChanged();

    CreateAllComponentPanels();
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(*Chart, Project);
    SetupProjectTables();
    // The removed device's alarms are gone with its rows.
    UpdateAlarmIndicators();
}

void TFMain::DeviceIndicesChanged()
{
    SwapPending = 0;
    // The null tests let this run when the forms do not exist, and the visibility tests leave a
    // form that is not open alone.
    if (FComent && FComent->isVisible())
        FComent->close();
    if (FAlarm && FAlarm->isVisible())
        FAlarm->close();
}

void TFMain::PopupMenuComponent_ChangeCancelClick()
{
    // SwapFirst may keep its old index, as it is read only while SwapPending is set.
    SwapPending = 0;
}

void TFMain::PopupMenuComponent_SetalarmClick()
{
    uint32_t device = 0;
    // When the menu has outlived its device, the command does nothing and gives no message.
    if (PopupDevice(*this, device))
        ShowAlarmSettings(*FAlarm, device);
}

void TFMain::PopupMenuComponent_ComentClick()
{
    uint32_t device = 0;
    if (PopupDevice(*this, device))
        FComent->ShowFor(device);
}

void TFMain::PopupMenuComponent_InfoClick()
{
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    ShowComponentInfo(*FInfo, device);
    BuildComponentInfoText(*FInfo, device);
}

} // namespace zorva

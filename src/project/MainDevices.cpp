// The main window's device operations: the two popup menus of the map and their device commands.

#include "config/Mycomponent.h"
#include "config/Permission.h"
#include "platform/Dialogs.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "project/CopyPlacement.h"
#include "project/Copycomponent.h"
#include "project/Groups.h"
#include "project/Main.h"
#include "project/Myproject.h"
#include "recording/Alarm.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/Info.h"
#include "views/MapArea.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>

#include <initializer_list>
#include <utility>

namespace zorva {

namespace {

// One entry of a popup menu: a separator when it has no caption; bound to nothing when it has no
// handler.
struct MenuEntry {
    const char *name;
    const char *caption; // UTF-8
    void (TFMain::*handler)();
};

QMenu *BuildMenu(TFMain &main, const char *name, std::initializer_list<MenuEntry> entries)
{
    auto *menu = new QMenu(&main);
    menu->setObjectName(QLatin1String(name));
    for (const MenuEntry &entry : entries) {
        QAction *action = entry.caption ? menu->addAction(QString::fromUtf8(entry.caption)) : menu->addSeparator();
        action->setObjectName(QLatin1String(entry.name));
        if (const auto handler = entry.handler)
            QObject::connect(action, &QAction::triggered, &main, [&main, handler] { (main.*handler)(); });
    }
    return menu;
}

// The device of the panel the menu was opened on; false when the name names no device of the
// project (the menu outlived its device).
bool PopupDevice(const TFMain &main, uint32_t &device)
{
    device = static_cast<uint32_t>(NameSuffixToInt(main.PopupControlName, 3)) & 0xFF;
    return device < Project.DeviceCount;
}

} // namespace

void TFMain::BuildDeviceMenus()
{
    // The three exports are bound by the export work.
    PopupMenuPanel = BuildMenu(*this, "PopupMenuPanel",
                               {
                                   {"PopupMenuPanel_Addcomponent", "Dodaj urządzenie",
                                    &TFMain::PopupMenuPanel_AddcomponentClick},
                                   {"PopupMenuPanel_ClearAllMinMax", "Resetuj MIN / MAX dla projektu",
                                    &TFMain::PopupMenuPanel_ClearAllMinMaxClick},
                                   {"PopupMenuPanel_ClearOnline", "Resetuj bufor ONLINE",
                                    &TFMain::PopupMenuPanel_ClearOnlineClick},
                                   {"PopupMenuPanel_ClearChart", "Resetuj wykres", &TFMain::PopupMenuPanel_ClearChartClick},
                                   {"N2", nullptr, nullptr},
                                   {"Eksportujdoxml1", "Eksportuj do *.xml", nullptr},
                                   {"Eksportujdodev1", "Eksportuj do *.dev", nullptr},
                                   {"Eksportujdocsv1", "Eksportuj do *.csv", nullptr},
                               });
    PopupMenuComponent = BuildMenu(
        *this, "PopupMenuComponent",
        {
            {"PopupMenuComponent_Edit", "Edytuj urządzenie", &TFMain::PopupMenuComponent_EditClick},
            {"PopupMenuComponent_Delete", "Usuń urządzenie", &TFMain::PopupMenuComponent_DeleteClick},
            {"PopupMenuComponent_Copy", "Kopiuj urządzenie", &TFMain::PopupMenuComponent_CopyClick},
            {"PopupMenuComponent_Change", "Zamień kolejność", &TFMain::PopupMenuComponent_ChangeClick},
            {"PopupMenuComponent_ChangeCancel", "Anuluj zamianę", &TFMain::PopupMenuComponent_ChangeCancelClick},
            {"", nullptr, nullptr},
            {"PopupMenuComponent_Setalarm", "Ustaw alarmy", &TFMain::PopupMenuComponent_SetalarmClick},
            {"PopupMenuComponent_Coment", "Komentarz", &TFMain::PopupMenuComponent_ComentClick},
            {"PopupMenuComponent_ClearMinMax", "Resetuj MIN / MAX", &TFMain::PopupMenuComponent_ClearMinMaxClick},
            {"PopupMenuComponent_Info", "Info...", &TFMain::PopupMenuComponent_InfoClick},
        });
}

void TFMain::PopupMenuPanel_AddcomponentClick()
{
    if (CheckPermission(PermComponents))
        return;
    if (Project.DeviceCount < MaxDevices)
        ShowAddComponentDialog();
}

void TFMain::PopupMenuComponent_EditClick()
{
    if (CheckPermission(PermComponents))
        return;
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    SavePanelPositions();
    FComponent->EditedComponent = device;
    FComponent->NewComponentMode = 0;
    LoadComponentToForm(*FComponent, device);
    FComponent->PageControl1->setCurrentWidget(FComponent->TabSheet1);
    ResetEditorState(*FComponent);
    // An editor still open from an add is taken over: a shown window cannot become modal.
    FComponent->hide();
    FComponent->exec();
}

void TFMain::PopupMenuComponent_DeleteClick()
{
    if (CheckPermission(PermComponents))
        return;
    if (ShowMessage(QStringLiteral("Czy na pewno chcesz usunąć urządzenie?"), QStringLiteral("Usuń urządzenie"),
                    DialogButtons::YesNo, DialogIcon::Question, this) != DialogResult::Yes)
        return;
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    DeleteComponent(device);
    SaveProjectButtonClick();
}

void TFMain::PopupMenuComponent_CopyClick()
{
    if (CheckPermission(PermComponents))
        return;
    uint32_t source = 0;
    if (!PopupDevice(*this, source) || Project.DeviceCount >= MaxDevices)
        return;
    const QWidget *panel = ControlsOf(source).Panel;
    if (!panel)
        return;
    // The record holds the panel's place: the popup stored it when it opened.
    const ComponentRecord &original = Project.Components[source];
    const QRect place(QPoint(original.Left, original.Top), panel->size());
    FCopyComponent->Prepare(WideBufferToString(original.Name), CopyGridLimits(MapPanel->size(), place));
    FCopyComponent->exec();
    if (!FCopyComponent->CopyConfirmed)
        return;

    const QString startText = FCopyComponent->count_start->text();
    const std::optional<int32_t> start = ParseStartNumber(startText);
    if (!start) {
        ShowMessage(QLatin1Char('\'') + startText + QStringLiteral("' is not a valid integer value"), QString(),
                    DialogButtons::Ok, DialogIcon::Error, this);
        return;
    }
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

    for (const CopyPlacement &placement : plan.copies) {
        const uint32_t index = Project.DeviceCount;
        ComponentRecord &copy = Project.Components[index];
        copy = Project.Components[source];
        copy.Left = placement.left;
        copy.Top = placement.top;
        copy.Address = placement.address;
        if (!placement.name.isEmpty())
            CopyStringToWideBuffer(copy.Name, placement.name);
        AddDeviceToGroupCounters(Project, copy);
        CreateComponentPanel(copy, index, true);
        Project.DeviceCount = index + 1;
    }
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(*Chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
}

void TFMain::PopupMenuComponent_ChangeClick()
{
    if (CheckPermission(PermComponents))
        return;
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    // A mark whose device has left the project (deleted, another project opened) marks anew.
    if (!SwapPending || SwapFirst >= Project.DeviceCount) {
        SwapFirst = device;
        SwapPending = 1;
        return;
    }
    std::swap(Project.Components[SwapFirst], Project.Components[device]);
    SwapDeviceRuntimeRows(SwapFirst, device);
    // After the exchange each of the two records takes the other's panel position.
    SavePanelPositions();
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

void TFMain::PopupMenuComponent_ChangeCancelClick()
{
    if (CheckPermission(PermComponents))
        return;
    SwapPending = 0;
}

void TFMain::PopupMenuComponent_SetalarmClick()
{
    if (CheckPermission(PermAlarmThresholds))
        return;
    uint32_t device = 0;
    if (PopupDevice(*this, device))
        ShowAlarmSettings(device);
}

void TFMain::PopupMenuComponent_ComentClick()
{
    if (CheckPermission(PermComments))
        return;
    uint32_t device = 0;
    if (PopupDevice(*this, device))
        FComent->ShowFor(device);
}

void TFMain::PopupMenuComponent_InfoClick()
{
    uint32_t device = 0;
    if (!PopupDevice(*this, device))
        return;
    ShowComponentInfo(device);
    BuildComponentInfoText(device);
}

} // namespace zorva

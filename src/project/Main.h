#pragma once

// The main window: the program's frame. One header; its code lies in files by topic:
// Main.cpp (start, frame, close, save, open), MainWiring.cpp (the hooks and sinks the subsystems
// reach the frame through), MainDispatcher.cpp (the dispatcher), MainComm.cpp (transmission),
// MainViews.cpp (views and view buttons), MainTables.cpp (the reset commands), MainDevices.cpp
// (device operations), MainLogin.cpp (the login button).

#include "project/MainDispatcher.h"
#include "project/MainForms.h"
#include "views/ViewWidgets.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QButtonGroup;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QTableView;
class QToolButton;

namespace zorva {

class CDataBase;
class DeviceMap;
class ProjectTreeView;
class RunningTransmission;
class SingleInstance;
class StatusPanels;
class TimeChart;
class TransProgressBar;
struct SlotEvent;

// The controls of the main window. Only the window writes them; its views get the ones they draw
// into through their registry, its dialogs and tests read them through TFMain::Controls().
struct MainWindowControls {
    // Top bar.
    QFrame *TopPanel;
    QToolButton *ButtonMap;
    QToolButton *ButtonShow;
    QToolButton *ButtonTable;
    QToolButton *ButtonTableView;
    QToolButton *ButtonChart;
    QToolButton *ButtonAlarm;
    QButtonGroup *ViewButtons;
    QToolButton *FolderButton;
    QToolButton *HelpButton;

    // Right bar.
    QFrame *RightPanel;
    QToolButton *LoginButton;
    QToolButton *ShowTreeButton;
    QToolButton *ShowTerminalButton;
    QToolButton *StartStopTransmision;
    QLabel *AlarmCom;
    QLabel *AlarmVal;
    QLabel *AlarmXXX;
    QToolButton *ReportButton;
    QToolButton *SaveProjectButton;
    QToolButton *ReadProjectButton;
    QToolButton *OptionstButton;

    ProjectTreeView *ProjectTree;

    // The six pages, one shown at a time.
    QFrame *PageMapPanel;
    DeviceMap *MapPanel;
    QLabel *MapPanelImage;
    QFrame *PageShowPanel;
    QScrollArea *ValueBox;
    QFrame *PageTablePanel;
    QTableView *ProjectTable;
    QFrame *PageChartPanel;
    TimeChart *Chart;
    QFrame *PageAlarmPanel;
    QTableView *AlarmTable;
    QFrame *PageTableViewPanel;
    QTableView *ProjectTableView;

    StatusPanels *StatusBar;
    QLabel *ImageTrans;
    QLabel *ImageSaveOnline;
    QLabel *ImageFtp;
    TransProgressBar *TransPB;
};

class TFMain : public QWidget, private MainWindowControls {
    Q_OBJECT
public:
    explicit TFMain(StartSettings settings, QWidget *parent = nullptr);
    ~TFMain() override;

    // The rest of the start. False when another copy of the program runs: it has then shown its
    // message, touched no file, and the program must end at once.
    bool FormCreate();
    // The close request: permission, then confirmation. True lets the window close.
    bool FormCloseQuery();
    void FormClose();
    // The close that logout and shutdown ask for: the close of the window without its request,
    // and without a message box that waits.
    void CloseUnasked();
    // Stops the I/O lanes: the files lane after all it was given, the server lanes within their
    // close limit (a running exchange aborted). Logs what each had to drop.
    void StopIoLanes();

    void HelpButtonClick();
    void FolderButtonClick();
    // The hidden "Raport" button: the report permission check and nothing more; the report dialog
    // opens through TFReport::OpenChecked.
    void ReportButtonClick();
    // overwriteAgreed: the operator has already agreed to replace another project's file of the
    // project's name.
    void SaveProjectButtonClick(bool overwriteAgreed = false);
    void ReadProjectButtonClick();
    // "Opcje": the options dialog, loaded from the project, on its first page.
    void OptionstButtonClick();
    // The login / logout toggle (MainLogin.cpp); the button has toggled when it runs.
    void LoginButtonClick();

    // Transmission (comm/MainComm.cpp).
    void StartStopTransmisionClick();
    void ConnectSlots();
    void DisconnectSlots();
    // Stops transmission before another project is loaded.
    void StopTransmission();
    void ShowTerminalButtonClick();

    // Views (views/MainViews.cpp).
    void ButtonMapClick();
    void ShowTreeButtonClick();
    void FormResize();

    // One pass of the dispatcher; normally queued by Dispatcher's wake.
    void ApplicationIdle() { Dispatcher.ApplicationIdle(); }

    const MainWindowControls &Controls() const { return *this; }

    // Members created at start.
    std::shared_ptr<CDataBase> Database;
    uint32_t VersionMajor = 0;
    uint32_t VersionMinor = 0;
    QString ConfigPath;
    uint32_t ProjectFolderCount = 0;
    // The down state of StartStopTransmision as last taken by its handler; read on every thread.
    std::atomic<bool> TransmissionOn{false};
    // The hand-offs from the timer thread (flags, mail queue, test alarm) and their dispatcher.
    MainDispatcher Dispatcher;


    // Popup menus of the map and of a device panel; built by the device operations, opened by the
    // map area on a right click. PopupControlName is the objectName of the control the device menu
    // was opened on (its last three characters are the device index).
    QMenu *PopupMenuPanel = nullptr;
    QMenu *PopupMenuComponent = nullptr;
    QString PopupControlName;
    // The last left click on the map: where a new device's panel goes.
    int MapClickX = 0;
    int MapClickY = 0;

    // --- Transmission (MainComm.cpp) ---
    // The serial ports, the Ethernet client, the 10 ms timer TransZylTimer and the polling
    // sequence; made with the window.
    std::unique_ptr<RunningTransmission> Transmission;

    // --- Map, device panels, indicator boxes (views) ---
    // The map is being panned by its background, from the map point grabbed.
    bool MapPanning = false;
    int MapPanStartX = 0;
    int MapPanStartY = 0;
    // The mouse events of MapPanelImage (x, y in map pixels) and of every device panel (the sender).
    void MapPanelImageMouseDown(Qt::MouseButton button, int x, int y);
    void MapPanelImageMouseMove(int x, int y);
    void MapPanelImageMouseUp(Qt::MouseButton button, int x, int y);
    void MapPanelImageContextPopup(const QPoint &globalPos);
    void ComponentMouseDown(QWidget *sender, Qt::MouseButton button);
    void ComponentMouseUp(QWidget *sender, Qt::MouseButton button);
    void ComponentContextPopup(QWidget *sender, const QPoint &globalPos);
    // Routes the map image's mouse events and the map page's size changes to the handlers above;
    // FormResize binds them on its first call, at the start.
    void BindMapHandlers();
    QObject *MapEvents = nullptr;
    // Removes device `index` from the project with its run-time rows and rebuilds the views.
    // Saving is the caller's.
    void DeleteComponent(uint32_t index);

    // --- Tables, tree, charts, MIN/MAX (views) ---
    // The reset commands of the popup menus (views/MainTables.cpp): "Resetuj MIN / MAX" of the
    // device popup; "Resetuj MIN / MAX dla projektu", "Resetuj bufor ONLINE" and "Resetuj wykres" of
    // the map's popup; the entries of the online buffer's and the chart's own popups.
    void PopupMenuComponent_ClearMinMaxClick();
    void PopupMenuPanel_ClearAllMinMaxClick();
    void PopupMenuPanel_ClearOnlineClick();
    void PopupMenuPanel_ClearChartClick();
    void ZerujBiforONLINE1Click();
    void MenuItem1Click();
    // Made with its grid: the online buffer's popup (the chart makes its own, Chart->PopupMenu()).
    QMenu *PopupMenuBuferOnline = nullptr;

    // --- Device operations (project) ---
    // The map's popup PopupMenuPanel and the device panels' popup PopupMenuComponent, with their
    // entries; once, from the constructor (project/MainDevices.cpp).
    void BuildDeviceMenus();
    void PopupMenuPanel_AddcomponentClick();
    void PopupMenuComponent_EditClick();
    void PopupMenuComponent_DeleteClick();
    void PopupMenuComponent_CopyClick();
    void PopupMenuComponent_ChangeClick();
    void PopupMenuComponent_ChangeCancelClick();
    void PopupMenuComponent_SetalarmClick();
    void PopupMenuComponent_ComentClick();
    void PopupMenuComponent_InfoClick();
    // The exports of the map's popup (project/MainExports.cpp): the sensor list, the gateway
    // export dialog (shown without waiting), the device configuration.
    void Eksportujdoxml1Click();
    void Eksportujdodev1Click();
    void Eksportujdocsv1Click();
    // The swap: 1 while a first device (SwapFirst) is marked.
    uint8_t SwapPending = 0;
    uint32_t SwapFirst = 0;
    // The device indices no longer name the devices they named (a delete, a swap, another or a new
    // project): what remembered an index lets go of it, as it would now reach another device. The
    // comment dialog and the alarm threshold form close without storing; a marked swap ends.
    void DeviceIndicesChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildTopBar();
    void BuildRightBar();
    void BuildPages();
    void BuildStatusBar();
    void PlaceStatusBarChildren();
    void ConnectHandlers();
    bool SaveProjectTo(const QString &path);
    // The close's save of the live project to the file it came from.
    void SaveProjectAtClose();
    // MainWiring.cpp: hands the view widgets to the views and installs every hook and sink the
    // subsystems reach the frame through; taken back by the destructor.
    void InstallSubsystemHooks();
    void RemoveSubsystemHooks();
    // The event log, program-event file and database parts of a slot's start or stop.
    void ReportSlotEvents(const std::vector<SlotEvent> &events);
    void BuildTablePopups();

    ViewWidgets m_views;

    StartSettings m_settings;
    // Held from FormCreate until the program ends.
    std::unique_ptr<SingleInstance> m_instance;
    bool m_closeUnasked = false;
};

// The program's file version: 2.0 from the build.
void GetProgramVersion(TFMain &form, uint32_t &major, uint32_t &minor);
// mode non-zero: create "config.ini" with the defaults when missing, then read and apply it;
// mode 0: write the window's placement, state, tree and view into it.
void LoadSaveWindowSettings(TFMain &form, int mode);
// Presses the view button of the index (0 map, 1 alarms, 2 charts, 3 indicators, 4 online
// buffer, 5 value table; any other the map) without showing its page.
void SetViewButton(TFMain &form, int index);
// The index of the first view button found down, 0 when none is.
int GetViewIndex(const TFMain &form);

} // namespace zorva

/*
 * Ties the main window to the subsystems that report to it. Installing fills one table of widget
 * pointers, registers callbacks for readings, alarms, events, online rows and chart bitmaps, and
 * ends by building the transmission with hooks that lead mostly to the window's dispatcher.
 * Several callbacks capture the window itself, so they must be removed before it is destroyed.
 */
#include "project/Main.h"

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "project/PopupMenus.h"
#include "project/Terminal.h"
#include "recording/Alarms.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/RecordFiles.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/StatusBar.h"
#include "views/MinMax.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace zorva {

namespace {

// Passes the transmission's lines on to the terminal window, swapping the arguments: the slot
// comes first here and second there. The zorva:: prefix is needed, as this method hides the free
// function of the same name.
class TerminalWindowSink final : public TerminalSink {
public:
    void AddTerminalLine(uint32_t slot, const QString &line) override { zorva::AddTerminalLine(line, slot); }
};

// The sink is built on the first call and lives until the program ends, so the reference stays
// valid for as long as a transmission may use it.
TerminalSink &TerminalWindow()
{
    static TerminalWindowSink sink;
    return sink;
}

} // namespace

// Needs the window's widgets to exist already, since their pointers are copied as they are now.
void TFMain::InstallSubsystemHooks()
{
    m_views.Window = this;
    m_views.PageMapPanel = PageMapPanel;
    m_views.MapPanel = MapPanel;
    m_views.MapPanelImage = MapPanelImage;
    m_views.ValueBox = ValueBox;
    m_views.ProjectTable = ProjectTable;
    m_views.ProjectTableView = ProjectTableView;
    m_views.AlarmTable = AlarmTable;
    m_views.ProjectTree = ProjectTree;
    m_views.PageChartPanel = PageChartPanel;
    m_views.Chart = Chart;
    m_views.AlarmCom = AlarmCom;
    m_views.AlarmVal = AlarmVal;
    m_views.AlarmXXX = AlarmXXX;
    m_views.StatusBar = StatusBar;
    m_views.ImageTrans = ImageTrans;
    m_views.ImageSaveOnline = ImageSaveOnline;
    m_views.TransPB = TransPB;
    // Passed by address, so that later changes of the flag are visible through the table; the
    // version numbers below are plain copies.
    m_views.TransmissionOn = &TransmissionOn;
    m_views.VersionMajor = VersionMajor;
    m_views.VersionMinor = VersionMinor;
    SetViewWidgets(&m_views);

    // One value's way to the screen: the parser stores it (and its MIN/MAX) and the dispatcher
    // judges its alarms, both on the timer's thread; the dispatcher draws it at display rate. The
    // alarms' events reach the event table through the sink.
    SetStoredReadingHook([](uint32_t device, uint32_t value, float reading, DateTimeValue time) {
        UpdateMinMax(reading, device, value, time);
    });
    // The first callback only marks one value of one device; the drawing itself waits for the
    // drawValues hook below. The second refreshes the shared alarm indicators.
    SetAlarmRedraws({[this](uint32_t device, uint32_t value) { Dispatcher.MarkForDrawing(device, value); },
                     [] { UpdateAlarmIndicators(); }});
    SetEventSink([](const EventRecord &event) {
        InsertAlarmTableRow(event.Date, event.Clock, event.DeviceName, event.ValueName, event.Text);
    });
    SetOnlineRowSink([](DateTimeValue time) { AddOnlineBufferRow(time); });
    // A chart that cannot be saved costs its bitmap only.
    SetChartBitmapHook([this](const QString &path) { SaveChartBitmap(*Chart, path); });

    // With the window as the context object, Qt drops these connections when the window is
    // destroyed.
    connect(MapPanel, &DeviceMap::PanelPressed, this,
            [this](QWidget *panel, Qt::MouseButton button) { ComponentMouseDown(panel, button); });
    connect(MapPanel, &DeviceMap::PanelReleased, this,
            [this](QWidget *panel, Qt::MouseButton button) { ComponentMouseUp(panel, button); });
    connect(MapPanel, &DeviceMap::PanelMenuRequested, this,
            [this](QWidget *panel, const QPoint &globalPos) { ComponentContextPopup(panel, globalPos); });

    TransmissionHooks hooks;
    hooks.valuesTaken = [this] { Dispatcher.JudgeTakenValues(); };
    hooks.drawValues = [this] { Dispatcher.DrawJudgedValues(); };
    hooks.showProgress = [this](uint32_t position) {
        TransPB->SetPosition(position);
        UpdateStatusBar(1);
    };
    hooks.testAlarm = [](uint32_t number) { LogEvent(-1, 0, EventTestAlarm, number); };
    hooks.recordDue = [this](DateTimeValue time) { Dispatcher.RaiseRecordFlag(time); };
    hooks.exportDue = [this](DateTimeValue time, bool packet, bool html) {
        Dispatcher.RaiseExportFlags(time, packet, html);
    };
    hooks.alarmSecond = [] { CountDownAlarmDelays(); };
    hooks.fifteenSeconds = [this] { Dispatcher.RaiseFifteenSecondFlag(); };
    // The hooks are moved into the transmission, so the local must be complete by now and is not
    // used again.
    Transmission = std::make_unique<RunningTransmission>(TerminalWindow(), std::move(hooks));
}

// Takes the registrations back in the reverse order of their installation, with the widget table
// last, so no callback is left registered after the widgets it draws on are withdrawn.
void TFMain::RemoveSubsystemHooks()
{
    SetChartBitmapHook({});
    SetOnlineRowSink({});
    SetEventSink({});
    SetAlarmRedraws({});
    SetDatabaseObject(nullptr);
    SetStoredReadingHook({});
    SetViewWidgets(nullptr);
}

void TFMain::BuildTablePopups()
{
    PopupMenuBuferOnline = BuildMenu(*this, ProjectTable, "PopupMenuBuferOnline",
                                     {{"ZerujBiforONLINE1", "Resetuj bufor ONLINE", &TFMain::ZerujBiforONLINE1Click}});
    // Without this policy Qt would not emit the signal connected below.
    ProjectTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ProjectTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // For a scrolling view Qt gives the position relative to the viewport; mapped from the
        // table itself, the menu would be shifted by the size of the headers.
        PopupMenuBuferOnline->popup(ProjectTable->viewport()->mapToGlobal(at));
    });
}

} // namespace zorva

#include "project/Main.h"

#include "record/Permission.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/IoWorker.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "project/MainGlyphs.h"
#include "record/Myproject.h"
#include "project/Open.h"
#include "comm/RunningTransmission.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/Notification.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/StatusBar.h"
#include "views/Tables.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace zorva {

namespace {

const QString OptionsSection = QStringLiteral("Options");

// Inside each project folder, created one level at a time in this order.
const QStringList ProjectSubFolders = {
    QStringLiteral("DataOnline"),       QStringLiteral("DataAlarms"),
    QStringLiteral("DataEvents"),       QStringLiteral("Bitmap"),
    QStringLiteral("DataReports"),      QStringLiteral("DataTransmission"),
    QStringLiteral("DataExport"),       QStringLiteral("DataExport/Send"),
    QStringLiteral("DataExport/Send/Archives"), QStringLiteral("Programs"),
};
constexpr int ProgramFolderCount = 10;

constexpr int ViewButtonSize = 50;
constexpr int SideButtonSize = 44;
constexpr int TopPanelHeight = 60;
constexpr int RightPanelWidth = 54;
constexpr int TreeWidth = 153;

// A control of the main window under the name the other parts look it up by.
template <typename Widget>
Widget *Named(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QToolButton *MakeButton(QWidget *parent, const char *name, const QString &hint, Glyph glyph, int size,
                        bool checkable)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setToolTip(hint);
    button->setIcon(GlyphIcon(glyph));
    button->setFixedSize(size, size);
    button->setIconSize(QSize(size - 16, size - 16));
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel *MakeIndicator(QWidget *parent, const char *name, const QString &caption, const QColor &colour)
{
    auto *panel = Named<QLabel>(parent, name);
    panel->setText(caption);
    panel->setToolTip(caption);
    panel->setFixedSize(SideButtonSize, SideButtonSize);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    return panel;
}

// A page that its one view fills.
QFrame *MakePagePanel(QWidget *parent, const char *name, QWidget *content)
{
    auto *page = Named<QFrame>(parent, name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

// The view index of "config.ini" names the buttons in this order.
std::array<QToolButton *, 6> ViewButtonsByIndex(const TFMain &form)
{
    return {form.Controls().ButtonMap, form.Controls().ButtonAlarm, form.Controls().ButtonChart, form.Controls().ButtonShow, form.Controls().ButtonTable, form.Controls().ButtonTableView};
}

void ShowWriteError(const QString &path)
{
    ShowMessage(QStringLiteral("Unable to write to ") + path, QString(), DialogButtons::Ok, DialogIcon::Error);
}

} // namespace

TFMain::TFMain(StartSettings settings, QWidget *parent)
    : QWidget(parent)
    , Dispatcher(TransmissionOn)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("FMain"));
    setMinimumSize(980, 680);
    resize(964, 754);

    BuildTopBar();
    BuildRightBar();
    BuildPages();
    BuildStatusBar();

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(ProjectTree);
    auto *pages = new QWidget(this);
    pages->setObjectName(QStringLiteral("ClientArea"));
    auto *stack = new QGridLayout(pages);
    stack->setContentsMargins(0, 0, 0, 0);
    // The pages lie on top of each other; the view buttons show one of them.
    for (QWidget *page : std::initializer_list<QWidget *>{PageMapPanel, PageShowPanel, PageTablePanel, PageChartPanel,
                                                          PageAlarmPanel, PageTableViewPanel})
        stack->addWidget(page, 0, 0);
    middle->addWidget(pages, 1);
    middle->addWidget(RightPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addLayout(middle, 1);
    layout->addWidget(StatusBar);

    PlaceStatusBarChildren();
    ConnectHandlers();
    BuildDeviceMenus();
    BuildTablePopups();
    InstallSubsystemHooks();
    // The first pass runs as soon as the message loop does.
    Dispatcher.Wake();
}

TFMain::~TFMain()
{
    // The timer's thread is joined before the hooks it calls go.
    Transmission.reset();
    RemoveSubsystemHooks();
    Dialogs::Unattended({});
}

void TFMain::BuildTopBar()
{
    TopPanel = Named<QFrame>(this, "TopPanel");
    TopPanel->setFixedHeight(TopPanelHeight);
    TopPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    ButtonMap = MakeButton(TopPanel, "ButtonMap", QStringLiteral("Mapa pomiarów"), Glyph::Map, ViewButtonSize, true);
    ButtonShow = MakeButton(TopPanel, "ButtonShow", QStringLiteral("Wskaźniki pomiarów"), Glyph::Show,
                            ViewButtonSize, true);
    ButtonTable = MakeButton(TopPanel, "ButtonTable", QStringLiteral("Bufor ONLINE pomiarów"), Glyph::Table,
                             ViewButtonSize, true);
    ButtonTableView = MakeButton(TopPanel, "ButtonTableView", QStringLiteral("Tabela pomiarów"), Glyph::TableView,
                                 ViewButtonSize, true);
    ButtonChart = MakeButton(TopPanel, "ButtonChart", QStringLiteral("Przebiegi pomiarów"), Glyph::Chart,
                             ViewButtonSize, true);
    ButtonAlarm = MakeButton(TopPanel, "ButtonAlarm", QStringLiteral("Tablica alarmów"), Glyph::Alarm,
                             ViewButtonSize, true);
    FolderButton = MakeButton(TopPanel, "FolderButton", QStringLiteral("Otwórz folder projektu"), Glyph::Folder,
                              ViewButtonSize, false);
    HelpButton = MakeButton(TopPanel, "HelpButton", QStringLiteral("Pomoc"), Glyph::Help, ViewButtonSize, false);

    ViewButtons = new QButtonGroup(this);
    ViewButtons->setExclusive(true);
    auto *layout = new QHBoxLayout(TopPanel);
    layout->setContentsMargins(5, 4, 5, 4);
    layout->setSpacing(2);
    for (QToolButton *button : {ButtonMap, ButtonShow, ButtonTable, ButtonTableView, ButtonChart, ButtonAlarm}) {
        ViewButtons->addButton(button);
        layout->addWidget(button);
    }
    ButtonMap->setChecked(true);
    layout->addStretch(1);
    layout->addWidget(FolderButton);
    layout->addWidget(HelpButton);
}

void TFMain::BuildRightBar()
{
    RightPanel = Named<QFrame>(this, "RightPanel");
    RightPanel->setFixedWidth(RightPanelWidth);
    RightPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    LoginButton = MakeButton(RightPanel, "LoginButton", QStringLiteral("Zaloguj / Wyloguj"), Glyph::Login,
                             SideButtonSize, true);
    ShowTreeButton = MakeButton(RightPanel, "ShowTreeButton", QStringLiteral("Drzewo projektu"), Glyph::Tree,
                                SideButtonSize, true);
    ShowTreeButton->setChecked(true);
    ShowTerminalButton = MakeButton(RightPanel, "ShowTerminalButton", QStringLiteral("Terminal"), Glyph::Terminal,
                                    SideButtonSize, true);
    StartStopTransmision = MakeButton(RightPanel, "StartStopTransmision", QStringLiteral("Połącz / Rozłącz"),
                                      Glyph::Connect, SideButtonSize, true);
    const QColor windowColour = palette().color(QPalette::Base);
    AlarmCom = MakeIndicator(RightPanel, "AlarmCom", QStringLiteral("[!] K"), windowColour);
    AlarmVal = MakeIndicator(RightPanel, "AlarmVal", QStringLiteral("[!] P"), windowColour);
    AlarmXXX = MakeIndicator(RightPanel, "AlarmXXX", QStringLiteral("[!] I"), QColor(0xc0, 0xc0, 0xc0));
    ReportButton = MakeButton(RightPanel, "ReportButton", QStringLiteral("Raport"), Glyph::Report, SideButtonSize,
                              false);
    ReportButton->setVisible(false);
    SaveProjectButton = MakeButton(RightPanel, "SaveProjectButton", QStringLiteral("Zapisz"), Glyph::Save,
                                   SideButtonSize, false);
    ReadProjectButton = MakeButton(RightPanel, "ReadProjectButton", QStringLiteral("Otwórz"), Glyph::Open,
                                   SideButtonSize, false);
    OptionstButton = MakeButton(RightPanel, "OptionstButton", QStringLiteral("Opcje"), Glyph::Options,
                                SideButtonSize, false);

    auto *layout = new QVBoxLayout(RightPanel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    for (QToolButton *button : {LoginButton, ShowTreeButton, ShowTerminalButton, StartStopTransmision})
        layout->addWidget(button);
    layout->addSpacing(8);
    for (QLabel *indicator : {AlarmCom, AlarmVal, AlarmXXX})
        layout->addWidget(indicator);
    layout->addWidget(ReportButton);
    layout->addStretch(1);
    for (QToolButton *button : {SaveProjectButton, ReadProjectButton, OptionstButton})
        layout->addWidget(button);
}

void TFMain::BuildPages()
{
    ProjectTree = Named<ProjectTreeView>(this, "ProjectTree");
    ProjectTree->setFixedWidth(TreeWidth);
    ProjectTree->setHeaderHidden(true);

    PageMapPanel = Named<QFrame>(this, "PageMapPanel");
    PageMapPanel->setAutoFillBackground(true);
    QPalette mapPalette = PageMapPanel->palette();
    mapPalette.setColor(QPalette::Window, QColor(0xf1, 0xf6, 0xf6));
    PageMapPanel->setPalette(mapPalette);
    // The map lies inside its page at its own size (until a project sets it) and is moved, not laid out.
    MapPanel = Named<DeviceMap>(PageMapPanel, "MapPanel");
    MapPanel->setGeometry(0, 0, 3000, 3000);
    MapPanelImage = Named<QLabel>(MapPanel, "MapPanelImage");
    MapPanelImage->setGeometry(0, 0, 3000, 3000);
    MapPanelImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ValueBox = Named<QScrollArea>(this, "ValueBox");
    PageShowPanel = MakePagePanel(this, "PageShowPanel", ValueBox);
    ProjectTable = Named<QTableView>(this, "ProjectTable");
    PageTablePanel = MakePagePanel(this, "PageTablePanel", ProjectTable);
    Chart = Named<TimeChart>(this, "Chart");
    PageChartPanel = MakePagePanel(this, "PageChartPanel", Chart);
    // Says why the chart is not shown while it is switched off.
    auto *chartCaption = Named<QLabel>(PageChartPanel, "PageChartPanelCaption");
    chartCaption->setAlignment(Qt::AlignCenter);
    chartCaption->setWordWrap(true);
    chartCaption->setVisible(false);
    PageChartPanel->layout()->addWidget(chartCaption);
    Chart->SetCaption(chartCaption);
    AlarmTable = Named<QTableView>(this, "AlarmTable");
    PageAlarmPanel = MakePagePanel(this, "PageAlarmPanel", AlarmTable);
    ProjectTableView = Named<QTableView>(this, "ProjectTableView");
    PageTableViewPanel = MakePagePanel(this, "PageTableViewPanel", ProjectTableView);
}

void TFMain::BuildStatusBar()
{
    StatusBar = new StatusPanels(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    ImageTrans = Named<QLabel>(StatusBar, "ImageTrans");
    ImageSaveOnline = Named<QLabel>(StatusBar, "ImageSaveOnline");
    ImageFtp = Named<QLabel>(StatusBar, "ImageFtp");
    TransPB = new TransProgressBar(StatusBar);
    TransPB->setObjectName(QStringLiteral("TransPB"));
}

void TFMain::PlaceStatusBarChildren()
{
    const int h = (StatusBar->height() - 18) / 2;
    ImageTrans->setGeometry(2, h + 1, 18, 18);
    ImageSaveOnline->setGeometry(354, h + 2, 18, 18);
    ImageFtp->setGeometry(549, h + 3, 18, 18);
    TransPB->setGeometry(240, h + 3, 105, 14);
    TransPB->SetMaximum(0);
    TransPB->SetPosition(0);
    for (QWidget *child : std::initializer_list<QWidget *>{ImageTrans, ImageSaveOnline, ImageFtp, TransPB}) {
        child->setVisible(true);
        child->raise();
    }
}

void TFMain::ConnectHandlers()
{
    for (QToolButton *button : {ButtonMap, ButtonShow, ButtonTable, ButtonTableView, ButtonChart, ButtonAlarm})
        connect(button, &QToolButton::clicked, this, [this] { ButtonMapClick(); });
    connect(FolderButton, &QToolButton::clicked, this, [this] { FolderButtonClick(); });
    connect(ReportButton, &QToolButton::clicked, this, [this] { ReportButtonClick(); });
    connect(HelpButton, &QToolButton::clicked, this, [this] { HelpButtonClick(); });
    connect(ShowTreeButton, &QToolButton::clicked, this, [this] { ShowTreeButtonClick(); });
    connect(ShowTerminalButton, &QToolButton::clicked, this, [this] { ShowTerminalButtonClick(); });
    connect(StartStopTransmision, &QToolButton::clicked, this, [this] { StartStopTransmisionClick(); });
    connect(SaveProjectButton, &QToolButton::clicked, this, [this] { SaveProjectButtonClick(); });
    connect(ReadProjectButton, &QToolButton::clicked, this, [this] { ReadProjectButtonClick(); });
    connect(OptionstButton, &QToolButton::clicked, this, [this] { OptionstButtonClick(); });
    connect(Chart, &TimeChart::ResetRequested, this, [this] { MenuItem1Click(); });
    connect(LoginButton, &QToolButton::clicked, this, [this] { LoginButtonClick(); });
}

bool TFMain::FormCreate()
{
    Database = std::make_shared<CDataBase>();
    SetDatabaseObject(Database);

    // Before any folder or file is made: a second copy must leave everything as it was.
    m_instance = std::make_unique<SingleInstance>(m_settings.instanceName);
    if (!m_instance->Acquire()) {
        ShowMessage(QStringLiteral("Ten program jest już uruchomiony!"));
        return false;
    }

    // The lanes a closed main window stopped take work again for this one.
    FilesLane().Start();
    DatabaseLane().Start();
    MailLane().Start();
    GetProgramVersion(*this, VersionMajor, VersionMinor);
    m_views.VersionMajor = VersionMajor;
    m_views.VersionMinor = VersionMinor;
    QDir current;
    current.mkdir(QStringLiteral("Devices"));
    current.mkdir(ProjectsFolder);
    ConfigPath = QDir(m_settings.programFolder).filePath(QStringLiteral("config.ini"));
    LoadSaveWindowSettings(*this, 1);

    FormResize();
    ButtonMapClick();
    CurrentUser = -1;
    MapPanel->move(0, 0);
    MapPanel->setAutoFillBackground(true);
    MapPanel->setPalette(PageMapPanel->palette());
    ValueBox->setPalette(PageMapPanel->palette());
    Chart->SetBackground(palette().color(QPalette::Base));

    NewProject();
    SetupProjectTables();
    SetupAlarmTable();
    {
        // The program starts stopped: the handler runs its stop path without a permission check.
        const ScopedStartStopBypass bypass;
        StartStopTransmision->setChecked(false);
        StartStopTransmisionClick();
    }
    ShowTreeButtonClick();
    UpdateStatusBar(1);
    UpdateStatusBar(4);
    UpdateMainCaption();
    return true;
}

bool TFMain::FormCloseQuery()
{
    if (CheckPermission(PermClose))
        return false;
    return ShowMessage(QStringLiteral("Czy na pewno zakończyć działanie programu?"), QStringLiteral("Zakończ program"),
                       DialogButtons::YesNo, DialogIcon::Question, this) == DialogResult::Yes;
}

namespace {

// Whether the path names the file the live project was opened from or last saved to.
bool IsLiveProjectFile(const QString &path)
{
    if (LiveProjectFile.isEmpty())
        return false;
    if (QDir::cleanPath(path) == QDir::cleanPath(LiveProjectFile))
        return true;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(LiveProjectFile).canonicalFilePath();
}

} // namespace

void TFMain::FormClose()
{
    // The user's close writes the window place first and answers its boxes itself. A close by a
    // signal has nobody to answer: there the project is saved first, so that a window place that
    // cannot be written holds up nothing that matters more.
    if (!m_closeUnasked)
        LoadSaveWindowSettings(*this, 0);
    DisconnectSlots();
    MailQueue.Clear();
    SaveProjectAtClose();
    if (m_closeUnasked)
        LoadSaveWindowSettings(*this, 0);
}

void TFMain::SaveProjectAtClose()
{
    // Only the file the project came from is saved again, and only while it is there: a new
    // project never saved writes nothing, and another project's file of the same name is no
    // concern of this one.
    if (LiveProjectFile.isEmpty() || !QFileInfo(LiveProjectFile).isFile())
        return;
    // The save at close is a save like any other: a user who may not save does not save here.
    if (CheckPermission(PermProject))
        return;
    SavePanelPositions();
    SaveProjectTo(LiveProjectFile);
}

namespace {

void LogDropped(const char *lane, std::size_t dropped)
{
    if (dropped != 0)
        qWarning("Closing: %zu tasks of the %s lane were dropped unfinished", dropped, lane);
}

} // namespace

void TFMain::StopIoLanes()
{
    // The server lanes count down their limits together while the files lane writes out
    // everything queued: every row recorded before the close reaches its file, and a stalled
    // server costs the close no more than the one limit.
    DatabaseLane().BeginStop(IoWorker::CloseLimit);
    MailLane().BeginStop(IoWorker::CloseLimit);
    LogDropped("files", FilesLane().Stop(IoWorker::NoLimit));
    LogDropped("database", DatabaseLane().Stop(IoWorker::CloseLimit));
    LogDropped("mail", MailLane().Stop(IoWorker::CloseLimit));
    // What waited on a dropped task must not wait for ever: a frame started again in this
    // process queues its events and mail afresh.
    DatabaseEventsDropped();
    MailLaneStopped();
}

void TFMain::CloseUnasked()
{
    // Nobody may be there to answer, and a refusal would only leave the program to be killed.
    // Neither may a message of the close wait for an answer: it goes to the program-event file.
    m_closeUnasked = true;
    Dialogs::Unattended([](const DialogCall &call) { LogProgramEvent(call.text); });
    close();
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // A signal that comes while the question is open closes all the same.
    if (!m_closeUnasked && !FormCloseQuery() && !m_closeUnasked) {
        event->ignore();
        return;
    }
    FormClose();
    StopIoLanes();
    event->accept();
}

void TFMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFMain::HelpButtonClick()
{
    Shell::Current().Open(QStringLiteral("help.pdf"));
}

void TFMain::FolderButtonClick()
{
    const QString name = WideBufferToString(Project.ProjectName);
    const QString folder = ProjectFolderPath(name);
    Shell::Current().Open(IsSafeProjectName(name) && QFileInfo(folder).isDir() ? folder : ProjectsFolder);
}

void TFMain::ReportButtonClick()
{
    CheckPermission(PermReports);
}

void TFMain::SaveProjectButtonClick(bool overwriteAgreed)
{
    if (CheckPermission(PermProject))
        return;
    SavePanelPositions();
    const QString name = WideBufferToString(Project.ProjectName);
    // The name builds the folder: it must stay one folder under "Projects".
    if (!IsSafeProjectName(name)) {
        ShowMessage(QStringLiteral("Nie można zapisać projektu: niepoprawna nazwa projektu."),
                    QStringLiteral("Zapisz projekt"), DialogButtons::Ok, DialogIcon::Error, this);
        return;
    }
    const QString path = ProjectFilePath(name);
    // The file of this name may hold another project: a new one started after it, or the one a
    // copied folder was made from.
    if (!overwriteAgreed && QFileInfo(path).isFile() && !IsLiveProjectFile(path) &&
        ShowMessage(QStringLiteral("Projekt „") + name + QStringLiteral("” już istnieje. Czy zastąpić go bieżącym projektem?"),
                    QStringLiteral("Zapisz projekt"), DialogButtons::YesNo, DialogIcon::Question, this) !=
            DialogResult::Yes)
        return;
    const QString folder = ProjectFolderPath(name);
    QDir current;
    current.mkdir(folder);
    for (const QString &sub : ProjectSubFolders)
        current.mkdir(folder + QLatin1Char('/') + sub);
    for (int id = 0; id < ProgramFolderCount; ++id)
        current.mkdir(folder + QStringLiteral("/Programs/ID") + QString::number(id));
    SaveProjectTo(path);
}

bool TFMain::SaveProjectTo(const QString &path)
{
    if (SaveProjectFile(path)) {
        LiveProjectFile = path;
        return true;
    }
    // The file is written beside the old one and moved over it, so the old file is still whole.
    ShowMessage(QStringLiteral("Nie można zapisać pliku projektu: ") + QDir::toNativeSeparators(path),
                QStringLiteral("Zapisz projekt"), DialogButtons::Ok, DialogIcon::Error, this);
    return false;
}

void TFMain::ReadProjectButtonClick()
{
    if (CheckPermission(PermProject))
        return;
    FOpen->RefreshProjectList();
    FOpen->exec();
}

void GetProgramVersion(TFMain &, uint32_t &major, uint32_t &minor)
{
    major = ZORVA_VERSION_MAJOR;
    minor = ZORVA_VERSION_MINOR;
}

void LoadSaveWindowSettings(TFMain &form, int mode)
{
    IniFile ini(form.ConfigPath);
    if (mode == 0) {
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenTop"), form.y());
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenLeft"), form.x());
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenWidth"), form.width());
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenHeight"), form.height());
        // A minimised window is stored as normal, even when it was maximised before.
        const bool maximized = form.isMaximized() && !form.isMinimized();
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenState"), maximized ? 2 : 0);
        ini.WriteBool(OptionsSection, QStringLiteral("ShowTree"), form.Controls().ShowTreeButton->isChecked());
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenType"), GetViewIndex(form));
        if (!ini.UpdateFile())
            ShowWriteError(form.ConfigPath);
        return;
    }

    if (!QFileInfo::exists(form.ConfigPath)) {
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenTop"), 0);
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenLeft"), 0);
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenWidth"), 900);
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenHeight"), 600);
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenState"), 0);
        ini.WriteBool(OptionsSection, QStringLiteral("ShowTree"), true);
        ini.WriteInteger(OptionsSection, QStringLiteral("ScreenType"), 0);
        ini.WriteInteger(OptionsSection, QStringLiteral("ProgramType"), 0);
        if (!ini.UpdateFile())
            ShowWriteError(form.ConfigPath);
    }
    const int top = ini.ReadInteger(OptionsSection, QStringLiteral("ScreenTop"), 0);
    const int left = ini.ReadInteger(OptionsSection, QStringLiteral("ScreenLeft"), 0);
    const int width = ini.ReadInteger(OptionsSection, QStringLiteral("ScreenWidth"), 900);
    const int height = ini.ReadInteger(OptionsSection, QStringLiteral("ScreenHeight"), 600);
    // The stored place may come from another screen layout, or be any number at all: a window of
    // the largest size would take gigabytes of drawing memory. It is kept within the available
    // area of the screen under its middle (else the primary screen): on each axis no longer than
    // the area unless the minimum size asks for more, and moved no further than it takes to lie
    // inside. The frame, unknown before the window is shown, may add its few pixels.
    const auto middle = [](int start, int length) {
        return int(std::clamp<qint64>(qint64(start) + length / 2, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    };
    const auto fit = [](int start, int length, int areaStart, int areaLength, int minimum) {
        const int placedLength = std::clamp(length, minimum, std::max(areaLength, minimum));
        const int lastStart = std::max(areaStart, areaStart + areaLength - placedLength);
        return std::pair{std::clamp(start, areaStart, lastStart), placedLength};
    };
    QScreen *screen = QGuiApplication::screenAt(QPoint(middle(left, width), middle(top, height)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const auto [x, placedWidth] = fit(left, width, area.left(), area.width(), form.minimumWidth());
        const auto [y, placedHeight] = fit(top, height, area.top(), area.height(), form.minimumHeight());
        form.move(x, y);
        form.resize(placedWidth, placedHeight);
    }
    const bool maximized = ini.ReadInteger(OptionsSection, QStringLiteral("ScreenState"), 0) == 2;
    form.setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
    form.Controls().ShowTreeButton->setChecked(ini.ReadBool(OptionsSection, QStringLiteral("ShowTree"), true));
    SetViewButton(form, ini.ReadInteger(OptionsSection, QStringLiteral("ScreenType"), 0));
}

void SetViewButton(TFMain &form, int index)
{
    const auto buttons = ViewButtonsByIndex(form);
    const bool known = index >= 0 && index < static_cast<int>(buttons.size());
    buttons[known ? index : 0]->setChecked(true);
}

int GetViewIndex(const TFMain &form)
{
    const auto buttons = ViewButtonsByIndex(form);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (buttons[i]->isChecked())
            return i;
    }
    return 0;
}

} // namespace zorva

/*
 * Lists the project folders, checks and previews the chosen project file, and replaces the running
 * project with it or with a new one. A file is read into PreviewProjectRecord and checked there,
 * and only a sound record is copied into Project. Both ways of replacing the project tear down the
 * panels and boxes first, then change the record, clear the devices' runtime rows, reload the
 * dialogs and rebuild the views from the new record. Each ends with the user logged out.
 */
#include "project/Open.h"

#include "config/Mycomponent.h"
#include "config/Options.h"
#include "record/Permission.h"
#include "platform/DateTimeValue.h"
#include "config/GroupControls.h"
#include "record/Groups.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/PacketExport.h"
#include "recording/RecordFiles.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/MapArea.h"
#include "views/MinMaxReset.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/StatusBar.h"
#include "views/Tables.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace zorva {

namespace {

// Stands both for a field without a value and for no usable project file.
const QString None = QStringLiteral("-");

QString ProjectFileOfFolder(const QString &folderName)
{
    return ProjectFilePath(folderName);
}

uint32_t RunningVersion(const TFMain &main)
{
    return ProgramVersionNumber(main.VersionMajor, main.VersionMinor);
}

// Version 105 reads 1.05.xx, with a point whatever the locale.
QString VersionText(uint32_t version)
{
    return QString::number(version / 100.0, 'f', 2) + QStringLiteral(".xx");
}

// 05-03-2024 @ 14:07:09
QString SavedText(const ProjectRecord &record)
{
    return IntToStrZeroPad(record.SavedDay, 2) + QLatin1Char('-') + IntToStrZeroPad(record.SavedMonth, 2) +
           QLatin1Char('-') + IntToStrZeroPad(record.SavedYear, 2) + QStringLiteral(" @ ") +
           IntToStrZeroPad(record.SavedHour, 2) + QLatin1Char(':') + IntToStrZeroPad(record.SavedMinute, 2) +
           QLatin1Char(':') + IntToStrZeroPad(record.SavedSecond, 2);
}

QLabel *ValueLabel(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *label = new QLabel(placeholder, parent);
    label->setObjectName(QLatin1String(name));
    // Project names come from a file, so characters such as < must be shown as they are and not
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *CaptionLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *DialogButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(110, 37);
    // Push buttons in a dialog are auto-default by default; with that off, Enter does not press
    // one of them by accident.
    button->setAutoDefault(false);
    return button;
}

// The views are rebuilt from the record after it has been replaced by an opened or a new project.
void RebuildViews(TimeChart &chart)
{
    // Project must already hold the new record, and the caller must have destroyed the old panels
    // and boxes.
    CreateAllComponentPanels();
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
    UpdateMainCaption();
    LoadMapBackground();
}

void LoadProjectIntoDialogs()
{
    // The options form is loaded first, because the group combo below is filled from its
    // GroupNameTable.
    LoadOptionsForm();
    FillGroupCombo(FComponent->ComponentGroupSubGroup, FOptions->GroupNameTable, 0);
}

} // namespace

// The first failed check decides the result. Version and name are looked at only after the
// checksum and the counts hold, so with OtherVersion or UnsafeName the record can still be
// previewed.
ProjectFileCheck CheckProjectFile(const QString &path, ProjectRecord &record, uint32_t programVersion)
{
    std::memset(&record, 0, sizeof(record));
    if (!QFileInfo::exists(path))
        return ProjectFileCheck::Missing;
    // The cast keeps the comparison signed: against an unsigned size, a negative count would turn
    // into a huge one and pass.
    if (ReadProjectFile(path, record) < static_cast<long long>(sizeof(record)))
        return ProjectFileCheck::Damaged;
    if (!ProjectChecksumValid(record))
        return ProjectFileCheck::Damaged;
    // A right checksum does not make the counts right: the sum covers only the start of the record.
    if (!ProjectCountsInRange(record))
        return ProjectFileCheck::Damaged;
    // Only an equal version passes: a program at 105 refuses both 104 and 106.
    if (record.Version != programVersion)
        return ProjectFileCheck::OtherVersion;
    // The name tested is the one stored inside the record, which may differ from the name of the
    // folder it was read from.
    if (!IsSafeProjectName(WideBufferToString(record.ProjectName)))
        return ProjectFileCheck::UnsafeName;
    return ProjectFileCheck::Sound;
}

void ListProjectFolders(TFMain &main, QListWidget *list, const QString &folder)
{
    list->clear();
    // Hidden and system folders count too, and so do folders without a project file. The stored
    // number therefore equals the number of list entries, which FormCreate() relies on when it
    // takes item 0.
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    list->addItems(names);
    main.ProjectFolderCount = static_cast<uint32_t>(names.size());
}

// Only builds the widgets and connects them; the folders are read later, by FormCreate(). The
// widgets have the dialog as their parent, which deletes them.
TFOpen::TFOpen(TFMain *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Lista projektów"), QSize(530, 282))
    , m_main(*mainWindow)
    , SelectedProjectFile(None)
{
    setObjectName(QStringLiteral("FOpen"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    ProjectList = new QListWidget(this);
    ProjectList->setObjectName(QStringLiteral("ProjectList"));
    ProjectList->setFixedWidth(169);
    Label1 = ValueLabel(this, "Label1", QStringLiteral("Nazwa projektu:"));
    Label3 = ValueLabel(this, "Label3", QStringLiteral("Wersja:"));
    Label5 = ValueLabel(this, "Label5", QStringLiteral("Data ostatniej modyfikacji:"));
    Label2 = ValueLabel(this, "Label2", QStringLiteral("Liczba komponentów:"));
    Label4 = ValueLabel(this, "Label4", QStringLiteral("Uwagi: brak"));
    ProjectDesc = new QPlainTextEdit(this);
    ProjectDesc->setObjectName(QStringLiteral("ProjectDesc"));
    ProjectDesc->setReadOnly(true);
    ProjectDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtn1 = DialogButton(this, "BitBtn1", QStringLiteral("Nowy..."));
    OpenButton = DialogButton(this, "OpenButton", QStringLiteral("Otwórz"));
    // Hidden until ShowPreview() has been given a sound check.
    OpenButton->setVisible(false);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(CaptionLabel(this, "Label10", QStringLiteral("Nazwa:")), 0, 0);
    fields->addWidget(Label1, 0, 1);
    fields->addWidget(CaptionLabel(this, "Label9", QStringLiteral("Wersja:")), 1, 0);
    fields->addWidget(Label3, 1, 1);
    fields->addWidget(CaptionLabel(this, "Label8", QStringLiteral("Data modyfikacji:")), 2, 0);
    fields->addWidget(Label5, 2, 1);
    fields->addWidget(CaptionLabel(this, "Label7", QStringLiteral("Liczba urządzeń:")), 3, 0);
    fields->addWidget(Label2, 3, 1);
    fields->addWidget(CaptionLabel(this, "Label6", QStringLiteral("Uwagi:")), 4, 0);
    fields->addWidget(Label4, 4, 1);
    fields->addWidget(CaptionLabel(this, "Label13", QStringLiteral("Opis:")), 5, 0, Qt::AlignTop);
    fields->addWidget(ProjectDesc, 5, 1);
    fields->setColumnStretch(1, 1);
    // The description takes all the spare height, so the single-line fields stay together at the
    // top.
    fields->setRowStretch(5, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(OpenButton);

    auto *right = new QVBoxLayout;
    right->addLayout(fields, 1);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(ProjectList);
    layout->addLayout(right, 1);

    // A selection previews, and so does every click, so a file changed meanwhile is read again. The
    // current entry alone is not a selection: the list makes its first entry current when it takes
    // the focus.
    connect(ProjectList, &QListWidget::itemSelectionChanged, this, [this] { ProjectListClick(); });
    // A click that also changes the selection runs the preview twice, and each run reads the file
    // again.
    connect(ProjectList, &QListWidget::itemClicked, this, [this] { ProjectListClick(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TFOpen::FormCreate()
{
    ListProjectFolders(m_main, ProjectList, ProjectsFolder);
    // With no folder or with several there is nothing to choose automatically, and the list is
    // shown.
    if (m_main.ProjectFolderCount == 1) {
        SelectedProjectFile = ProjectFileOfFolder(ProjectList->item(0)->text());
        if (CheckProjectFile(SelectedProjectFile, PreviewProjectRecord, RunningVersion(m_main)) == ProjectFileCheck::Sound) {
            OpenPreviewedProject();
            if (Project.AutoConnect != 0) {
                // setChecked() does not emit clicked(), so the button is put down first and its
                // handler is then called by hand.
                m_main.Controls().StartStopTransmision->setChecked(true);
                // Lasts until the end of this block, so it covers just the call below.
                const ScopedStartStopBypass bypass;
                m_main.StartStopTransmisionClick();
            }
            return;
        }
    }
    // Selecting the entry in the list shows why it was not opened.
    RefreshProjectList();
    exec();
}

// Leaves SelectedProjectFile as it was; with the open button hidden, it is not used until a
// preview sets it again.
void TFOpen::RefreshProjectList()
{
    ListProjectFolders(m_main, ProjectList, ProjectsFolder);
    OpenButton->setVisible(false);
    for (QLabel *label : {Label1, Label3, Label5, Label2, Label4})
        label->clear();
    ProjectDesc->clear();
}

void TFOpen::ProjectListClick()
{
    // Hidden before anything else, so an empty selection also leaves no project to open.
    OpenButton->setVisible(false);
    const QList<QListWidgetItem *> selected = ProjectList->selectedItems();
    if (selected.isEmpty())
        return;
    SelectedProjectFile = ProjectFileOfFolder(selected.first()->text());
    ShowPreview(CheckProjectFile(SelectedProjectFile, PreviewProjectRecord, RunningVersion(m_main)));
}

// Label4 is left out, as it carries the remark that explains the result.
void TFOpen::SetValueLabels(const QString &text)
{
    for (QLabel *label : {Label1, Label3, Label5, Label2})
        label->setText(text);
}

// A missing or damaged file shows no fields at all. One with another version or an unsuitable name
// shows its fields and a remark, but cannot be opened.
void TFOpen::ShowPreview(ProjectFileCheck check)
{
    if (check == ProjectFileCheck::Missing || check == ProjectFileCheck::Damaged) {
        SelectedProjectFile = None;
        SetValueLabels(None);
        ProjectDesc->clear();
        Label4->setText(check == ProjectFileCheck::Missing ? None : QStringLiteral("niepoprawna suma kontrolna"));
        return;
    }
    const ProjectRecord &record = PreviewProjectRecord;
    Label1->setText(WideBufferToString(record.ProjectName));
    Label2->setText(QString::number(record.DeviceCount));
    Label3->setText(VersionText(record.Version));
    Label5->setText(SavedText(record));
    ProjectDesc->setPlainText(WideBufferToString(record.ProjectDesc));
    switch (check) {
    case ProjectFileCheck::OtherVersion:
        Label4->setText(QStringLiteral("niepoprawna wersja projektu"));
        break;
    case ProjectFileCheck::UnsafeName:
        Label4->setText(QStringLiteral("niepoprawna nazwa projektu"));
        break;
    // Reached only by Sound, since Missing and Damaged have returned above.
    default:
        Label4->setText(QStringLiteral("brak"));
        OpenButton->setVisible(true);
        break;
    }
}

void TFOpen::OpenButtonClick()
{
    // Read once more and opened exactly as checked: a file changed since its preview is not opened.
    const ProjectFileCheck check = CheckProjectFile(SelectedProjectFile, PreviewProjectRecord, RunningVersion(m_main));
    // What gets opened is this last reading, not the one the preview was drawn from.
    if (check != ProjectFileCheck::Sound) {
        OpenButton->setVisible(false);
        ShowPreview(check);
        return;
    }
    OpenPreviewedProject();
}

// Shared by the start-up choice and the open button; both must have filled PreviewProjectRecord
// and SelectedProjectFile just before.
void TFOpen::OpenPreviewedProject()
{
    // Taken before the work starts, so the database event carries the time of the request and not
    // of its end.
    const DateTimeValue openedAt = NowDateTimeValue();
    DestroyComponentPanels();
    DestroyShowBoxes();
    Project.DeviceCount = 0;
    m_main.StopTransmission();
    Project = PreviewProjectRecord;
    // Corrects the live copy only; PreviewProjectRecord keeps what the file held.
    SanitizeProjectRecord(Project);
    // Plain passwords of an older file become digests in the background; a save writes those made.
    PasswordConversion.Start();
    LiveProjectFile = SelectedProjectFile;
    // Nothing of the devices that held these places before shows in the new ones.
    ClearDeviceRuntimeRows(0, MaxDevices);
    m_main.DeviceIndicesChanged();
    LoadProjectIntoDialogs();
    RebuildViews(*m_main.Controls().Chart);
    ResetAllMinMax();
    // Hides the dialog and ends its event loop, but exec() returns only after this method has
    // finished, so the steps below still run first.
    accept();
    LastOnlinePrefix.clear();
    PacketExportProjectOpened(WideBufferToString(Project.ProjectName));
    m_main.FormResize();
    // Parts 1 to 3 are refreshed here; part 4 follows in LogUserOut(), after the user has been
    // reset.
    UpdateStatusBar(1);
    UpdateStatusBar(2);
    UpdateStatusBar(3);
    LogProgramEvent(QStringLiteral("Projekt - uruchomiony"));
    WriteEventToDatabase(openedAt, -1, -1, ProgramEventKind, ProjectOpened);
    LogUserOut();
}

void TFOpen::BitBtn1Click()
{
    // Stopped before the record changes, as the timer thread reads it while transmission runs.
    m_main.StopTransmission();
    // The project goes at once and the views are built once, for the empty project.
    DestroyComponentPanels();
    DestroyShowBoxes();
    // Digests still being made belong to the project that is leaving, so the work is cancelled
    // before NewProject() changes the record.
    PasswordConversion.Cancel();
    NewProject();
    ClearDeviceRuntimeRows(0, MaxDevices);
    m_main.DeviceIndicesChanged();
    LoadProjectIntoDialogs();
    RebuildViews(*m_main.Controls().Chart);
    FOptions->PageControl2->setCurrentWidget(FOptions->TabSheet1);
    ResetAllMinMax();
    UpdateStatusBar(1);
    UpdateStatusBar(2);
    UpdateStatusBar(3);
    // Unlike exec(), show() returns at once, so the new project's options stay open while this
    // dialog closes and the remaining steps run.
    FOptions->show();
    accept();
    LastOnlinePrefix.clear();
    ForgetPacketFile();
    LogUserOut();
}

// Used after a project has been replaced, because the user index refers to the users of the former
// project. No confirmation is asked for.
void TFOpen::LogUserOut()
{
    m_main.Controls().LoginButton->setChecked(false);
    // -1 means that nobody is logged in; it is set before the status bar is redrawn.
    CurrentUser = -1;
    UpdateStatusBar(4);
}

} // namespace zorva

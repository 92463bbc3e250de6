/*
 * Starts the program, drives the main window through its buttons, its close and calls from other
 * threads, and compares what the window shows with what reaches the settings and project files. A
 * test that needs stored files writes them before StartProgram, and one that needs an answer to a
 * question queues it before the action that asks. The window, the project record and the current
 * user are globals shared with the program, so tests set up a state by writing into them. The
 * threaded tests at the end report progress and values from a second thread while the main
 * thread's event loop draws them.
 */
#include "DeviceBuilder.h"
#include "FrameFixture.h"
#include "RecordingShell.h"
#include "Waits.h"
#include "Warnings.h"

#include "record/Permission.h"
#include "platform/IniFile.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "comm/RunningTransmission.h"
#include "project/Main.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "project/Terminal.h"
#include "config/Login.h"
#include "config/Mycomponent.h"
#include "config/Options.h"
#include "config/User.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "project/Copycomponent.h"
#include "project/Open.h"
#include "project/Template.h"
#include "project/Alarm.h"
#include "project/Eksport.h"
#include "project/Raport.h"
#include "views/Info.h"
#include "views/StatusBar.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace zorva;
using namespace zorva::test;

namespace {

// The fallback text tells an absent key from one stored with an empty value; the stored settings
// cases expect it where a key must not have been added. A new IniFile is made for each call, so
// nothing kept from an earlier read is used.
QString IniValue(const QString &path, const QString &key)
{
    return IniFile(path).ReadString(QStringLiteral("Options"), key, QStringLiteral("<missing>"));
}

// Has to run before StartProgram, which restores the window from these values. The ASSERT at the
// end returns from this helper alone: on a failed write the calling test is marked as failed but
// goes on.
void WriteConfig(const QString &path, const std::map<QString, QString> &values)
{
    IniFile ini(path);
    for (const auto &[key, value] : values)
        ini.WriteString(QStringLiteral("Options"), key, value);
    ASSERT_TRUE(ini.UpdateFile());
}

// Searches the whole tree of children by object name and gives null when there is no match.
// Callers use the result without a check, so the name must be that of an existing page.
QWidget *Page(const char *name)
{
    return FMain->findChild<QWidget *>(QLatin1String(name));
}

// Which of the six pages are visible, in the order of the view buttons.
std::vector<bool> VisiblePages()
{
    // isVisible() also needs each parent to be shown, so all six entries are false while the main
    // window itself is hidden. Entry 0 is the map.
    std::vector<bool> visible;
    for (const char *name : {"PageMapPanel", "PageShowPanel", "PageTablePanel", "PageTableViewPanel",
                             "PageChartPanel", "PageAlarmPanel"})
        visible.push_back(Page(name)->isVisible());
    return visible;
}

// Compares the pixels, as two pixmaps loaded separately from one resource are different objects.
bool SameImage(const QLabel *label, const char *resource)
{
    return label->pixmap().toImage() == QPixmap(QLatin1String(resource)).toImage();
}

} // namespace

using MainWindow = FrameTest;

TEST_F(MainWindow, FirstStartInAnEmptyFolderWritesTheDefaultsAndShowsTheMap)
{
    ASSERT_TRUE(StartProgram());

    EXPECT_TRUE(StartDialogShown()); // no project to open
    // These are the values in the file, not those of the window: the size is stored as 900 x 600
    // although the window comes up larger.
    const std::map<QString, QString> expected = {
        {"ScreenTop", "0"}, {"ScreenLeft", "0"}, {"ScreenWidth", "900"}, {"ScreenHeight", "600"},
        {"ScreenState", "0"}, {"ShowTree", "1"}, {"ScreenType", "0"}, {"ProgramType", "0"}};
    for (const auto &[key, value] : expected)
        EXPECT_EQ(IniValue(ConfigPath(), key), value) << key.toStdString();
    // The loop shows that the expected keys are there; the count of 8 shows that no other key was
    // written beside them.
    EXPECT_EQ(IniSectionKeys(ConfigPath(), QStringLiteral("Options")).size(), 8);
    EXPECT_TRUE(QFileInfo(QStringLiteral("Devices")).isDir());
    EXPECT_TRUE(QFileInfo(QStringLiteral("Projects")).isDir());

    EXPECT_EQ(FMain->pos(), QPoint(0, 0));
    EXPECT_EQ(FMain->size(), QSize(980, 680)); // the stored 900 x 600 lies below the minimum
    EXPECT_EQ(VisiblePages(), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_TRUE(FMain->Controls().ProjectTree->isVisible());
    EXPECT_EQ(FMain->windowTitle(), QStringLiteral("ZORVA wersja: 2.00.11 - Nowy projekt"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(0), QStringLiteral("       Transmisja: ZATRZYMANA"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("000/000"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(2), QStringLiteral("       Zapis Online: ZATRZYMANY"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(3), QStringLiteral("       Eksport FTP: ZATRZYMANY"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(4), QStringLiteral("Wylogowany"));
    EXPECT_TRUE(SameImage(FMain->Controls().ImageTrans, ":/ID_TRANS_OFF"));
    EXPECT_TRUE(SameImage(FMain->Controls().ImageSaveOnline, ":/ID_SAVE_OFF"));
    EXPECT_TRUE(FMain->Controls().ImageFtp->pixmap().isNull());
    EXPECT_FALSE(FMain->TransmissionOn);
    // CurrentUser is an index into Project.Users, and -1 means that nobody is logged in, which
    // panel 4 shows as "Wylogowany".
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(MainWindow, EveryControlHasItsNameAndHint)
{
    ASSERT_TRUE(StartProgram());
    const std::map<QString, QString> hints = {
        {"ButtonMap", "Mapa pomiarów"}, {"ButtonShow", "Wskaźniki pomiarów"},
        {"ButtonTable", "Bufor ONLINE pomiarów"}, {"ButtonTableView", "Tabela pomiarów"},
        {"ButtonChart", "Przebiegi pomiarów"}, {"ButtonAlarm", "Tablica alarmów"},
        {"FolderButton", "Otwórz folder projektu"}, {"HelpButton", "Pomoc"},
        {"LoginButton", "Zaloguj / Wyloguj"}, {"ShowTreeButton", "Drzewo projektu"},
        {"ShowTerminalButton", "Terminal"}, {"StartStopTransmision", "Połącz / Rozłącz"},
        {"AlarmCom", "[!] K"}, {"AlarmVal", "[!] P"}, {"AlarmXXX", "[!] I"}, {"ReportButton", "Raport"},
        {"OptionstButton", "Opcje"}, {"ReadProjectButton", "Otwórz"}, {"SaveProjectButton", "Zapisz"}};
    // The controls are looked up by object name, which ties name and hint together. The ASSERT
    // stops the test at a missing control, before its tool tip would be read through a null
    // pointer.
    for (const auto &[name, hint] : hints) {
        const QWidget *control = FMain->findChild<QWidget *>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_EQ(control->toolTip(), hint) << name.toStdString();
    }
    for (const char *name : {"TopPanel", "RightPanel", "ProjectTree", "PageMapPanel", "MapPanel", "MapPanelImage",
                             "PageShowPanel", "ValueBox", "PageTablePanel", "ProjectTable", "PageChartPanel", "Chart",
                             "PageAlarmPanel", "AlarmTable", "PageTableViewPanel", "ProjectTableView", "StatusBar",
                             "ImageTrans", "ImageSaveOnline", "ImageFtp", "TransPB"})
        EXPECT_NE(FMain->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // A hidden control still has its name and hint: findChild found this button in the loop above.
    EXPECT_FALSE(FMain->Controls().ReportButton->isVisible());
    EXPECT_EQ(FMain->Controls().MapPanel->size(), QSize(3000, 3000));
    // The pictures and the progress bar lie on the status bar where the constructor put them.
    const int h = (FMain->Controls().StatusBar->height() - 18) / 2;
    // h centres a picture of 18 pixels in the height of the bar. With a bar of 24 pixels h is (24
    // - 18) / 2 = 3, and this picture starts at y = 4; each picture then has its own small offset
    // from h.
    EXPECT_EQ(FMain->Controls().ImageTrans->geometry(), QRect(2, h + 1, 18, 18));
    EXPECT_EQ(FMain->Controls().ImageSaveOnline->geometry(), QRect(354, h + 2, 18, 18));
    EXPECT_EQ(FMain->Controls().ImageFtp->geometry(), QRect(549, h + 3, 18, 18));
    EXPECT_EQ(FMain->Controls().TransPB->geometry(), QRect(240, h + 3, 105, 14));
}

TEST_F(MainWindow, FormsAreCreatedInTheProgramsOrder)
{
    ASSERT_TRUE(StartProgram());
    const std::vector<std::pair<QObject *, QString>> forms = {
        {FComponent, "FComponent"}, {FOptions, "FOptions"}, {FAlarm, "FAlarm"}, {FTerminal, "FTerminal"},
        {FOpen, "FOpen"}, {FAdd, "FAdd"}, {FComent, "FComent"}, {FReport, "FReport"}, {FInfo, "FInfo"},
        {FUser, "FUser"}, {FLogin, "FLogin"}, {FCopyComponent, "FCopyComponent"}, {FTemplate, "FTemplate"},
        {FEksport, "FEksport"}};
    // The dialogs are children of the main window, in the order they were made.
    QStringList made;
    // children() lists children in the order they were added. The cast skips everything that is
    // not a dialog, so controls made in between do not disturb the comparison.
    for (QObject *child : FMain->children())
        if (qobject_cast<QDialog *>(child))
            made.append(child->objectName());
    QStringList wanted;
    for (const auto &[form, name] : forms) {
        // The object found under the name must be the very one the global points to. Comparing
        // names alone would miss two globals that were swapped.
        EXPECT_EQ(FMain->findChild<QDialog *>(name), form) << name.toStdString();
        wanted.append(name);
    }
    EXPECT_EQ(made, wanted);
    EXPECT_EQ(FOpen->windowTitle(), QStringLiteral("Lista projektów"));
    EXPECT_EQ(FTerminal->windowTitle(), QStringLiteral("Terminal"));
}

// A test case's name from its description, in the letters and digits that test names allow.
const auto CaseName = [](const auto &info) {
    // "indicator view, tree hidden, maximised" becomes "indicatorviewtreehiddenmaximised".
    // Descriptions within one suite must still differ after this, as the test library does not
    // accept two cases of the same name.
    QString name = QString::fromLatin1(info.param.what);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
    return name.toStdString();
};

// One start and close of the program: "stored" goes into the settings file before the start, and
// "written" is looked up in it after the close. Keys left out of "stored" fall back to defaults,
// and keys left out of "written" are not checked. The value "<missing>" in "written" demands that
// the key is absent.
struct StoredSettingsCase {
    const char *what;
    std::map<QString, QString> stored;
    const char *pageShown;
    bool treeShown;
    bool maximized;
    // Written back at close.
    std::map<QString, QString> written;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StoredSettingsCase &c, std::ostream *os)
{
    *os << c.what;
}


// FrameTest is not parameterised itself, so the interface that supplies GetParam is added here.
// Every case gets its own fixture object and starts the program anew.
class MainWindowStoredSettings : public FrameTest, public ::testing::WithParamInterface<StoredSettingsCase> {};

TEST_P(MainWindowStoredSettings, AreRestoredAndWrittenBackAtClose)
{
    const StoredSettingsCase &c = GetParam();
    WriteConfig(ConfigPath(), c.stored);
    ASSERT_TRUE(StartProgram());

    EXPECT_TRUE(Page(c.pageShown)->isVisible());
    int visible = 0;
    for (bool shown : VisiblePages())
        visible += shown ? 1 : 0;
    // Together with the check of the named page, a count of one proves that the other five are
    // hidden.
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(FMain->Controls().ProjectTree->isVisible(), c.treeShown);
    EXPECT_EQ(FMain->isMaximized(), c.maximized);

    // The answer must be waiting before close() is called, because the question is asked inside
    // that call. The settings are on disk when it returns, so they can be read at once.
    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(FMain->close());
    for (const auto &[key, value] : c.written)
        EXPECT_EQ(IniValue(ConfigPath(), key), value) << key.toStdString();
}

// In the first case the unknown view 7 is replaced and written back as 0, while the program type 5
// passes through unchanged. The second shows that the stored view number is not the position in
// VisiblePages: 3 selects PageShowPanel, which is entry 1 there. It also shows that a key absent
// from an existing file stays absent, whereas a start without a file writes ProgramType as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowStoredSettings,
    ::testing::Values(
        StoredSettingsCase{"unknown view index shows the map",
                           {{"ScreenType", "7"}, {"ProgramType", "5"}},
                           "PageMapPanel", true, false,
                           {{"ScreenType", "0"}, {"ProgramType", "5"}, {"ScreenState", "0"}}},
        StoredSettingsCase{"indicator view, tree hidden, maximised",
                           {{"ScreenType", "3"}, {"ShowTree", "0"}, {"ScreenState", "2"}},
                           "PageShowPanel", false, true,
                           {{"ScreenType", "3"}, {"ShowTree", "0"}, {"ScreenState", "2"}, {"ProgramType", "<missing>"}}},
        // A place on the screen: the offscreen screen is 800 x 800, narrower than the window's
        // minimum width, so only a window at the left edge and at its minimum width lies on it.
        StoredSettingsCase{"alarm view at a stored place",
                           {{"ScreenType", "1"}, {"ScreenLeft", "0"}, {"ScreenTop", "30"}, {"ScreenWidth", "980"},
                            {"ScreenHeight", "700"}},
                           "PageAlarmPanel", true, false,
                           {{"ScreenType", "1"}, {"ScreenLeft", "0"}, {"ScreenTop", "30"}, {"ScreenWidth", "980"},
                            {"ScreenHeight", "700"}}}),
    CaseName);

// The numbers are kept as text because they go into the settings file just as they stand here, the
// limits of a 32-bit integer among them.
struct PlacementCase {
    const char *what;
    const char *left;
    const char *top;
    const char *width;
    const char *height;
};

void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.what;
}

// The window lies within the screen's available area as far as its minimum size lets it.
void ExpectWithin(const QRect &placed, const QRect &area, const QSize &minimum)
{
    // A window may be larger than the area only where its minimum size forces it. On an area 800
    // pixels wide a minimum of 980 raises the limit to 980.
    EXPECT_LE(placed.width(), std::max(area.width(), minimum.width()));
    EXPECT_LE(placed.height(), std::max(area.height(), minimum.height()));
    EXPECT_GE(placed.left(), area.left());
    EXPECT_GE(placed.top(), area.top());
    // A window too wide for the area can't have both edges inside, so then its left edge must lie
    // on that of the area. For an area from 0 to 799 and a window of 980 the right edge is 979,
    // which passes because left is 0. The next line holds the same rule for the height.
    EXPECT_TRUE(placed.right() <= area.right() || placed.left() == area.left());
    EXPECT_TRUE(placed.bottom() <= area.bottom() || placed.top() == area.top());
}

class MainWindowPlacement : public FrameTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(MainWindowPlacement, AStoredPlaceOffTheScreenIsBroughtOntoIt)
{
    const PlacementCase &c = GetParam();
    WriteConfig(ConfigPath(), {{"ScreenLeft", c.left}, {"ScreenTop", c.top}, {"ScreenWidth", c.width},
                               {"ScreenHeight", c.height}});
    ASSERT_TRUE(StartProgram());

    // The place as stored: the frame's position and the client size.
    const QRect placed(FMain->pos(), FMain->size());
    ExpectWithin(placed, FMain->screen()->availableGeometry(), FMain->minimumSize());

    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(FMain->close());
    // Read back from the file after the close: what is stored must be the corrected place, not the
    // numbers the test wrote, so that the next start begins with a place on the screen.
    const QRect written(IniValue(ConfigPath(), QStringLiteral("ScreenLeft")).toInt(),
                        IniValue(ConfigPath(), QStringLiteral("ScreenTop")).toInt(),
                        IniValue(ConfigPath(), QStringLiteral("ScreenWidth")).toInt(),
                        IniValue(ConfigPath(), QStringLiteral("ScreenHeight")).toInt());
    EXPECT_EQ(written, placed);
}

// The limits test the arithmetic as well as the result: in the first case left plus width is
// 4294967294, which a 32-bit int can't hold, and in the second the sizes are negative. The other
// cases take a size that is too large, places beyond opposite corners of the screen, and both at
// once.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowPlacement,
    ::testing::Values(PlacementCase{"the largest numbers", "2147483647", "2147483647", "2147483647", "2147483647"},
                      PlacementCase{"the smallest numbers", "-2147483648", "-2147483648", "-2147483648", "-2147483648"},
                      PlacementCase{"a huge window at the origin", "0", "0", "30000", "30000"},
                      PlacementCase{"far to the right and below", "100000", "100000", "1000", "700"},
                      PlacementCase{"far to the left and above", "-100000", "-100000", "1000", "700"},
                      PlacementCase{"a huge window far away", "-2147483648", "2147483647", "2147483647", "30000"}),
    CaseName);

TEST_F(MainWindow, AStoredPlacePartlyOffTheBottomMovesUpJustEnough)
{
    WriteConfig(ConfigPath(), {{"ScreenLeft", "0"}, {"ScreenTop", "500"}, {"ScreenWidth", "980"}, {"ScreenHeight", "700"}});
    ASSERT_TRUE(StartProgram());
    const QRect area = FMain->screen()->availableGeometry();
    // The expected place holds only if 700 rows fit; on a lower screen the height would have to
    // change as well.
    ASSERT_GE(area.height(), 700);
    // bottom() is the last row inside the area, so one is added before the height is taken off.
    // With rows 0 to 799 the top becomes 799 + 1 - 700 = 100, while the stored top of 500 would
    // put the lower edge at 1200. The height is unchanged, so the window was moved and not shrunk.
    EXPECT_EQ(QRect(FMain->pos(), FMain->size()), QRect(area.left(), area.bottom() + 1 - 700, 980, 700));
}

// Covers a settings path that exists but is not a regular file. Reading it must give the defaults
// without a message, and writing it must end in an error message and not in a hang.
TEST_F(MainWindow, AConfigFileThatIsAFifoGivesTheDefaultsAndAWriteErrorAtClose)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(ConfigPath()).constData(), 0600), 0);
    // Opening a FIFO without a writer blocks, and nothing can interrupt it: the alarm ends the
    // test program instead.
    alarm(60);
    // The result is kept in a variable so that the alarm is cancelled before ASSERT_TRUE can leave
    // the test. An alarm still pending would end the process during a later test.
    const bool started = StartProgram();
    alarm(0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(FMain->pos(), QPoint(0, 0));
    EXPECT_EQ(FMain->size(), QSize(980, 680));
    EXPECT_TRUE(Page("PageMapPanel")->isVisible());
    EXPECT_TRUE(FMain->Controls().ProjectTree->isVisible());

    m_dialogs.Answer(DialogResult::Yes);
    alarm(60);
    // The failed write is reported but does not keep the window open: close() still succeeds.
    EXPECT_TRUE(FMain->close());
    alarm(0);
    // Call 0 is the question whether to end the program, and call 1 is the message about the
    // write.
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, QStringLiteral("Unable to write to ") + ConfigPath());
    EXPECT_EQ(m_dialogs.Calls()[1].icon, DialogIcon::Error);
    EXPECT_TRUE(QFileInfo(ConfigPath()).exists());
    // The path exists and is still no regular file, so the write did not put a new file in place
    // of the FIFO.
    EXPECT_FALSE(QFileInfo(ConfigPath()).isFile());
}

TEST_F(MainWindow, ViewButtonsShowExactlyTheirPage)
{
    ASSERT_TRUE(StartProgram());
    // ButtonAlarm is listed twice on purpose: a second click on the checked button must leave it
    // checked and its page shown, not switch it off. The map comes last because it is already
    // shown at start, where a click would prove nothing.
    const std::vector<std::pair<QToolButton *, const char *>> views = {
        {FMain->Controls().ButtonShow, "PageShowPanel"},       {FMain->Controls().ButtonTable, "PageTablePanel"},
        {FMain->Controls().ButtonTableView, "PageTableViewPanel"}, {FMain->Controls().ButtonChart, "PageChartPanel"},
        {FMain->Controls().ButtonAlarm, "PageAlarmPanel"},     {FMain->Controls().ButtonAlarm, "PageAlarmPanel"},
        {FMain->Controls().ButtonMap, "PageMapPanel"}};
    for (const auto &[button, page] : views) {
        button->click();
        EXPECT_TRUE(button->isChecked()) << page;
        EXPECT_TRUE(Page(page)->isVisible()) << page;
        int visible = 0;
        for (bool shown : VisiblePages())
            visible += shown ? 1 : 0;
        EXPECT_EQ(visible, 1) << page;
    }
    // The tree is shown by default, so a single click has to hide it.
    FMain->Controls().ShowTreeButton->click();
    EXPECT_FALSE(FMain->Controls().ProjectTree->isVisible());
}

// The permission is checked before the question is asked, so no answer is queued here. The guard
// applies once the project has users: other tests close the window with nobody logged in, because
// their project has none.
TEST_F(MainWindow, CloseIsRefusedWithoutThePermission)
{
    ASSERT_TRUE(StartProgram());
    Project.UserCount = 1; // users, and nobody logged in
    m_dialogs.Clear();

    EXPECT_FALSE(FMain->close());

    EXPECT_TRUE(FMain->isVisible());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u); // the refusal, and no question
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Nie posiadasz uprawnień do wykonania tej operacji."));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
    EXPECT_EQ(m_dialogs.Calls()[0].owner, nullptr);
}

TEST_F(MainWindow, CloseAnsweredNoKeepsTheWindowAndWritesNothing)
{
    ASSERT_TRUE(StartProgram());
    // Read after the start, since the start itself writes the defaults. Comparing all the bytes
    // also catches a file rewritten with other values or in another order.
    const QByteArray config = ReadWholeFile(ConfigPath());
    m_dialogs.Clear();
    m_dialogs.Answer(DialogResult::No);

    EXPECT_FALSE(FMain->close());

    EXPECT_TRUE(FMain->isVisible());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    const DialogCall &question = m_dialogs.Calls()[0];
    EXPECT_EQ(question.text, QStringLiteral("Czy na pewno zakończyć działanie programu?"));
    EXPECT_EQ(question.caption, QStringLiteral("Zakończ program"));
    EXPECT_EQ(question.buttons, DialogButtons::YesNo);
    EXPECT_EQ(question.icon, DialogIcon::Question);
    EXPECT_EQ(ReadWholeFile(ConfigPath()), config);
}

TEST_F(MainWindow, ClosingANewProjectWritesNoProjectFile)
{
    ASSERT_TRUE(StartProgram());
    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(FMain->close());
    // The start made this folder, so finding it empty shows that the close added nothing to it. A
    // project that was opened from a file is rewritten at close instead, as a test further down
    // checks.
    EXPECT_TRUE(QDir(QStringLiteral("Projects")).isEmpty());
}


TEST_F(MainWindow, ClosingWritesOutTheFilesLaneAbortsTheServerLanesAtTheirLimitAndLogsTheDrops)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(StartProgram());
    using Clock = std::chrono::steady_clock;
    // The tasks hold references to these locals from the lanes' threads, so the test relies on
    // close() being done with the tasks before it returns. Both time points are read after that.
    std::atomic<bool> aborted{false}, lateRan{false}, closing{false};
    std::atomic<int> filesRan{0};
    Clock::time_point abortedAt, filesDone;
    // An exchange with a server that never answers: only the abort ends it.
    ASSERT_TRUE(DatabaseLane().Post([&aborted, &abortedAt] {
        // The scope registers what an abort has to do for as long as the task is inside it. Here
        // the callback sets a flag that the loop looks at every 5 ms; without the abort the loop
        // would not end.
        std::atomic<bool> abort{false};
        const IoWorker::AbortScope scope([&abort] { abort = true; });
        while (!abort)
            std::this_thread::sleep_for(5ms);
        abortedAt = Clock::now();
        aborted = true;
    }));
    // This task waits behind the stuck exchange. It must be dropped at the abort and not started
    // once the lane becomes free.
    ASSERT_TRUE(DatabaseLane().Post([&lateRan] { lateRan = true; }));
    // Slow disk work from the close on, longer than the servers' limit: it is all done all the same.
    ASSERT_TRUE(FilesLane().Post([&closing] { test::WaitUntil([&closing] { return closing.load(); }); }));
    // Run one after another, thirty tasks of 100 ms take about 3 s. The task before them holds the
    // lane until the close begins, so none of this time has passed by then.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(FilesLane().Post([&filesRan, &filesDone] {
            std::this_thread::sleep_for(100ms);
            if (++filesRan == 30)
                filesDone = Clock::now();
        }));
    // Has to exist before the close, because the dropped tasks are logged while the lanes are
    // being shut down.
    const CapturedWarnings warnings;
    m_dialogs.Answer(DialogResult::Yes);
    // Set before close(), not after it: close() waits for the files lane, and the first task of
    // that lane waits for this flag.
    closing = true;
    EXPECT_TRUE(FMain->close());
    EXPECT_EQ(filesRan.load(), 30);
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(lateRan);
    // The servers' limit ran out while the files lane wrote: their lanes are aborted as soon as
    // it is done, without waiting that limit again.
    EXPECT_LT(abortedAt - filesDone, IoWorker::CloseLimit);
    // The aborted exchange and the task behind it.
    EXPECT_EQ(warnings.With(QStringLiteral("2 tasks of the database lane were dropped")).size(), 1)
        << warnings.All().toStdString();
    EXPECT_TRUE(warnings.With(QStringLiteral("files lane")).isEmpty());
    // Nothing is taken after the close.
    EXPECT_FALSE(FilesLane().Post([] {}));
    EXPECT_FALSE(DatabaseLane().Post([] {}));
    EXPECT_FALSE(MailLane().Post([] {}));
}

TEST_F(MainWindow, ClosingAnOpenedProjectRewritesItsFile)
{
    // The old year makes the rewrite visible: a file left alone at close would still hold 1999.
    WriteProject(QStringLiteral("Kotlownia"), QStringLiteral("Kotlownia"), [](ProjectRecord &r) { r.SavedYear = 1999; });
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown()); // the only sound project opened by itself
    ASSERT_EQ(FMain->windowTitle(), QStringLiteral("ZORVA wersja: 2.00.11 - Kotlownia"));

    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(FMain->close());

    const QByteArray bytes = ReadWholeFile(QStringLiteral("Projects/Kotlownia/main.proj"));
    // The size is asserted before the copy, since memcpy reads a whole record from the buffer and
    // a shorter file would be read past its end.
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(ProjectRecordSize));
    auto saved = std::make_unique<ProjectRecord>();
    std::memcpy(saved.get(), bytes.constData(), sizeof(ProjectRecord));
    EXPECT_EQ(saved->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
    // The checksum has to match the record with its new year, so it must be computed after the
    // year is set.
    EXPECT_TRUE(ProjectChecksumValid(*saved));
}

TEST_F(MainWindow, SecondCopyEndsBeforeItTouchesAnyFile)
{
    ASSERT_TRUE(StartProgram()); // the first copy holds the lock
    QTemporaryDir childWork;
    QTemporaryDir childProgram;

    // The child runs the same test executable. It shares the instance name with the first copy, so
    // the two compete for one lock, but it gets two empty folders of its own, where any file it
    // made would show up.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORVA_CHILD_WORK"), childWork.path());
    environment.insert(QStringLiteral("ZORVA_CHILD_PROGRAM"), childProgram.path());
    environment.insert(QStringLiteral("ZORVA_CHILD_INSTANCE"), InstanceName());
    // This variable makes the executable run the entry registered under that name, the function
    // below this test.
    environment.insert(QString::fromLatin1(ChildEntryVariable), QStringLiteral("SecondCopy"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());

    // The entry returns 0 even when the program refuses to start; the refusal shows in the printed
    // lines. The output goes with the failure messages, as the child's own state can't be
    // inspected from here.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("created=0"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("message=Ten program jest już uruchomiony!"))) << output.toStdString();
    EXPECT_TRUE(QDir(childWork.path()).isEmpty());
    EXPECT_TRUE(QDir(childProgram.path()).isEmpty());
    // The first copy goes on.
    EXPECT_TRUE(FMain->isVisible());
    EXPECT_TRUE(QFileInfo::exists(ConfigPath()));
}

// The second process of the test above.
[[maybe_unused]] const bool secondCopyRegistered = RegisterChildEntry("SecondCopy", [] {
    // The initialiser of a global registers this function, so it is known before main runs. It
    // takes its folders and the instance name from the environment that the test sets.
    const QString work = qEnvironmentVariable("ZORVA_CHILD_WORK");
    // Without a working folder of its own the child would act in the folder of the first copy, so
    // it stops here with exit code 2, which the test tells from the expected 0.
    if (work.isEmpty() || !QDir::setCurrent(work))
        return 2;
    // Made before the forms, so that the message shown while they are created is recorded and can
    // be printed.
    ScriptedDialogs dialogs;
    ProgramForms forms({qEnvironmentVariable("ZORVA_CHILD_PROGRAM"), qEnvironmentVariable("ZORVA_CHILD_INSTANCE")});
    const bool created = forms.Create();
    std::cout << "created=" << created << "\n";
    for (const DialogCall &call : dialogs.Calls())
        std::cout << "message=" << call.text.toStdString() << "\n";
    // Flushed here so that the lines reach the parent however the process ends after the return.
    std::cout.flush();
    return 0;
});

TEST_F(MainWindow, SaveCreatesTheProjectFolderTree)
{
    ASSERT_TRUE(StartProgram());
    m_dialogs.Clear();
    FMain->Controls().SaveProjectButton->click();

    const QString folder = QStringLiteral("Projects/Nowy projekt/");
    // Subfolders are listed beside their parents, so a missing level is named in the failure. The
    // loop adds Programs/ID0 to Programs/ID9.
    QStringList wanted = {"DataOnline", "DataAlarms", "DataEvents", "Bitmap", "DataReports", "DataTransmission",
                          "DataExport", "DataExport/Send", "DataExport/Send/Archives", "Programs"};
    for (int id = 0; id < 10; ++id)
        wanted.append(QStringLiteral("Programs/ID%1").arg(id));
    for (const QString &sub : wanted)
        EXPECT_TRUE(QFileInfo(folder + sub).isDir()) << sub.toStdString();
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("main.proj")).size(), static_cast<qint64>(ProjectRecordSize));
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(MainWindow, SaveIsRefusedWithoutThePermission)
{
    ASSERT_TRUE(StartProgram());
    Project.UserCount = 1;
    CurrentUser = 0;
    // Every permission bit is set except this one, so the refusal can come from no other. The user
    // is logged in, which sets this case apart from the one where nobody is.
    Project.Users[0].Permissions = ~(1u << PermProject);
    m_dialogs.Clear();

    FMain->SaveProjectButtonClick();

    EXPECT_TRUE(QDir(QStringLiteral("Projects")).isEmpty());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
}

TEST_F(MainWindow, SaveThatCannotWriteTheFileSaysSo)
{
    ASSERT_TRUE(StartProgram());
    // A folder where the file should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Nowy projekt/main.proj")));
    m_dialogs.Clear();

    FMain->SaveProjectButtonClick();

    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_TRUE(m_dialogs.Calls()[0].text.contains(QStringLiteral("Projects/Nowy projekt/main.proj")));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
    // The folder is still in place, so the failed save did not remove what stood in its way.
    EXPECT_TRUE(QFileInfo(QStringLiteral("Projects/Nowy projekt/main.proj")).isDir());
}

TEST_F(MainWindow, SaveRefusesAProjectNameThatLeavesItsFolder)
{
    ASSERT_TRUE(StartProgram());
    // Written into the record directly. Joined to the projects folder, "Projects/../poza" would
    // lead to a folder beside Projects; the checks below show that nothing was made there or
    // inside Projects.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("../poza"));
    m_dialogs.Clear();

    FMain->SaveProjectButtonClick();

    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("poza")));
    EXPECT_TRUE(QDir(QStringLiteral("Projects")).isEmpty());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
}

TEST_F(MainWindow, FolderAndHelpButtonsOpenThroughTheShell)
{
    // Lives through the whole test and collects the paths that the buttons ask to open.
    RecordingShell shell;
    ASSERT_TRUE(StartProgram());

    // Before the first save the button falls back to the folder of all projects. After the save
    // the same button opens the folder of this project, so the order of these clicks gives the
    // order of the expected list.
    FMain->Controls().FolderButton->click(); // a new project never saved has no folder yet
    FMain->Controls().SaveProjectButton->click();
    FMain->Controls().FolderButton->click();
    FMain->Controls().HelpButton->click();

    EXPECT_EQ(shell.opened, (QStringList{"Projects", "Projects/Nowy projekt", "help.pdf"}));
}

TEST_F(MainWindow, StatusBarFollowsTheStateItShows)
{
    ASSERT_TRUE(StartProgram());
    Project.FileOnlineTrig = 1;
    Project.html_active = 1;
    Project.UserCount = 1;
    CopyStringToWideBuffer(Project.Users[0].FirstName, QStringLiteral("Jan"));
    CopyStringToWideBuffer(Project.Users[0].LastName, QStringLiteral("Nowak"));
    CurrentUser = 0;
    FMain->TransmissionOn = true;
    FMain->Controls().TransPB->SetMaximum(42);
    FMain->Controls().TransPB->SetPosition(7);
    // The values above were set without any notice to the window, so each panel shows them only
    // after its own update.
    for (uint32_t panel = 0; panel <= 5; ++panel)
        UpdateStatusBar(panel);

    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(0), QStringLiteral("       Transmisja: URUCHOMIONA"));
    EXPECT_TRUE(SameImage(FMain->Controls().ImageTrans, ":/ID_TRANS_ON"));
    // Position and maximum are padded with zeros to at least three digits, so 7 of 42 reads
    // 007/042. Three is a minimum and not a limit: 1234 further down is shown in full.
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("007/042"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(2), QStringLiteral("       Zapis Online: URUCHOMIONY"));
    EXPECT_TRUE(SameImage(FMain->Controls().ImageSaveOnline, ":/ID_SAVE_ON"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(3), QStringLiteral("       Eksport FTP: URUCHOMIONY"));
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(4), QStringLiteral("Zalogowany: Jan Nowak"));

    FMain->Controls().TransPB->SetMaximum(1234);
    FMain->Controls().TransPB->SetPosition(1234);
    UpdateStatusBar(1);
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("1234/1234"));
}

// The progress panel's text changes with every request, and the progress bar lies on that panel:
// the new text repaints the panel alone, neither the bar nor what lies behind the panels; opaque,
// they look as they did when what lies behind them was painted with them.
TEST_F(MainWindow, ANewProgressTextRepaintsItsPanelAlone)
{
    ASSERT_TRUE(StartProgram());
    StatusPanels *status = FMain->Controls().StatusBar;
    TransProgressBar *bar = FMain->Controls().TransPB;
    bar->SetMaximum(200);
    bar->SetPosition(100);
    UpdateStatusBar(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());

    // First the look is checked: with the filled backgrounds switched off, what lies behind shows
    // through, and the picture must still be the same. The old flags are kept in the order of the
    // children and put back by the same index.
    const QList<QWidget *> children = status->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    std::vector<bool> filled;
    const QImage shown = status->grab().toImage();
    for (QWidget *child : children) {
        filled.push_back(child->autoFillBackground());
        child->setAutoFillBackground(false);
    }
    EXPECT_EQ(status->grab().toImage(), shown) << "painted with what lies behind it";
    for (qsizetype i = 0; i < children.size(); ++i)
        children[i]->setAutoFillBackground(filled[static_cast<size_t>(i)]);
    QCoreApplication::processEvents();
    StatusPanel *panel = nullptr;
    // The panel is recognised by its text, so the progress was set to 100/200 above and processed
    // before this search. A panel that does not match leaves the earlier result as it is.
    for (StatusPanel *each : status->findChildren<StatusPanel *>())
        panel = each->Text() == QStringLiteral("100/200") ? each : panel;
    ASSERT_NE(panel, nullptr);

    class PaintCounter : public QObject {
    public:
        std::map<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A widget seen for the first time starts at 0 in the map, and only paint events add
            // to it. Returning false passes the event on, so the widgets paint as usual while they
            // are counted.
            paints[watched] += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    for (QWidget *watched : std::initializer_list<QWidget *>{panel, bar, status, FMain})
        watched->installEventFilter(&counter);

    bar->SetPosition(101); // less than the bar's step: its look stays
    UpdateStatusBar(1);
    // Waits for the one paint that must come. The events processed after it give unwanted paints
    // of the other widgets the chance to arrive before their counts are compared with 0.
    ASSERT_TRUE(WaitFor([&] { return counter.paints[panel] > 0; }, 1000));
    QCoreApplication::processEvents();

    EXPECT_EQ(status->PanelText(1), QStringLiteral("101/200"));
    EXPECT_EQ(counter.paints[bar], 0);
    EXPECT_EQ(counter.paints[status], 0);
    EXPECT_EQ(counter.paints[FMain], 0);
    for (QWidget *watched : std::initializer_list<QWidget *>{panel, bar, status, FMain})
        watched->removeEventFilter(&counter);
}

TEST_F(MainWindow, PollingProgressFromTheTimerThreadIsPostedToTheMainThread)
{
    ASSERT_TRUE(StartProgram());
    FMain->Controls().TransPB->SetMaximum(42);
    std::thread timer([] {
        for (uint32_t i = 0; i <= 7; ++i)
            FMain->Transmission->ProgressChanged(i);
    });
    timer.join();
    // The thread has ended, but the main thread has processed no events since, so the panel keeps
    // its text from the start; even the new maximum of 42 does not show yet. An update made
    // straight from the other thread would show here.
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("000/000")); // nothing touched off the main thread
    EXPECT_TRUE(WaitFor([] { return FMain->Controls().StatusBar->PanelText(1) == QStringLiteral("007/042"); }));
}

// Replies and sends in a burst, as the polling of many fast devices makes them: the progress bar
// and its status panel are painted a few times at display rate, and after the burst they show its
// last state.
using StatusBarThreaded = FrameTest;

TEST_F(StatusBarThreaded, ABurstOfProgressIsPaintedAFewTimesAndEndsOnItsLastState)
{
    ASSERT_TRUE(StartProgram());
    TransProgressBar *bar = FMain->Controls().TransPB;
    bar->SetMaximum(5000);
    UpdateStatusBar(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());

    class PaintCounter : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison counts as 1 for a paint event and 0 for the rest; false lets each
            // event go on to the bar.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    const Clock::time_point first = Clock::now();
    Clock::time_point last;
    std::thread polling([&] {
        // A pause of 5 ms after every 50 positions gives 86 pauses, so the burst lasts at least
        // 430 ms and spreads over several display intervals.
        for (uint32_t position = 1; position <= 4321; ++position) {
            FMain->Transmission->ProgressChanged(position);
            if (position % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Set before done and read after join(), so the main thread sees the finished value
        // although it is no atomic.
        last = Clock::now();
        done = true;
    });
    // The main thread has to keep its event loop going during the burst, as the posted updates run
    // there. Each turn handles events for at most about 5 ms and then looks at the flag again.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    polling.join();
    // The last position may still wait for its interval when the thread ends, so the test waits
    // for it before it counts.
    EXPECT_TRUE(WaitFor([bar] { return bar->Position() == 4321; }, 60000));
    QCoreApplication::processEvents();

    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(1), QStringLiteral("4321/5000"));
    // One update per display interval of the burst and one after it, each painting the bar once:
    // the panel's text beneath it does not repaint it.
    const auto intervals = (last - first) / PacedCall::DisplayInterval + 2;
    EXPECT_GE(counter.paints, 1);
    // The division drops the rest, and the 2 added covers that started interval and the update
    // after the burst. If the interval were 20 ms, a burst of 430 ms would give 430 / 20 = 21, so
    // at most 23 paints for 4,321 positions.
    EXPECT_LE(counter.paints, intervals) << "a burst of 4,321 positions over "
                                             << std::chrono::duration_cast<std::chrono::milliseconds>(last - first).count()
                                             << " ms";
    bar->removeEventFilter(&counter);
}

TEST_F(StatusBarThreaded, ABurstOfRepliesIsDrawnAFewTimes)
{
    ASSERT_TRUE(StartProgram());
    Project.Components[0] = MakeDevice(DeviceShape{});
    Project.DeviceCount = 1;
    // The device is put into the record first, because the panels are built from it; the label
    // searched for below must exist before the replies come.
    CreateAllComponentPanels();
    QCoreApplication::processEvents();
    // Both counters are read after the setup has been processed, so the drawing of the new panels
    // does not count towards the burst.
    const uint64_t passesBefore = FMain->Dispatcher.PassCount();
    const uint64_t drawsBefore = FMain->Dispatcher.DrawCount();
    std::atomic<bool> done{false};
    const auto first = std::chrono::steady_clock::now();
    std::thread polling([&] {
        for (int reply = 1; reply <= 3000; ++reply) {
            // The value goes in before its flag, and the flag is stored with release order: a
            // thread that reads the flag as set with acquire order also sees the value. The notice
            // comes last, when there is something to fetch.
            CurrentValues[0][0].store(static_cast<float>(reply));
            ValueDirty[0][0].store(1, std::memory_order_release);
            FMain->Transmission->ValuesChanged();
            if (reply % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    polling.join();
    const auto burst = std::chrono::steady_clock::now() - first;
    // The last reading is drawn, at the latest one display interval after the burst.
    EXPECT_TRUE(WaitFor([] {
        const auto *label = FMain->findChild<QLabel *>(QStringLiteral("ValValue1000"));
        return label && label->text().startsWith(QStringLiteral("3000"));
    }));
    // No pass for the replies; drawings one per display interval of the burst, and one after.
    const uint64_t draws = FMain->Dispatcher.DrawCount() - drawsBefore;
    EXPECT_EQ(FMain->Dispatcher.PassCount(), passesBefore);
    EXPECT_GE(draws, 1u);
    EXPECT_LE(draws, static_cast<uint64_t>(burst / PacedCall::DisplayInterval + 2));
    // The flags are global and outlive the test, so the next one must not find a value marked as
    // changed.
    ValueDirty[0][0].store(0);
}

// A value's way from the timer's thread: its alarms are judged on that thread as it is taken, and
// the main thread wakes for it at display rate only, to draw it.
using ValuesThreaded = FrameTest;

namespace {

// One device of one value, drawn on the map, with alarm I high at 10 and no delays.
void OneAlarmedValue()
{
    // Device and threshold go into the record before the panels are built from it. With both delay
    // times at 0 an alarm is raised with the first reading that calls for it, so no test has to
    // wait. Clearing the states and processing the events last leaves a quiet start.
    Project.Components[0] = MakeDevice(DeviceShape{});
    Project.Components[0].Alarm1HI[0] = 10.0f;
    Project.DeviceCount = 1;
    Project.Alarm1Time = 0;
    Project.AlarmComTime = 0;
    CreateAllComponentPanels();
    ClearAlarmStates();
    QCoreApplication::processEvents();
}

QString MapText()
{
    // Gives an empty text while the label does not exist, so a WaitFor on it goes on waiting and
    // does not fail on a null pointer.
    const auto *label = FMain->findChild<QLabel *>(QStringLiteral("ValValue1000"));
    return label ? label->text() : QString();
}

// Acts as the polling does when a reply arrives, on whichever thread calls it. Value, flag and
// notice must keep this order, or the notice could find the old reading.
void TakeReading(float reading)
{
    CurrentValues[0][0].store(reading);
    ValueDirty[0][0].store(1, std::memory_order_release);
    FMain->Transmission->ValuesChanged();
}

} // namespace

TEST_F(ValuesThreaded, AnAlarmIsJudgedOnTheThreadThatTakesTheValue)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing, and it can
        // be handed to a thread as it is.
        void (*take)();
        uint32_t state;
        const char *marker;
    };
    const Case cases[] = {
        {"a reply over the threshold", [] { TakeReading(12.0f); }, 1, " [!1]"},
        {"a request given up",
         [] {
             // A request given up has no reading: the mark for "no value" is stored first and then
             // reported for device 0 and value 0. The flag for a changed value is not set on this
             // path.
             CurrentValues[0][0].store(NoValue, std::memory_order_release);
             FMain->Transmission->ValueGivenUp(0, 0);
         },
         3, " [!c]"},
    };
    ASSERT_TRUE(StartProgram());
    OneAlarmedValue();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the alarm raised by the first case would still stand in the second.
        ClearAlarmStates();
        std::thread timer(c.take);
        // The main thread handles no events between the start of the thread and the check, so a
        // state found after join() was set on the other thread. The marker on the map needs the
        // main thread and is therefore waited for.
        timer.join();
        // Judged before the main thread has run anything since.
        EXPECT_EQ(RaisedAlarmState(0, 0), c.state);
        EXPECT_TRUE(WaitFor([&c] { return MapText().endsWith(QLatin1String(c.marker)); })) << MapText().toStdString();
    }
    ClearAlarmStates();
    ValueDirty[0][0].store(0);
}

TEST_F(ValuesThreaded, StreamOfRepliesWakesTheMainThreadAtDisplayRate)
{
    ASSERT_TRUE(StartProgram());
    OneAlarmedValue();
    // Each time the main thread waits for work, and so each time it wakes.
    int waits = 0;
    // The dispatcher sends this signal each time it is about to sleep for lack of work, so the
    // count tells how often the main thread was woken, whatever the reason.
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&waits] { ++waits; });
    QEventLoop loop;
    constexpr int Replies = 100;
    const auto first = std::chrono::steady_clock::now();
    std::thread polling([&loop] {
        // Slower than the main thread takes to fall asleep again, faster than the display rate.
        for (int reply = 1; reply <= Replies; ++reply) {
            // The readings run from 0 to 4 and stay below the threshold of 10, so no alarm adds
            // wake-ups. Reply 100 gives 100 % 5 = 0, the reading the map must show at the end.
            TakeReading(static_cast<float>(reply % 5));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Posted to the main thread after the last reading. The loop itself takes the call, so it
        // can't be lost even if the thread were done before exec() began.
        RunOnMainThread([&loop] { loop.quit(); });
    });
    loop.exec();
    polling.join();
    const auto stream = std::chrono::steady_clock::now() - first;
    // Disconnected before the wait below, whose own sleeping would otherwise add to the count.
    QObject::disconnect(counting);
    EXPECT_TRUE(WaitFor([] { return MapText().startsWith(QStringLiteral("0")); })) << MapText().toStdString();
    // A drawing per display interval (with the indicators' repaint it asks for), one at the start
    // and one after; never one per reply.
    const auto intervals = stream / PacedCall::DisplayInterval + 2;
    // Two wake-ups are allowed per interval, for the drawing and for the repaint it asks for. If
    // the interval were 20 ms, a stream of 500 ms would give 25 + 2 = 27 intervals and a limit of
    // 56, well below the 100 of one wake-up per reply.
    EXPECT_LE(waits, 2 * intervals + 2) << Replies << " replies over "
                                        << std::chrono::duration_cast<std::chrono::milliseconds>(stream).count()
                                        << " ms";
    ValueDirty[0][0].store(0);
}

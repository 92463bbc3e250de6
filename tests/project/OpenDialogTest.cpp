/*
 * Drives the project-open dialog of the started program and checks what it lists, previews, opens
 * and refuses. The free helpers prepare project files under the relative folder Projects/, spoil
 * or re-sign them, and pick list entries; the tests then read the dialog's labels and button, the
 * main window and the global Project record. Files have to exist before StartProgram, because the
 * start itself decides between opening a project and showing the list. Two parameterised suites
 * cover that decision and the limits of the device and value counts.
 */
#include "FrameFixture.h"

#include "config/Options.h"
#include "record/Permission.h"
#include "project/Main.h"
#include "project/Open.h"
#include "views/StatusBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace zorva;
using namespace zorva::test;

namespace {

// The path is relative, so it follows the working directory. The tests also compare it as text
// with SelectedProjectFile, so its exact spelling matters, not just the file it leads to.
QString ProjectFile(const QString &folder)
{
    return QStringLiteral("Projects/") + folder + QStringLiteral("/main.proj");
}

// Flips one byte inside the span the checksum covers.
void Damage(const QString &folder)
{
    // The file must hold at least 0x31 bytes for the index to be valid. XOR with a nonzero value
    // is sure to change the byte, but a second call on the same file restores it.
    QByteArray bytes = ReadWholeFile(ProjectFile(folder));
    bytes[0x30] = static_cast<char>(bytes[0x30] ^ 0x5A);
    WriteWholeFile(ProjectFile(folder), bytes);
}

// Keeps the first `size` bytes. A size at or above the file's length leaves the content as it was,
// so the caller must pass one smaller than the record.
void Truncate(const QString &folder, int size)
{
    WriteWholeFile(ProjectFile(folder), ReadWholeFile(ProjectFile(folder)).left(size));
}

// Picks the entry through the list's current item, without a mouse event. Picking the entry that
// is already current changes nothing and so gives no new preview; ClickEntry serves for that. A
// failed ASSERT here leaves this helper, not the calling test.
void Select(const QString &folder)
{
    const QList<QListWidgetItem *> found = FOpen->ProjectList->findItems(folder, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << folder.toStdString();
    FOpen->ProjectList->setCurrentItem(found[0]);
}

// A click of the mouse on the entry, as the user gives it.
void ClickEntry(const QString &folder)
{
    const QList<QListWidgetItem *> found = FOpen->ProjectList->findItems(folder, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << folder.toStdString();
    // Item rectangles are in viewport coordinates and the viewport receives the list's mouse
    // input, so both the point and the events belong to it and not to the list widget.
    QWidget *viewport = FOpen->ProjectList->viewport();
    const QPoint at = FOpen->ProjectList->visualItemRect(found[0]).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: the left button is down during the
        // press and already up at the release.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers at once, so the handlers have run when the helper returns and the
        // caller can check the labels straight away.
        QCoreApplication::sendEvent(viewport, &event);
    }
}

// Writes the project file again with `edit` applied and its checksum renewed.
void Rewrite(const QString &folder, const std::function<void(ProjectRecord &)> &edit)
{
    const QByteArray bytes = ReadWholeFile(ProjectFile(folder));
    auto record = std::make_unique<ProjectRecord>();
    // Guards the memcpy below, which reads a full record; a truncated file would otherwise be read
    // past its end.
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(sizeof(ProjectRecord)));
    std::memcpy(record.get(), bytes.constData(), sizeof(ProjectRecord));
    edit(*record);
    // Must follow the edit, or the checksum would describe the old content and the file would be
    // refused as damaged.
    record->ProjectChecksum = ComputeProjectChecksum(*record);
    WriteWholeFile(ProjectFile(folder), QByteArray(reinterpret_cast<const char *>(record.get()), sizeof(ProjectRecord)));
}

// `count` devices of one value each, as the device editor stores them.
void GiveDevices(ProjectRecord &r, uint32_t count)
{
    // The count is stored as given, even beyond MaxDevices, so that files with impossible counts
    // can be made. Just the loop is limited: with 0xFFFFFFFF the field keeps that value while the
    // writes stop at MaxDevices.
    r.DeviceCount = count;
    for (uint32_t d = 0; d < std::min<uint32_t>(count, MaxDevices); ++d)
        r.Components[d].Count = 1;
}

// What the dialog shows at one moment. It is filled by position, in ShownPreview and in the table
// of expected outcomes, so a change of the field order has to be made in all three places.
struct Preview {
    QString name, version, date, devices, remarks, description, selected;
    bool openShown;
};

Preview ShownPreview()
{
    // The label numbers do not follow the field order: the device count is in Label2 and the
    // remarks are in Label4. isVisibleTo tells whether the button would show if the dialog did, so
    // it also works while the dialog is closed.
    return {FOpen->Label1->text(),      FOpen->Label3->text(), FOpen->Label5->text(),
            FOpen->Label2->text(),      FOpen->Label4->text(), FOpen->ProjectDesc->toPlainText(),
            FOpen->SelectedProjectFile, FOpen->OpenButton->isVisibleTo(FOpen)};
}

} // namespace

class OpenDialog : public FrameTest {
protected:
    // Several projects: the dialog is shown at start and closed; the tests then use it.
    void StartWithProjects()
    {
        WriteProject(QStringLiteral("Sound"), QStringLiteral("Kotłownia"), [](ProjectRecord &r) {
            GiveDevices(r, 3);
            CopyStringToWideBuffer(r.ProjectDesc, QStringLiteral("Opis\nprojektu"));
        });
        QDir().mkpath(QStringLiteral("Projects/Missing"));
        WriteProject(QStringLiteral("Damaged"), QStringLiteral("Damaged"));
        Damage(QStringLiteral("Damaged"));
        WriteProject(QStringLiteral("Short"), QStringLiteral("Short"));
        Truncate(QStringLiteral("Short"), 1000);
        // Version 105 is previewed as "1.05.xx": the hundreds give the major number and the last
        // two digits the minor one.
        WriteProject(QStringLiteral("Old"), QStringLiteral("Stary"), [](ProjectRecord &r) { r.Version = 105; });
        WriteProject(QStringLiteral("Unsafe"), QStringLiteral("../poza"));
        // A plain file beside the folders, which the list must leave out.
        WriteWholeFile(QStringLiteral("Projects/plik.txt"), "not a project");
        ASSERT_TRUE(StartProgram());
        ASSERT_TRUE(StartDialogShown());
        FOpen->RefreshProjectList();
    }
};

TEST_F(OpenDialog, ListsOnlyTheProjectFolders)
{
    StartWithProjects();
    QStringList listed;
    for (int i = 0; i < FOpen->ProjectList->count(); ++i)
        listed.append(FOpen->ProjectList->item(i)->text());
    // Sorted so that the comparison does not depend on the order in which the dialog lists the
    // folders.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Damaged", "Missing", "Old", "Short", "Sound", "Unsafe"}));
    EXPECT_EQ(FMain->ProjectFolderCount, 6u);
    EXPECT_EQ(FOpen->Label4->text(), QString()); // emptied by the refresh
    EXPECT_FALSE(FOpen->OpenButton->isVisibleTo(FOpen));
}

TEST_F(OpenDialog, PreviewShowsTheOutcomeOfTheChecks)
{
    StartWithProjects();
    const QString date = QStringLiteral("05-03-2024 @ 14:07:09");
    // Three kinds of outcome. Without a readable record the fields show "-" and no file is
    // selected. A record that reads well but has a wrong version or name is shown in full with its
    // remark and its path, yet the button stays hidden. Only the sound one offers the button.
    const std::vector<std::pair<QString, Preview>> cases = {
        {"Sound", {"Kotłownia", "2.00.xx", date, "3", "brak", "Opis\nprojektu", ProjectFile("Sound"), true}},
        {"Missing", {"-", "-", "-", "-", "-", "", "-", false}},
        {"Damaged", {"-", "-", "-", "-", "niepoprawna suma kontrolna", "", "-", false}},
        {"Short", {"-", "-", "-", "-", "niepoprawna suma kontrolna", "", "-", false}},
        {"Old", {"Stary", "1.05.xx", date, "0", "niepoprawna wersja projektu", "", ProjectFile("Old"), false}},
        {"Unsafe", {"../poza", "2.00.xx", date, "0", "niepoprawna nazwa projektu", "", ProjectFile("Unsafe"), false}},
    };
    for (const auto &[folder, expected] : cases) {
        // Sound comes first, so the dashes expected for Missing also prove that the previous
        // preview was cleared.
        Select(folder);
        const Preview shown = ShownPreview();
        const std::string at = folder.toStdString();
        EXPECT_EQ(shown.name, expected.name) << at;
        EXPECT_EQ(shown.version, expected.version) << at;
        EXPECT_EQ(shown.date, expected.date) << at;
        EXPECT_EQ(shown.devices, expected.devices) << at;
        EXPECT_EQ(shown.remarks, expected.remarks) << at;
        EXPECT_EQ(shown.description, expected.description) << at;
        EXPECT_EQ(shown.selected, expected.selected) << at;
        EXPECT_EQ(shown.openShown, expected.openShown) << at;
    }
}

TEST_F(OpenDialog, TheListTakingTheFocusPreviewsNothing)
{
    // Two projects are needed: a single sound one would be opened at start without the dialog.
    WriteProject(QStringLiteral("A"), QStringLiteral("Hala A"));
    WriteProject(QStringLiteral("B"), QStringLiteral("Hala B"));
    bool focused = false;
    Preview shown{};
    // Differs from the expected 0, so the check fails if the callback never ran.
    int selected = -1;
    // The list shown at start, as it takes the keyboard focus.
    ASSERT_TRUE(StartProgram([&](QDialog &dialog) {
        // A widget gets the keyboard focus only in the active window, and activation arrives
        // through the event loop; hence the order of activating, setting the focus and processing
        // events.
        dialog.activateWindow();
        FOpen->ProjectList->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        focused = FOpen->ProjectList->hasFocus();
        selected = static_cast<int>(FOpen->ProjectList->selectedItems().size());
        shown = ShownPreview();
    }));

    ASSERT_TRUE(StartDialogShown());
    EXPECT_TRUE(focused);
    EXPECT_EQ(selected, 0);
    for (const QString &text : {shown.name, shown.version, shown.date, shown.devices, shown.remarks, shown.description})
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    EXPECT_FALSE(shown.openShown);
}

TEST_F(OpenDialog, EveryClickOnAnEntryReadsItsFileAgain)
{
    StartWithProjects();
    // The entry needs its place on screen before a click can be aimed at it.
    FOpen->show();
    ClickEntry(QStringLiteral("Sound"));
    ASSERT_EQ(FOpen->Label2->text(), QStringLiteral("3"));

    Rewrite(QStringLiteral("Sound"), [](ProjectRecord &r) {
        GiveDevices(r, 5);
        CopyStringToWideBuffer(r.ProjectName, QStringLiteral("Kotłownia 2"));
    });
    // The entry is already current, so no change of selection occurs; the new values can only come
    // from the click itself.
    ClickEntry(QStringLiteral("Sound"));
    EXPECT_EQ(FOpen->Label2->text(), QStringLiteral("5"));
    EXPECT_EQ(FOpen->Label1->text(), QStringLiteral("Kotłownia 2"));
    EXPECT_TRUE(FOpen->OpenButton->isVisibleTo(FOpen));

    Damage(QStringLiteral("Sound"));
    ClickEntry(QStringLiteral("Sound"));
    EXPECT_EQ(FOpen->Label4->text(), QStringLiteral("niepoprawna suma kontrolna"));
    EXPECT_FALSE(FOpen->OpenButton->isVisibleTo(FOpen));
    EXPECT_EQ(FOpen->SelectedProjectFile, QStringLiteral("-"));
}

TEST_F(OpenDialog, ShortFileLeavesNothingOfTheFilePreviewedBefore)
{
    StartWithProjects();
    Select(QStringLiteral("Sound"));
    ASSERT_EQ(PreviewProjectRecord.DeviceCount, 3u);
    Select(QStringLiteral("Short")); // its 1,000 bytes end long before DeviceCount
    // Had the short read merely overwritten the front of the shared record, the 3 from Sound would
    // still stand here.
    EXPECT_EQ(PreviewProjectRecord.DeviceCount, 0u);
}

TEST_F(OpenDialog, OpeningReplacesTheProjectAndLogsTheUserOut)
{
    StartWithProjects();
    // Sets up a logged-in state by hand, user index 0 with the button down, so that the logout to
    // -1 can be seen.
    FMain->Controls().LoginButton->setChecked(true);
    CurrentUser = 0;
    FOpen->show();
    Select(QStringLiteral("Sound"));
    FOpen->OpenButton->click();

    EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Kotłownia"));
    EXPECT_EQ(Project.DeviceCount, 3u);
    EXPECT_EQ(FMain->windowTitle(), QStringLiteral("ZORVA wersja: 2.00.11 - Kotłownia"));
    EXPECT_FALSE(FOpen->isVisible());
    EXPECT_EQ(CurrentUser, -1);
    EXPECT_FALSE(FMain->Controls().LoginButton->isChecked());
    EXPECT_EQ(FMain->Controls().StatusBar->PanelText(4), QStringLiteral("Wylogowany"));
    EXPECT_FALSE(FMain->TransmissionOn); // only the automatic open at start connects
}

TEST_F(OpenDialog, FileChangedAfterItsPreviewIsNotOpened)
{
    StartWithProjects();
    Select(QStringLiteral("Sound"));
    ASSERT_TRUE(FOpen->OpenButton->isVisibleTo(FOpen));
    // The button stays visible from the earlier preview, so the click has to read and check the
    // file again by itself.
    Damage(QStringLiteral("Sound"));

    FOpen->OpenButton->click();

    EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Nowy projekt"));
    EXPECT_EQ(FOpen->Label4->text(), QStringLiteral("niepoprawna suma kontrolna"));
    EXPECT_FALSE(FOpen->OpenButton->isVisibleTo(FOpen));
}

TEST_F(OpenDialog, NewProjectShowsTheOptionsOnTheirFirstPageAndWritesNothing)
{
    StartWithProjects();
    // The name and the options page are moved off their expected values first; otherwise the
    // checks below would pass even if nothing were reset.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Inny"));
    FOptions->PageControl2->setCurrentIndex(1);
    FOpen->show();

    FOpen->BitBtn1->click();

    EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Nowy projekt"));
    EXPECT_EQ(FMain->windowTitle(), QStringLiteral("ZORVA wersja: 2.00.11 - Nowy projekt"));
    EXPECT_TRUE(FOptions->isVisible());
    EXPECT_EQ(FOptions->PageControl2->currentWidget(), FOptions->TabSheet1);
    EXPECT_FALSE(FOpen->isVisible());
    EXPECT_FALSE(QFileInfo::exists(ProjectFile("Nowy projekt")));
    EXPECT_EQ(CurrentUser, -1);
}

TEST_F(OpenDialog, OpenCommandIsRefusedWithoutThePermission)
{
    StartWithProjects();
    // One user defined and nobody logged in is what makes the command refuse; with the project as
    // started, the same click shows the list.
    Project.UserCount = 1;
    // Drops the messages recorded so far, so that the count of one below covers this click alone.
    m_dialogs.Clear();
    const ModalDialogWatcher watcher;

    FMain->Controls().ReadProjectButton->click();
    QCoreApplication::processEvents();

    EXPECT_FALSE(watcher.Seen());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Brak uprawnień"));
}

TEST_F(OpenDialog, OpenCommandShowsTheFreshList)
{
    StartWithProjects();
    // Created after the last refresh, so the seventh entry, beside the six from StartWithProjects,
    // appears only if the command reads the folder again.
    QDir().mkpath(QStringLiteral("Projects/Nowy"));
    int listed = 0;
    const ModalDialogWatcher watcher([&listed](QDialog &) { listed = FOpen->ProjectList->count(); });

    FMain->Controls().ReadProjectButton->click();

    EXPECT_TRUE(watcher.Seen());
    EXPECT_EQ(listed, 7);
}

struct StartUpCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters and
    // digits.
    const char *what;
    std::function<void()> prepare;
    bool dialogShown;
    const char *projectOpen;
    bool transmissionOn;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StartUpCase &c, std::ostream *os)
{
    *os << c.what;
}


class OpenDialogStartUp : public FrameTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(OpenDialogStartUp, OpensTheOnlySoundProjectOrShowsTheList)
{
    const StartUpCase &c = GetParam();
    // Has to run before StartProgram, which looks at the folders.
    c.prepare();
    int listed = -1;
    ASSERT_TRUE(StartProgram([&listed](QDialog &) { listed = FOpen->ProjectList->count(); }));

    EXPECT_EQ(StartDialogShown(), c.dialogShown);
    if (c.dialogShown) {
        EXPECT_EQ(listed, static_cast<int>(FMain->ProjectFolderCount));
    }
    EXPECT_EQ(WideBufferToString(Project.ProjectName), QString::fromUtf8(c.projectOpen));
    EXPECT_EQ(FMain->TransmissionOn, c.transmissionOn);
    EXPECT_EQ(FMain->Controls().StartStopTransmision->isChecked(), c.transmissionOn);
    EXPECT_EQ(CurrentUser, -1);
}

// The start opens a project by itself when there is exactly one and it passes the checks. In the
// other cases the list is shown and the default project stays in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDialogStartUp,
    ::testing::Values(
        StartUpCase{"NoFolder", [] {}, true, "Nowy projekt", false},
        StartUpCase{"OneSound", [] { WriteProject("A", "Hala A"); },
                    false, "Hala A", false},
        StartUpCase{"OneSoundAutoConnect",
                    [] {
                        WriteProject("A", "Hala A",
                                                                         [](ProjectRecord &r) { r.AutoConnect = 1; });
                    },
                    false, "Hala A", true},
        StartUpCase{"TwoSound",
                    [] {
                        WriteProject("A", "Hala A");
                        WriteProject("B", "Hala B");
                    },
                    true, "Nowy projekt", false},
        StartUpCase{"OneWithoutFile", [] { QDir().mkpath(QStringLiteral("Projects/A")); }, true,
                    "Nowy projekt", false},
        StartUpCase{"OneOtherVersion",
                    [] {
                        // The file is intact and alone, yet its version is enough to stop the
                        // automatic open.
                        WriteProject("A", "Hala A",
                                                                         [](ProjectRecord &r) { r.Version = 199; });
                    },
                    true, "Nowy projekt", false},
        StartUpCase{"OneUnsafeName",
                    [] { WriteProject("A", "a/b"); }, true,
                    "Nowy projekt", false}),
    [](const auto &info) { return std::string(info.param.what); });

struct CountsCase {
    const char *what;
    uint32_t devices;
    // Has no effect when `devices` is 0, as there is no last device to carry it.
    uint32_t valuesOfLast; // the value count of the last device in use
    bool opens;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same one as CountsCase.
void PrintTo(const CountsCase &c, std::ostream *os)
{
    *os << c.what;
}

class OpenDialogCounts : public FrameTest, public ::testing::WithParamInterface<CountsCase> {};

// A file with a right checksum whose counts the program never stores: it is not opened, at start or
// by "Otwórz", and nothing writes over it, not even the close.
TEST_P(OpenDialogCounts, CountsOutsideTheirRangesAreRefusedAsDamaged)
{
    const CountsCase &c = GetParam();
    WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&c](ProjectRecord &r) {
        GiveDevices(r, c.devices);
        // Limits the index to the array. For 10 devices the last is Components[9]; for 0xFFFFFFFF
        // it is Components[MaxDevices - 1]. This follows GiveDevices, which would reset the value
        // to 1.
        const uint32_t inUse = std::min<uint32_t>(c.devices, MaxDevices);
        if (inUse > 0)
            r.Components[inUse - 1].Count = c.valuesOfLast;
    });
    // Kept as the byte-for-byte reference for the refused cases.
    const QByteArray written = ReadWholeFile(ProjectFile("Hala"));
    ASSERT_TRUE(StartProgram());

    if (c.opens) {
        EXPECT_FALSE(StartDialogShown());
        EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Hala"));
        EXPECT_EQ(Project.DeviceCount, c.devices);
        // The reply must be in place before close() asks its question.
        m_dialogs.Answer(DialogResult::Yes);
        EXPECT_TRUE(FMain->close());
        const auto saved = ReadSavedProject(QStringLiteral("Hala"));
        EXPECT_EQ(saved->DeviceCount, c.devices);
        // With no devices the unsigned index `devices - 1` would wrap around to a huge number.
        if (c.devices > 0) {
            EXPECT_EQ(saved->Components[c.devices - 1].Count, c.valuesOfLast);
        }
        return;
    }
    EXPECT_TRUE(StartDialogShown());
    EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Nowy projekt"));
    Select(QStringLiteral("Hala"));
    const Preview shown = ShownPreview();
    EXPECT_EQ(shown.remarks, QStringLiteral("niepoprawna suma kontrolna"));
    EXPECT_EQ(shown.devices, QStringLiteral("-"));
    EXPECT_FALSE(shown.openShown);
    EXPECT_EQ(shown.selected, QStringLiteral("-"));

    // As after a preview of the file made before it changed.
    FOpen->SelectedProjectFile = ProjectFile("Hala");
    // Called directly because the refused preview has hidden the button. The handler has to refuse
    // the file on its own, whatever path is selected.
    FOpen->OpenButtonClick();
    EXPECT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Nowy projekt"));
    EXPECT_EQ(FOpen->Label4->text(), QStringLiteral("niepoprawna suma kontrolna"));
    EXPECT_EQ(ReadWholeFile(ProjectFile("Hala")), written);

    // Even when the question at closing is answered with Yes, the refused file must keep its
    // bytes.
    m_dialogs.Answer(DialogResult::Yes);
    EXPECT_TRUE(FMain->close());
    EXPECT_EQ(ReadWholeFile(ProjectFile("Hala")), written);
}

// Pairs each limit with its neighbour: 200 devices open and 201 do not; 1 and 9 values open, 0 and
// 10 do not. The counts 2^31 and 0xFFFFFFFF would turn negative if read as signed 32-bit numbers
// and so slip under a plain upper limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDialogCounts,
    ::testing::Values(CountsCase{"NoDevice", 0, 1, true}, CountsCase{"AllDevices", 200, 1, true},
                      CountsCase{"Devices201", 201, 1, false}, CountsCase{"Devices2To31", 1u << 31, 1, false},
                      CountsCase{"DevicesMinusOne", 0xFFFFFFFFu, 1, false},
                      // The tenth device lies beyond the checksum's span.
                      CountsCase{"NoValue", 10, 0, false}, CountsCase{"OneValue", 10, 1, true},
                      CountsCase{"NineValues", 10, 9, true}, CountsCase{"TenValues", 10, 10, false}),
    [](const auto &info) { return std::string(info.param.what); });

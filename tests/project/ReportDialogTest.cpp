// The report dialog as the program shows it: its controls, the report button's check, the three
// results with their message boxes, names that cannot name a file, and a report folder that cannot
// be written.

#include "DeviceBuilder.h"
#include "FrameFixture.h"
#include "RecordingShell.h"
#include "ReportFixture.h"

#include "platform/IoWorker.h"
#include "project/Main.h"
#include "project/Raport.h"
#include "record/Permission.h"
#include "recording/ReportFiles.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QToolButton>

#include <grp.h>
#include <unistd.h>

namespace zorva::test {
namespace {

// Relative to the working directory and ending in a slash, so that file names can be appended
// directly. The tests also compare it character for character with the path handed to the shell.
const QString Folder = QStringLiteral("Projects/Kotłownia/DataReports/");

class ReportDialog : public ReportTest {
protected:
    // It returns void because the ASSERT macros leave a function with a plain return. Tests call
    // it first, since it loads the project and creates the folder that the reports go into.
    void StartWithProject()
    {
        WriteProject(QStringLiteral("Kotłownia"), QStringLiteral("Kotłownia"), [](ProjectRecord &r) {
            r.Components[0] = MakeDevice({2, 1, 1, 16});
            r.DeviceCount = 1;
            r.file_dot = 1;
        });
        ASSERT_TRUE(StartProgram());
        // The ł in the name shows that it comes through both the project file and the wide buffer
        // unchanged.
        ASSERT_EQ(WideBufferToString(Project.ProjectName), QStringLiteral("Kotłownia"));
        // The save makes the project's folders, the report folder among them.
        FMain->SaveProjectButtonClick();
        ASSERT_TRUE(QFileInfo(Folder).isDir());
        // Messages recorded during the start and the save would otherwise count in the tests,
        // which expect an exact number of calls.
        m_dialogs.Clear();
    }

    // GoogleTest builds a new fixture object for each test, so no opened folder is carried over
    // from one test to another.
    RecordingShell m_shell;
};

TEST_F(ReportDialog, ControlsAndTheirFirstState)
{
    StartWithProject();
    EXPECT_EQ(FReport->windowTitle(), QStringLiteral("Generuj raport"));
    for (QLineEdit *edit : {FReport->report_name, FReport->report_author, FReport->report_desc})
        EXPECT_TRUE(edit->text().isEmpty());
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {FReport->report_chart, "Wykres"},
        {FReport->report_online, "Bufor Online"},
        {FReport->report_data, "Tablica danych"},
        {FReport->ShowFolder, "Pokaż folder z danymi po wygenerowaniu raportu"}};
    // Other tests rely on this state: with the boxes left alone, a report writes all three files
    // and opens the folder.
    for (const auto &[box, text] : boxes) {
        EXPECT_EQ(box->text(), QString::fromUtf8(text));
        EXPECT_TRUE(box->isChecked()) << text;
    }
    EXPECT_EQ(FReport->SaveOptions->text(), QStringLiteral("Zapisz"));
    EXPECT_TRUE(FReport->SaveOptions->font().bold());
    EXPECT_EQ(FReport->BitBtn1->text(), QStringLiteral("Anuluj"));
    // The captions are reached through the layout, which also proves that each one stands in the
    // row of its own edit.
    const auto *form = FReport->findChild<QFormLayout *>();
    ASSERT_NE(form, nullptr);
    const std::pair<QLineEdit *, const char *> labels[] = {{FReport->report_name, "Nazwa raportu:"},
                                                           {FReport->report_author, "Autor raportu:"},
                                                           {FReport->report_desc, "Opis, uwagi:"}};
    for (const auto &[edit, text] : labels) {
        const auto *label = qobject_cast<QLabel *>(form->labelForField(edit));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(FReport->NoteTitle->text(), QStringLiteral("UWAGA: "));
    EXPECT_TRUE(FReport->NoteText->font().italic());
    EXPECT_EQ(FReport->NoteText->text(),
              QStringLiteral("Raporty będą zapisywane w folderze „DataReports”, który znajduje się w folderze projektu"));
}

TEST_F(ReportDialog, ReportButtonIsHiddenAndOnlyChecksThePermission)
{
    StartWithProject();
    EXPECT_FALSE(FMain->Controls().ReportButton->isVisible());

    // A project without users guards nothing: the handler passes its check and opens nothing.
    FMain->ReportButtonClick();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_FALSE(FReport->isVisible());

    // Users, a user without the report permission: the refusal message, nothing else.
    Project.UserCount = 1;
    // PermReports is a bit number, not a mask. Were it 3, the value would be 0xFFFFFFF7: every
    // permission but this one, so the refusal can come only from the missing bit.
    Project.Users[0].Permissions = ~(1u << PermReports);
    CurrentUser = 0;
    // click() works on a hidden button as long as it is enabled, so the slot connection is tested
    // although the button is never shown.
    FMain->Controls().ReportButton->click();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Nie posiadasz uprawnień do wykonania tej operacji."));
    EXPECT_FALSE(FReport->isVisible());

    // The dialog's own way in runs the same check.
    EXPECT_FALSE(FReport->OpenChecked());
    EXPECT_FALSE(FReport->isVisible());
    // The reverse of the earlier mask: this bit alone is enough to open the dialog.
    Project.Users[0].Permissions = 1u << PermReports;
    m_dialogs.Clear();
    EXPECT_TRUE(FReport->OpenChecked());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(FReport->isVisible());
    // OpenChecked returns while the modal dialog is still on screen, so it must not run a blocking
    // event loop; the test could not go on to press the cancel button.
    EXPECT_TRUE(FReport->isModal());
    FReport->BitBtn1->click();
    EXPECT_FALSE(FReport->isVisible());
    // -1 is no index into Users, so nothing that follows acts as user 0.
    CurrentUser = -1;
}

TEST_F(ReportDialog, GeneratesTheThreeFilesAndReplacesThemTheNextTime)
{
    StartWithProject();
    ASSERT_TRUE(FReport->OpenChecked());
    FReport->report_name->setText(QStringLiteral("Zmiana 1"));
    FReport->report_author->setText(QStringLiteral("Józef"));

    // The message, the closed dialog and the files are checked straight afterwards, so Generate
    // has to return only when the report is finished.
    ASSERT_TRUE(Generate());
    ExpectMessage("Raport wygenerowany poprawnie", DialogIcon::Information);
    EXPECT_FALSE(FReport->isVisible());
    EXPECT_EQ(m_shell.opened, QStringList{Folder});
    const QByteArray data = ReadWholeFile(Folder + QStringLiteral("Zmiana 1_data.csv"));
    // Every line ends in a newline, so split yields one empty piece at the end. A grid of 5 rows
    // gives 9 + 5 = 14 lines and 15 pieces, hence the + 1 below.
    const QList<QByteArray> lines = data.split('\n');
    // Nine lines of report data, the title row first after the two empty ones, one line per grid row.
    ASSERT_EQ(lines.size(), 9 + GridRowCount(FMain->Controls().ProjectTableView) + 1);
    EXPECT_EQ(lines[0], QByteArray("Nazwa raportu:;Zmiana 1;"));
    // The file holds one byte per character: F3 is ó and B3 is ł, as in Windows-1250, not UTF-8. A
    // hex escape takes in all hex digits that follow, so it ends here only because z is not one.
    EXPECT_EQ(lines[2], QByteArray("Autor raportu:;J\xF3zef;"));
    EXPECT_EQ(lines[3], QByteArray("Uwagi:;;"));
    EXPECT_EQ(lines[4], QByteArray("Nazwa projektu:;Kot\xB3ownia;"));
    EXPECT_TRUE(lines[7].isEmpty() && lines[8].isEmpty());
    // toLatin1 turns characters outside Latin-1 into question marks, so this comparison needs a
    // first title without letters such as ł.
    EXPECT_TRUE(lines[9].startsWith(GridCell(FMain->Controls().ProjectTableView, 0, 0).toLatin1() + ';'));
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("Zmiana 1_online.csv")).size() > 0);
    // Kept for the second report, which must leave this file as it is.
    const QByteArray bitmap = ReadWholeFile(Folder + QStringLiteral("Zmiana 1_bitmap.bmp"));
    EXPECT_TRUE(bitmap.startsWith("BM"));

    // The controls keep their state; the same name again replaces the files.
    ASSERT_TRUE(FReport->OpenChecked());
    EXPECT_EQ(FReport->report_name->text(), QStringLiteral("Zmiana 1"));
    // A new author makes the replaced data file recognisable, while the unticked chart box should
    // leave the old bitmap alone.
    FReport->report_author->setText(QStringLiteral("Anna"));
    FReport->report_chart->setChecked(false);
    FReport->ShowFolder->setChecked(false);
    m_dialogs.Clear();
    m_shell.opened.clear();
    ASSERT_TRUE(Generate());
    ExpectMessage("Raport wygenerowany poprawnie", DialogIcon::Information);
    EXPECT_TRUE(m_shell.opened.isEmpty());
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("Zmiana 1_data.csv")).split('\n')[2],
              QByteArray("Autor raportu:;Anna;"));
    // An output that is not chosen keeps its earlier file; it is not deleted.
    EXPECT_EQ(ReadWholeFile(Folder + QStringLiteral("Zmiana 1_bitmap.bmp")), bitmap);
}

TEST_F(ReportDialog, NoOutputChosenWarnsWritesNothingAndStillOpensTheFolder)
{
    StartWithProject();
    ASSERT_TRUE(FReport->OpenChecked());
    FReport->report_name->setText(QStringLiteral("r"));
    for (QCheckBox *box : {FReport->report_chart, FReport->report_online, FReport->report_data})
        box->setChecked(false);

    // The button is clicked directly because no report starts here: the warning is already
    // recorded when click() returns.
    FReport->SaveOptions->click();
    ExpectMessage("Nie wybrano żadnej opcji", DialogIcon::Warning);
    EXPECT_TRUE(FReport->isVisible());
    EXPECT_FALSE(FReport->Generating());
    EXPECT_TRUE(QDir(Folder).isEmpty());
    // ShowFolder is still ticked, and it takes effect even though nothing was written.
    EXPECT_EQ(m_shell.opened, QStringList{Folder});
    FReport->BitBtn1Click();
}

// The suffix always follows the name: the empty name, "." and names holding ".." are one file each
// in the report folder.
TEST_F(ReportDialog, EmptyAndDottedNamesWriteTheirFilesIntoTheReportFolder)
{
    StartWithProject();
    QStringList expected;
    // With the suffix added, ".." becomes ".._data.csv", an ordinary file name and no longer the
    // parent folder. Four names with three suffixes make twelve files.
    for (const char *name : {"", ".", "..", "Raport..1"}) {
        ASSERT_TRUE(FReport->OpenChecked());
        FReport->report_name->setText(QString::fromUtf8(name));
        FReport->ShowFolder->setChecked(false);
        m_dialogs.Clear();
        ASSERT_TRUE(Generate()) << name;
        ExpectMessage("Raport wygenerowany poprawnie", DialogIcon::Information);
        for (const QString &suffix : {ReportDataSuffix, ReportOnlineSuffix, ReportChartSuffix})
            expected.append(QString::fromUtf8(name) + suffix);
    }
    expected.sort();
    // Names that begin with a dot are hidden files on Unix, so without QDir::Hidden the files of
    // "." and ".." would be missing from the list.
    QStringList written = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(QDir(QStringLiteral("Projects/Kotłownia")).entryList(QDir::Files), QStringList{"main.proj"});
    EXPECT_TRUE(ReadWholeFile(Folder + QStringLiteral("_data.csv")).startsWith("Nazwa raportu:;;\n"));
}

TEST_F(ReportDialog, NameThatIsNotOneFileIsRefusedWithAWarning)
{
    StartWithProject();
    ASSERT_TRUE(FReport->OpenChecked());
    // From the report folder, "../r" would land beside main.proj and "../../../r" in the working
    // directory; the checks after the loop look in those places. The dialog stays open after a
    // refusal, so the loop need not open it again.
    for (const char *name : {"../r", "../../../r", "a/b", "a\\b", "*", "r?", "a\tb"}) {
        m_dialogs.Clear();
        FReport->report_name->setText(QString::fromUtf8(name));
        FReport->SaveOptions->click();
        ASSERT_EQ(m_dialogs.Calls().size(), 1u) << name;
        EXPECT_TRUE(m_dialogs.Calls()[0].text.startsWith(QStringLiteral("Niepoprawna nazwa raportu"))) << name;
        EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
        EXPECT_FALSE(FReport->Generating()) << name;
        EXPECT_TRUE(FReport->isVisible()) << name;
    }
    // Unlike the case with no output chosen, a refused name opens no folder, although ShowFolder
    // is ticked.
    EXPECT_TRUE(m_shell.opened.isEmpty());
    EXPECT_TRUE(QDir(Folder).isEmpty());
    // Nothing beside the report folder or above the project either.
    EXPECT_EQ(QDir(QStringLiteral("Projects/Kotłownia")).entryList(QDir::Files), QStringList{"main.proj"});
    EXPECT_EQ(QDir(QStringLiteral("Projects")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(QStringLiteral(".")).entryList(QDir::Files), QStringList());
    FReport->BitBtn1Click();
}

// As root the permission bits of a folder stop nobody: the test then runs itself again as the
// unprivileged user "nobody", in a folder of its own, and passes when that run passes.
int RunSelfAsNobody(const QString &testName)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The runtime folder and the home of root are not usable by the other user, so the child gets
    // neither.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QStringLiteral("/tmp"));
    // Passes the child's output through, so that a failed check there can be read in this run.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // This runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed; that is why it leaves with _exit and not exit.
    process.setChildProcessModifier([] {
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: after setuid the process may no longer change its groups, so those go
        // first. Exit code 2 reaches the caller as a failure.
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0)
            _exit(2);
    });
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    // False means that two minutes have passed or that the program did not start. The second wait
    // collects the killed process before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // exitCode means nothing after a crash, so a crash is reported as -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST_F(ReportDialog, ReportFolderThatCannotBeWrittenShowsTheFailure)
{
    if (geteuid() == 0) {
        // The string must match the suite and test name above: a filter that matches nothing runs
        // no test and by default still exits with 0. The child is not root, so it skips this
        // branch and does not start another copy.
        EXPECT_EQ(RunSelfAsNobody(QStringLiteral("ReportDialog.ReportFolderThatCannotBeWrittenShowsTheFailure")), 0);
        return;
    }
    StartWithProject();
    // Without the write bit no file can be created in the folder, while it can still be entered
    // and listed.
    ASSERT_TRUE(QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(FReport->OpenChecked());
    FReport->report_name->setText(QStringLiteral("r"));

    // Each output alone, then all three: always the failure, never the success message.
    const std::vector<QCheckBox *> outputs{FReport->report_data, FReport->report_online, FReport->report_chart};
    // With only at 0, 1 or 2 a single box is ticked, for example just report_online at 1; at 3,
    // the size of the list, all of them are.
    for (size_t only = 0; only <= outputs.size(); ++only) {
        for (size_t i = 0; i < outputs.size(); ++i)
            outputs[i]->setChecked(only == outputs.size() || i == only);
        m_dialogs.Clear();
        m_shell.opened.clear();
        // The failure closes the dialog, so each later pass has to open it again; on the first
        // pass it is already open.
        ASSERT_TRUE(FReport->OpenChecked());
        ASSERT_TRUE(Generate());
        ExpectMessage("Błąd podczas generowania raportu", DialogIcon::Error);
        EXPECT_FALSE(FReport->isVisible());
        EXPECT_EQ(m_shell.opened, QStringList{Folder});
    }
    // Write access is given back so that the folder can be cleaned up; the check below then shows
    // that no partial file was left.
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(Folder).isEmpty());
}

TEST_F(ReportDialog, MissingReportFolderShowsTheFailure)
{
    StartWithProject();
    // The folder goes only after the save that created it, so the report itself meets the missing
    // folder.
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(FReport->OpenChecked());
    FReport->report_name->setText(QStringLiteral("r"));
    ASSERT_TRUE(Generate());
    ExpectMessage("Błąd podczas generowania raportu", DialogIcon::Error);
    // A report does not create its folder again; it only reports the failure.
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

} // namespace
} // namespace zorva::test

/*
 * Triggers the export entries of the main window's panel menu on a two-device project and checks
 * what they leave behind: the message box, the opened folder and the written files. The file work
 * runs on the files lane, so a test waits for the message box before it looks at the disk.
 * Expected XML and CSV come from the text builders applied to the live Project record, while the
 * gateway files are read back field by field. Recorded dialogs and opened folders accumulate, so a
 * second export in the same test has to clear them first.
 */
#include "DeviceFixture.h"
#include "DeviceBuilder.h"
#include "ReadOnlyFolder.h"

#include "platform/IniFile.h"
#include "platform/IoWorker.h"
#include "project/Eksport.h"
#include "project/Main.h"
#include "record/Permission.h"
#include "recording/GatewayExport.h"
#include "recording/SensorsExport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <optional>

using namespace zorva;
using namespace zorva::test;

namespace {

const QString Name = QStringLiteral("Hala");
const QString XmlDone = QStringLiteral("Plik XML został wygenerowany poprawnie!");
const QString CsvDone = QStringLiteral("Plik CSV został wygenerowany poprawnie!");
const QString DevDone = QStringLiteral("Plik DEV został wygenerowany poprawnie!");

class ExportCommands : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        CopyStringToWideBuffer(Project.ProjectName, Name);
        // Three values here and two on the next device add up to the DeviceCnt of 5 that the
        // gateway test expects.
        Project.Components[0] = MakeDevice({.count = 3}, 1);
        Project.Components[1] = MakeDevice({.count = 2}, 2);
        Project.Components[1].ModbusFunction[1] = 1;
        Project.DeviceCount = 2;
        // The exports do not create this folder themselves, as the test with the never saved
        // project shows, so it must exist before an entry is triggered.
        ASSERT_TRUE(QDir().mkpath(ProjectFolderPath(Name)));
    }

    // Looks the entry up by object name, so the visible menu text may change freely. A failed
    // ASSERT here returns from this helper alone; the calling test carries on.
    void Trigger(const char *entry)
    {
        QAction *action = nullptr;
        for (QAction *candidate : FMain->PopupMenuPanel->actions()) {
            if (candidate->objectName() == QLatin1String(entry))
                action = candidate;
        }
        ASSERT_TRUE(action) << entry;
        action->trigger();
    }

    // Waits until the export has reported: one message box.
    bool Reported() const
    {
        // A box left over from an earlier export would satisfy this at once, hence the Clear
        // before each further export in a test.
        return WaitFor([this] { return !m_dialogs.Calls().empty(); });
    }

    void ExpectSuccess(const QString &text)
    {
        ASSERT_TRUE(Reported());
        ASSERT_EQ(m_dialogs.Calls().size(), 1u);
        EXPECT_EQ(m_dialogs.Calls()[0].text, text);
        EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::None);
        EXPECT_EQ(m_dialogs.Calls()[0].buttons, DialogButtons::Ok);
        // Comparing with a one-element list also catches a folder that was opened twice.
        EXPECT_EQ(m_shell.opened, QStringList{ProjectFolderPath(Name)});
    }

    void ExpectFailure(const QString &path)
    {
        ASSERT_TRUE(Reported());
        ASSERT_EQ(m_dialogs.Calls().size(), 1u);
        EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Nie można zapisać pliku: ") + QDir::toNativeSeparators(path));
        EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
        EXPECT_TRUE(m_shell.opened.isEmpty());
    }

    RecordingShell m_shell;
};

// The I/O worker's file accesses are an ordinary user's while it lives (see ReadOnlyFolder.h).
class UnprivilegedWorker {
public:
    // The access object is created and dropped by tasks of the lane, so it is set up on the thread
    // that writes the exports and not on the test's own.
    UnprivilegedWorker() { FilesLane().Post([this] { m_access.emplace(); }); }
    ~UnprivilegedWorker()
    {
        FilesLane().Post([this] { m_access.reset(); });
        // The reset task refers to m_access through this object, so the destructor gives the lane
        // up to ten seconds to run it before the member is destroyed.
        FilesLane().WaitIdle(std::chrono::seconds(10));
    }

private:
    std::optional<UnprivilegedFileAccess> m_access;
};

TEST_F(ExportCommands, XmlAndCsvAreWrittenReportedAndTheFolderOpened)
{
    Trigger("Eksportujdoxml1");
    ExpectSuccess(XmlDone);
    EXPECT_EQ(ReadWholeFile(SensorsXmlPath(Name)), SensorsXmlText(Project));

    m_dialogs.Clear();
    m_shell.opened.clear();
    Trigger("Eksportujdocsv1");
    ExpectSuccess(CsvDone);
    EXPECT_EQ(ReadWholeFile(DevConfigCsvPath(Name)), DevConfigCsvText(Project));
}

TEST_F(ExportCommands, TheExportsAskForNoPermission)
{
    // The only user has no permission bits set and is the current one, so an export that checked
    // permissions would not reach its success message.
    Project.UserCount = 1;
    Project.Users[0].Permissions = 0;
    CurrentUser = 0;
    Trigger("Eksportujdoxml1");
    ExpectSuccess(XmlDone);
    // CurrentUser is not a member of the fixture, so the test puts it back to nobody logged in.
    CurrentUser = -1;
}

TEST_F(ExportCommands, GatewayDialogWritesBothFilesFromItsChoicesAndCloses)
{
    Trigger("Eksportujdodev1");
    ASSERT_TRUE(FEksport->isVisible());
    EXPECT_FALSE(FEksport->isModal());
    EXPECT_EQ(FEksport->EksportSlot->count(), 5);
    EXPECT_EQ(FEksport->EksportSlot->itemText(4), QStringLiteral("COM Slot 5"));
    EXPECT_EQ(FEksport->EksportAddress->count(), 64);
    EXPECT_EQ(FEksport->EksportName->itemText(1), QStringLiteral("UUUUUU#W"));
    // Slot and name pattern are the zero-based list indexes, while the address is the index plus
    // one: choosing 2, 9 and 7 gives slot 2, address 10 and pattern 7 in the checks below.
    FEksport->EksportSlot->setCurrentIndex(2);
    FEksport->EksportAddress->setCurrentIndex(9);
    FEksport->EksportName->setCurrentIndex(7);
    // Snapshot for the bytewise comparison after the export: the choices may reach the converted
    // file but not the live project.
    const auto before = std::make_unique<ProjectRecord>(Project);

    FEksport->OkButton->click();
    ExpectSuccess(DevDone);
    EXPECT_FALSE(FEksport->isVisible());
    EXPECT_TRUE(FEksport->OkButton->isEnabled());
    EXPECT_EQ(std::memcmp(&Project, before.get(), sizeof(ProjectRecord)), 0) << "the project changed";

    const IniFile list(GatewayListPath(Name), IniFile::Encoding::Windows1250);
    // The default of -1 makes a missing key fail the comparison instead of passing as a plausible
    // number.
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Main"), QStringLiteral("DeviceCnt"), -1), 5);
    EXPECT_EQ(list.ReadString(QStringLiteral("Device3"), QStringLiteral("NAM"), {}), QStringLiteral("Wartość"));
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Device4"), QStringLiteral("MFUN"), -1), 4);
    auto converted = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(GatewayProjectPath(Name), *converted), static_cast<long long>(ProjectRecordSize));
    EXPECT_TRUE(ProjectChecksumValid(*converted));
    EXPECT_EQ(converted->Components[1].Slot, 2u);
    EXPECT_EQ(converted->Components[1].Address, 10u);
    EXPECT_EQ(converted->Components[1].ModbusRegister[1], 8u);

    // The dialog keeps its choices for the next use.
    Trigger("Eksportujdodev1");
    EXPECT_EQ(FEksport->Selection().slot, 2u);
    EXPECT_EQ(FEksport->Selection().address, 10u);
    EXPECT_EQ(FEksport->Selection().namePattern, 7u);
    FEksport->close();
}

TEST_F(ExportCommands, AReadOnlyProjectFolderShowsTheFailureAndNoSuccess)
{
    const ReadOnlyFolder readOnly(m_work.path(), ProjectFolderPath(Name));
    // Declared after the read-only folder and so destroyed before it: the lane gets its own access
    // back while the folder guard still exists.
    const UnprivilegedWorker unprivileged;

    Trigger("Eksportujdoxml1");
    ExpectFailure(SensorsXmlPath(Name));

    m_dialogs.Clear();
    Trigger("Eksportujdocsv1");
    ExpectFailure(DevConfigCsvPath(Name));

    // The device list fails first; the converted project is then not tried.
    m_dialogs.Clear();
    Trigger("Eksportujdodev1");
    // On failure the dialog stays open with OK enabled, so the user can try again; the test
    // therefore has to close it itself.
    FEksport->OkButton->click();
    ExpectFailure(GatewayListPath(Name));
    EXPECT_TRUE(FEksport->isVisible());
    EXPECT_TRUE(FEksport->OkButton->isEnabled());
    FEksport->close();
    EXPECT_FALSE(QFileInfo::exists(GatewayProjectPath(Name)));
}

TEST_F(ExportCommands, AProjectNeverSavedHasNoFolderAndFails)
{
    // SetUp made a folder for "Hala" only, so renaming the record leaves the project without one.
    // The export must fail and must not create it.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Nigdy"));
    Trigger("Eksportujdocsv1");
    ASSERT_TRUE(Reported());
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(m_shell.opened.isEmpty());
    EXPECT_FALSE(QDir(ProjectFolderPath(QStringLiteral("Nigdy"))).exists());
}

TEST_F(ExportCommands, ANameThatIsNoFolderWritesNothing)
{
    // Taken as a folder under "Projects", this name leads back to the current folder, which is why
    // the last check looks for the XML file there.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral(".."));
    Trigger("Eksportujdoxml1");
    ASSERT_TRUE(Reported());
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(m_shell.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("sensors_export.xml")));
}

} // namespace

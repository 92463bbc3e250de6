// The HTML status page: the whole file of a small project against a page written out by hand
// (Windows-1250, CRLF), escaping, the column classes, how the file is replaced, and the program
// started after it.

#include "DeviceBuilder.h"
#include "OutcomeRecorder.h"
#include "RecordingShell.h"
#include "TestSupport.h"

#include "comm/Transmision.h"
#include "platform/IoWorker.h"
#include "record/Limits.h"
#include "recording/Alarms.h"
#include "recording/HtmlPage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace zorva::test {
namespace {

// Sets up a two-device project in a work folder of its own, has the status page exported, and
// compares its bytes or fragments with what is expected. The fixture fills the global Project,
// CurrentValues and alarm tables that the page is made from, so a test changes those globals first
// and then builds the page in memory or calls Export. Export returns once the files lane is idle,
// so the file can be read right after it. The outcome of a started program arrives later, so that
// test pumps the main loop before it looks at m_shell.
const QString ProjectName = QStringLiteral("Kotłownia");

class HtmlPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewProject();
        ClearAlarmStates();
        CopyStringToWideBuffer(Project.ProjectName, ProjectName);
        Project.html_active = 1;
        Project.html_cols = 4;
        // The folder has to exist beforehand: the export does not create it, and without it no
        // page is written.
        ASSERT_TRUE(QDir().mkpath(SendFolder()));

        ComponentRecord boiler = MakeDevice({2}, 1);
        CopyStringToWideBuffer(boiler.Name, QStringLiteral("<script>alert(1)</script>"));
        // With one decimal place 21.456 is shown as 21.5. The device name above and the value name
        // below carry the characters that must be escaped.
        SetValue(boiler, 0, 0, QStringLiteral("Temperatura"), QStringLiteral("°C"), 1, 21.456f);
        // A reading of NoValue is shown as the project's ftp_error_value, not as a number.
        SetValue(boiler, 0, 1, QStringLiteral("Ciśnienie & \"p\""), QStringLiteral("bar"), 2, NoValue);
        ComponentRecord pump = MakeDevice({2}, 2);
        CopyStringToWideBuffer(pump.Name, QStringLiteral("Pompa 'P1'"));
        SetValue(pump, 1, 0, QStringLiteral("Przepływ"), QStringLiteral("m³/h"), 0, -3.0f);
        SetValue(pump, 1, 1, QStringLiteral("Moc"), QStringLiteral("kW"), 2, 1234.5f);
        Project.Components[0] = boiler;
        Project.Components[1] = pump;
        Project.DeviceCount = 2;

        // The states are set directly, without evaluating any limits, so that the page meets
        // different mixtures: [0][0] has one high alarm, [0][1] a low alarm beside a communication
        // alarm, [1][0] two low levels at once and [1][1] none.
        AlarmStates[0][0].Raised[Alarm1High] = 1;
        CommAlarmRaised[0][1] = 1;
        AlarmStates[0][1].Raised[Alarm1Low] = 1;
        AlarmStates[1][0].Raised[Alarm1Low] = 1;
        AlarmStates[1][0].Raised[Alarm2Low] = 1;
    }
    void TearDown() override
    {
        // These tables are globals that outlive the fixture, so all of them go back to zero for
        // the next test in the process, not just the four readings set above.
        ClearAlarmStates();
        for (auto &device : CurrentValues)
            for (auto &value : device)
                value.store(0.0f);
        NewProject();
    }
    // Name, unit and decimal places go into the device record, the reading into the global
    // CurrentValues. SetUp copies the record into Project.Components afterwards, so d must be the
    // index that the device gets there.
    static void SetValue(ComponentRecord &device, uint32_t d, uint32_t v, const QString &name, const QString &unit,
                         uint32_t dot, float reading)
    {
        CopyStringToWideBuffer(device.ValueName[v], name);
        CopyStringToWideBuffer(device.Unit[v], unit);
        device.Dot[v] = dot;
        CurrentValues[d][v].store(reading);
    }
    static QString SendFolder() { return ProjectFolderPath(ProjectName) + QStringLiteral("/DataExport/Send"); }
    static QString PagePath() { return SendFolder() + QStringLiteral("/index.html"); }
    // The page of 9 January 2024, 14:37:09, written.
    static void Export()
    {
        // The writing is done on the files lane. A timeout in the wait below ends only this helper
        // with a failure; the calling test goes on.
        ExportHtmlPage(ToDateTimeValue(QDateTime(QDate(2024, 1, 9), QTime(14, 37, 9))));
        ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(10)));
    }

    ScopedWorkFolder m_folder;
    RecordingShell m_shell;
    OutcomeRecorder m_outcomes;
};

TEST_F(HtmlPageTest, PageOfASmallProjectIsTheGoldenFileByteForByte)
{
    Export();
    const QByteArray golden = ReadWholeFile(QStringLiteral(ZORVA_SOURCE_DIR "/tests/recording/golden/index.html"));
    // Without this check an empty golden file would equal an empty page, and the test would pass
    // with nothing written.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(ReadWholeFile(PagePath()), golden);
    // Nothing but the page is left in the folder.
    EXPECT_EQ(QDir(SendFolder()).entryList(QDir::Files), QStringList{QStringLiteral("index.html")});
}

TEST_F(HtmlPageTest, ColumnClassesAndDecimalPoint)
{
    // The index is the html_cols setting: 0 to 5 have a class, 6 has none, and the last round puts
    // 0xFFFFFFFF in place of 7 to try the far end of the range.
    const char *classes[] = {"col-sm-12", "col-sm-6", "col-sm-4", "col-sm-3", "col-sm-2", "col-sm-1", "", ""};
    for (uint32_t n = 0; n < 8; ++n) {
        Project.html_cols = n == 7 ? 0xFFFFFFFFu : n;
        EXPECT_EQ(GetHtmlColumnClass(Project.html_cols), QString::fromLatin1(classes[n])) << n;
        const QString page = BuildHtmlPage(0);
        const QString cls = QString::fromLatin1(classes[n]);
        // One table for each of the two devices. Where the setting has no class, the attribute is
        // still written, just empty.
        EXPECT_EQ(page.count(QStringLiteral("<div class=\"") + cls + QStringLiteral("\">\n<table>")), 2) << n;
        EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"") + cls + QStringLiteral(" text-sm-right"))) << n;
        EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"") + cls + QStringLiteral(" text-sm-left"))) << n;
    }
    Project.ftp_dot = 1;
    CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("<->"));
    const QString page = BuildHtmlPage(0);
    EXPECT_TRUE(page.contains(QStringLiteral("\n21.5 °C\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("\n1234.50 kW\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("\n&lt;-&gt;\n")));
}

TEST_F(HtmlPageTest, NoDevicesStillGivesTheFrameOfThePage)
{
    // The two records stay in Components, so the page has to go by the count.
    Project.DeviceCount = 0;
    const QString page = BuildHtmlPage(0);
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"row no-gutters\">\n</div>\n</div>\n<section class=\"legend\">")));
    EXPECT_FALSE(page.contains(QStringLiteral("<table>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</html>\n")));
}

TEST_F(HtmlPageTest, OldPageIsReplacedByARenameNeverDeletedFirst)
{
    WriteWholeFile(PagePath(), "stara strona");
    // Keeping the old file open also keeps its inode in use, so the new file cannot be given the
    // same number and the comparison below stays meaningful.
    QFile old(PagePath());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(PagePath()).constData(), &before), 0);

    Export();
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(PagePath()).constData(), &after), 0);
    // A new file took the name in one step; a reader of the old one still reads it whole.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(old.readAll(), QByteArray("stara strona"));
    EXPECT_TRUE(ReadWholeFile(PagePath()).startsWith("<!DOCTYPE html>\r\n"));
}

TEST_F(HtmlPageTest, ProgramFollowsThePageWrittenOrNot)
{
    struct Case {
        const char *name;
        uint32_t active, program;
        bool sendFolder;
        bool written;
        size_t started;
    };
    const Case cases[] = {
        {"off: nothing at all", 0, 3, true, false, 0},
        {"on without a program", 1, 0, true, true, 0},
        {"on with program 3", 1, 3, true, true, 1},
        {"no Send folder: still the program", 1, 3, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A page left by the case before would otherwise count as written in this one.
        QDir(SendFolder()).removeRecursively();
        if (c.sendFolder) {
            ASSERT_TRUE(QDir().mkpath(SendFolder()));
        }
        m_shell.started.clear();
        Project.html_active = c.active;
        Project.ftp_programid = c.program;
        Export();
        // With started at 0 the condition holds at once, so those cases do not wait.
        ASSERT_TRUE(PumpUntil([&] { return m_outcomes.database.size() >= c.started; }, 5000));
        EXPECT_EQ(QFileInfo::exists(PagePath()), c.written);
        ASSERT_EQ(m_shell.started.size(), c.started);
        if (c.started) {
            // The setting counts from 1, with 0 for no program, while the path takes an ID from 0:
            // setting 3 starts program ID 2.
            EXPECT_EQ(m_shell.started.front().program, ExternalProgramPath(ProjectName, c.program - 1));
        }
        // Emptied so that the wait of the next case cannot end on this outcome.
        m_outcomes.database.clear();
    }
}

} // namespace
} // namespace zorva::test

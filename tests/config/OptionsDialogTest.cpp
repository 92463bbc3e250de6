/*
 * Checks how the options dialog carries a project record to its controls and back, and what its
 * test buttons do with settings that are not saved yet. LoadOptionsForm fills the controls from a
 * record, and ApplyOptionsFromForm writes them to the global Project and returns 0, or returns a
 * positive number and leaves Project untouched when a field is unacceptable. Most tests change the
 * record or the controls, apply or press a button, and compare Project with a snapshot byte for
 * byte. The mail and export tests also need their worker lane started first, and wait for it
 * before they judge the result.
 */
#include "config/Options.h"

#include "RecordingSound.h"
#include "peers/SmtpPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "comm/Transmision.h"
#include "config/EditHelpers.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/IoWorker.h"
#include "record/Groups.h"
#include "record/Myproject.h"
#include "recording/HtmlPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>

using namespace zorva;

namespace {

// Compares raw bytes, so text left behind a terminator counts as a difference, and so does 0.0 in
// place of -0.0, which == would treat as equal. A setting that a test does not name is covered as
// well.
bool SameRecord(const ProjectRecord &a, const ProjectRecord &b)
{
    return std::memcmp(&a, &b, sizeof(ProjectRecord)) == 0;
}

// A text of exactly n units, so a field filled by it leaves no room unused.
QString FullText(const QString &seed, unsigned n)
{
    // Repeats the seed until it is long enough, then cuts: "baza" with n = 6 grows to "bazabaza"
    // and returns "bazaba". The seed must not be empty, or the loop would not end.
    QString text;
    while (static_cast<unsigned>(text.size()) < n)
        text += seed;
    return text.left(static_cast<int>(n));
}

// The array's size is deduced from the field, and N - 1 units of text leave the last one for the
// terminator, so a cut by even one character on the way through the dialog shows up.
template <std::size_t N>
void Fill(char16_t (&field)[N], const QString &seed)
{
    CopyStringToWideBuffer(field, FullText(seed, N - 1));
}

// A project whose every setting differs from a new project's and lies within what its control
// can show and its apply accepts.
void SetEverySetting(ProjectRecord &r)
{
    CopyStringToWideBuffer(r.ProjectName, QStringLiteral("Zbiornik-ąę 7"));
    Fill(r.ProjectDesc, QStringLiteral("Opis ł\n"));
    r.AutoConnect = 1;
    r.UseBitmap = 1;
    r.bmp_x = 1234;
    r.bmp_y = 9999;
    r.ValueShowWidth = 13;
    r.PoolingTime = 3661;
    // 3661 seconds is 01:01:01, so hours, minutes and seconds all have to survive the time picker;
    // 86399 below is 23:59:59, the last whole second a picker can show.
    r.ChartDays = 11;
    r.ChartSize = 86399;
    r.ChartYMin = -50.5f;
    r.ChartYMax = 1234.25f;
    r.ChartXLabel = 7;
    r.UseChart = 0;
    r.TableViewCol = 3;
    r.TableViewSize = 6;
    r.TableViewMinMax = 1;
    for (uint32_t g = 1; g <= MaxGroups; ++g) {
        // The group's number is part of the repeated seed, so names that end up in the wrong group
        // are noticed. Group 2 gets "Grupa-2|Grupa-2|" and so on up to the field's end.
        Fill(r.Groups[g - 1].Name, QStringLiteral("Grupa-") + QString::number(g) + QLatin1Char('|'));
        for (uint32_t s = 1; s <= MaxSubGroups; ++s)
            CopyStringToWideBuffer(r.Groups[g - 1].SubGroupName[s - 1],
                                   QStringLiteral("Pod ") + QString::number(g) + QLatin1Char('.') + QString::number(s));
    }
    r.NumbersInTreeView = 1;
    r.ValuesInProjectTree = 1;
    r.TreeWidth = 3;
    for (uint32_t s = 0; s < SerialSlotCount; ++s)
        r.Slots[s] = SlotRecord{s % 2, 98 - s, 4 - s % 4, s % 4, 2 - s % 3, 4 - s % 5, 2 - s % 3};
    r.Slots[0].active = 0;
    r.ethslot1_active = 1;
    r.trans_echo = 3;
    r.trans_time = 1;
    r.trans_statistic = 1;
    r.tim_com = 8;
    r.tim_eth = 39;
    r.BufferSize = 10000;
    r.BufforTime = 7200;
    r.FileOnlineCut = 4;
    r.FileOnlineTrig = 1;
    r.FileOnlineBitmapTrig = 1;
    r.FileAlarmsCut = 3;
    r.FileAlarmsTrig = 1;
    r.FileEventsCut = 2;
    r.FileEventsTrig = 1;
    r.file_sep = 2;
    r.file_dot = 1;
    r.option_db_enable = 1;
    Fill(r.option_db_name, QStringLiteral("baza"));
    Fill(r.option_db_user, QStringLiteral("użytkownik"));
    Fill(r.option_db_pass, QStringLiteral("t@jne!"));
    Fill(r.option_db_adr, QStringLiteral("127.0.0.1;"));
    Fill(r.option_db_table, QStringLiteral("tabela_"));
    r.option_db_type = 1;
    r.Alarm1Time = 0;
    r.Alarm2Time = 61;
    r.AlarmComTime = 86399;
    r.Alarm1email = 1;
    r.Alarm2email = 1;
    r.AlarmComemail = 1;
    r.AlarmProgemail = 1;
    r.Alarm1sound = 1;
    r.Alarm2sound = 7;
    r.AlarmComsound = 5;
    r.AlarmProgsound = 3;
    Fill(r.edit_rec, QStringLiteral("a@b.pl;"));
    Fill(r.edit_subject, QStringLiteral("Temat "));
    Fill(r.edit_sender, QStringLiteral("Nadawca "));
    Fill(r.edit_email, QStringLiteral("n@x.pl"));
    Fill(r.edit_smtp, QStringLiteral("smtp.x.pl"));
    Fill(r.edit_pass, QStringLiteral("hasło"));
    Fill(r.edit_user, QStringLiteral("login"));
    r.combo_auth = 2;
    r.edit_port = 9999;
    for (uint32_t n = 0; n < TestAlarmCount; ++n) {
        // Gives a different time to each test alarm: n = 3 yields 4003 seconds, or 01:06:43, with
        // e-mail 1 and program 7. The program counts down from 10 and starts over at n = 11.
        r.AlarmTest[n] = 1000 * (n + 1) + n;
        r.AlarmTestEmail[n] = n % 2;
        r.AlarmTestProgram[n] = 10 - n % 11;
    }
    r.Alarm_test_sound = 6;
    r.ftp_programid = 10;
    r.ftp_time = 86399;
    r.ftp_active = 1;
    r.ftp_zip = 1;
    r.ftp_pack = 10000;
    Fill(r.ftp_hash, QStringLiteral("0123456789abcdef"));
    Fill(r.ftp_prefix, QStringLiteral("pre_"));
    r.ftp_dot = 1;
    r.ftp_sep = 2;
    Fill(r.ftp_error_value, QStringLiteral("x"));
    r.ftp_header = 3;
    r.html_active = 1;
    r.html_cols = 5;
}

QColor Background(const QWidget *field)
{
    return field->palette().color(QPalette::Base);
}

// Starts each test with a new project already shown in the dialog. The form is loaded once, here,
// so a test that changes Project afterwards must load it again if the controls are to follow.
class OptionsDialog : public ::testing::Test {
protected:
    OptionsDialog()
    {
        NewProject();
        LoadOptionsForm(form, Project);
    }

    // The live project as it stands, to compare with afterwards.
    std::unique_ptr<ProjectRecord> Snapshot() const { return std::make_unique<ProjectRecord>(Project); }

    test::ScopedWorkFolder work;
    ScriptedDialogs dialogs;
    TFOptions form{nullptr};
};

TEST_F(OptionsDialog, LoadThenApplyCarriesEverySettingByteForByte)
{
    // Starts as a copy of the new project, so whatever SetEverySetting leaves alone already equals
    // what Project holds after the next NewProject.
    auto wanted = std::make_unique<ProjectRecord>(Project);
    SetEverySetting(*wanted);
    LoadOptionsForm(form, *wanted);

    // Applied over a new project, the dialog alone must bring every setting across.
    NewProject();
    // Project was reset after the form was loaded, so the wanted values can come from the controls
    // and nowhere else.
    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    EXPECT_TRUE(SameRecord(Project, *wanted));

    // And applying what the live record shows changes nothing.
    LoadOptionsForm(form, Project);
    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    EXPECT_TRUE(SameRecord(Project, *wanted));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(OptionsDialog, EverySettingAtItsLimitsComesBackUnchangedThroughAnUntouchedSave)
{
    using Limits = std::numeric_limits<float>;
    // One set of extreme values, written over the full settings. The text in what names the case
    // when a check fails.
    struct Case {
        const char *what;
        std::function<void(ProjectRecord &)> set;
    };
    // The chart edits show three decimals, so 1/3 would read 0,333 and the smallest floats would
    // read as zero. An untouched save must still return the exact stored bits, which the text
    // alone could not provide.
    const Case cases[] = {
        {"chart limits far apart", [](ProjectRecord &r) { r.ChartYMin = -1e9f; r.ChartYMax = 1e12f; }},
        {"chart limits at the float range", [](ProjectRecord &r) { r.ChartYMin = -Limits::max(); r.ChartYMax = Limits::max(); }},
        {"chart limits at the smallest floats", [](ProjectRecord &r) { r.ChartYMin = -Limits::denorm_min(); r.ChartYMax = Limits::min(); }},
        {"chart limits of many digits", [](ProjectRecord &r) { r.ChartYMin = 1.0f / 3.0f; r.ChartYMax = 16777215.5f; }},
        {"chart limits of a negative zero and a tiny step", [](ProjectRecord &r) { r.ChartYMin = -0.0f; r.ChartYMax = 1e-5f; }},
        {"numbers at their lower bounds",
         [](ProjectRecord &r) {
             r.BufferSize = 1;
             r.edit_port = 0;
             r.ftp_pack = 1;
             r.bmp_x = 100;
             r.bmp_y = 100;
         }},
        {"numbers at their upper bounds",
         [](ProjectRecord &r) {
             r.BufferSize = 10000;
             r.edit_port = 9999;
             r.ftp_pack = 10000;
             r.bmp_x = 9999;
             r.bmp_y = 9999;
         }},
        {"intervals of a whole day",
         [](ProjectRecord &r) {
             // A QTime cannot hold 24:00:00, so 86400 has no exact picture in a picker. It must
             // nevertheless come back as 86400 and not as the 86399 shown, as long as the operator
             // leaves the picker alone.
             r.PoolingTime = r.BufforTime = r.ChartSize = r.ftp_time = 86400;
             r.Alarm1Time = r.Alarm2Time = r.AlarmComTime = 86400;
             r.AlarmTest[11] = 86399;
         }},
        {"intervals at their lower bounds",
         [](ProjectRecord &r) {
             r.PoolingTime = r.BufforTime = 1;
             // Zero is a valid value for these four, whereas the two intervals above start at 1
             // and ftp_time at 5.
             r.ChartSize = r.Alarm1Time = r.Alarm2Time = r.AlarmComTime = 0;
             r.ftp_time = 5;
         }},
        {"a description with the line breaks of older files",
         [](ProjectRecord &r) { CopyStringToWideBuffer(r.ProjectDesc, QStringLiteral("Linia 1\r\nLinia 2\r\n\r\nKoniec\r")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewProject();
        // The full settings go in first and the case's values over them; the snapshot comes last,
        // so it holds exactly what the dialog is going to load.
        SetEverySetting(Project);
        c.set(Project);
        const auto stored = Snapshot();
        // Twice through the dialog: what the first save left must come back as well.
        for (int round = 0; round < 2; ++round) {
            LoadOptionsForm(form, Project);
            ASSERT_EQ(ApplyOptionsFromForm(form), 0);
            EXPECT_TRUE(SameRecord(Project, *stored)) << "round " << round;
        }
    }
}

TEST_F(OptionsDialog, ChartLimitsShowWholeAndTheDescriptionTakesWhatTheOperatorTypes)
{
    Project.ChartYMin = -1e9f;
    Project.ChartYMax = 1e10f;
    CopyStringToWideBuffer(Project.ProjectDesc, QStringLiteral("A\r\nB"));
    LoadOptionsForm(form, Project);
    EXPECT_EQ(form.ChartYMin->text(), QStringLiteral("-1000000000,000"));
    EXPECT_EQ(form.ChartYMax->text(), QStringLiteral("10000000000,000"));

    // A new entry is typed within the edit's own limit again.
    form.ChartYMax->clear();
    form.ChartYMax->setFocus();
    // Fifteen digits are typed and ten stay. The loaded text of 10000000000,000 was itself longer
    // than that, so loading may exceed the limit that typing has to respect.
    QTest::keyClicks(form.ChartYMax, QStringLiteral("123456789012345"));
    EXPECT_EQ(form.ChartYMax->text(), QStringLiteral("1234567890"));
    form.ProjectDesc->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.ProjectDesc, QStringLiteral("C"));
    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    // Both sides round to the same float, 1234567936, since floats of this size lie 128 apart.
    EXPECT_EQ(Project.ChartYMax, 1234567890.0f);
    // Once edited, the description is stored with the text widget's plain \n breaks, so the loaded
    // \r\n is gone; an untouched description keeps its original breaks.
    EXPECT_EQ(WideBufferToString(Project.ProjectDesc), QStringLiteral("A\nBC"));
}

TEST_F(OptionsDialog, ShowsANewProjectAsItsDefaults)
{
    EXPECT_EQ(form.ProjectName->text(), QStringLiteral("Nowy projekt"));
    EXPECT_EQ(form.PoolingTime->time(), QTime(0, 0, 15));
    EXPECT_EQ(form.BufforTime->time(), QTime(0, 0, 30));
    EXPECT_EQ(form.ChartSize->time(), QTime(1, 0, 0));
    EXPECT_EQ(form.ChartYMin->text(), QStringLiteral("-100,000"));
    EXPECT_EQ(form.ChartYMax->text(), QStringLiteral("200,000"));
    EXPECT_EQ(form.BufferSize->text(), QStringLiteral("100"));
    // Zero is below the range that apply accepts, yet it is shown as stored; a later apply raises
    // it to 1.
    EXPECT_EQ(form.ftp_pack->text(), QStringLiteral("0"));
    EXPECT_EQ(form.ftp_error_value->text(), QStringLiteral("---"));
    EXPECT_EQ(form.bmp_x->text(), QStringLiteral("2000"));
    EXPECT_EQ(form.tim_com->currentText(), QStringLiteral("40 ms"));
    EXPECT_EQ(form.tim_eth->currentText(), QStringLiteral("40 ms"));
    const TFOptions::SlotRow &slot1 = form.ComSlots[0];
    EXPECT_TRUE(slot1.active->isChecked());
    EXPECT_EQ(slot1.com->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(slot1.baudrate->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(slot1.data->currentText(), QStringLiteral("8"));
    EXPECT_EQ(slot1.stop->currentText(), QStringLiteral("1"));
    EXPECT_EQ(slot1.parity->currentText(), QStringLiteral("Brak"));
    for (QDateTimeEdit *picker : form.AlarmTest)
        EXPECT_EQ(picker->time(), QTime(0, 0, 0));
    EXPECT_EQ(form.ValueShowWidth->count(), 20);
    EXPECT_EQ(form.ValueShowWidth->itemText(13), QStringLiteral("180 px"));
    // Groups and subgroups share one table: group 2 is on row 22 and its subgroup 20 lies 20 rows
    // further, on row 42. Column 1 holds the name.
    EXPECT_EQ(form.GroupNameTable->item(22, 1)->text(), QStringLiteral("Grupa 2"));
    EXPECT_EQ(form.GroupNameTable->item(42, 1)->text(), QStringLiteral("Podgrupa 20"));
    // Object names count from 1 and the arrays from 0, so "comslot3_parity" belongs to ComSlots[2]
    // and "AlarmTest_12" to AlarmTest[11].
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("comslot3_parity")), form.ComSlots[2].parity);
    EXPECT_EQ(form.findChild<QDateTimeEdit *>(QStringLiteral("AlarmTest_12")), form.AlarmTest[11]);
}

// One field made unacceptable, among other changes the operator made in the dialog.
struct RefusalCase {
    const char *what;
    // Puts one bad value into the form and returns the widget that apply is expected to mark.
    std::function<QWidget *(TFOptions &)> spoil;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.what;
}

// Joins the fixture with the parameter, so each refusal case runs against a project and a form of
// its own.
class OptionsRefusal : public OptionsDialog, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OptionsRefusal, LeavesTheLiveProjectAsItWasAndMarksTheField)
{
    const auto before = Snapshot();
    // Changes that an apply writing field by field would already have stored.
    form.UseChart->setChecked(false);
    form.GroupNameTable->item(1, 1)->setText(QStringLiteral("Zmieniona"));
    form.edit_smtp->setText(QStringLiteral("changed.example"));
    form.ftp_pack->setText(QStringLiteral("5"));
    // Spoiling comes after the valid changes, because a case may use the same field:
    // PackNotANumber replaces the 5 just entered in ftp_pack with "7x".
    QWidget *field = GetParam().spoil(form);

    // The test asks for a positive result and does not fix its value. The comparison that follows
    // shows that validation covers the whole form before the first write to Project.
    EXPECT_GT(ApplyOptionsFromForm(form), 0);
    EXPECT_TRUE(SameRecord(Project, *before));
    EXPECT_EQ(Background(field), BgrColor(ErrorMarkColor));
}

// Covers text that is no number, an empty number, a second decimal comma, and project names that
// are blank or contain path parts. The name is used to build the path of the exported page, so a
// separator or ".." would lead out of its folder.
const RefusalCase RefusalCases[] = {
    {"BufferSizeLetters", [](TFOptions &f) { f.BufferSize->setText(QStringLiteral("abc")); return f.BufferSize; }},
    {"PortEmpty", [](TFOptions &f) { f.edit_port->setText(QString()); return f.edit_port; }},
    {"PackNotANumber", [](TFOptions &f) { f.ftp_pack->setText(QStringLiteral("7x")); return f.ftp_pack; }},
    {"BitmapWidthLetters", [](TFOptions &f) { f.bmp_y->setText(QStringLiteral("x")); return f.bmp_y; }},
    {"ChartMinLetters", [](TFOptions &f) { f.ChartYMin->setText(QStringLiteral("abc")); return f.ChartYMin; }},
    {"ChartMaxTwoPoints", [](TFOptions &f) { f.ChartYMax->setText(QStringLiteral("1,2,3")); return f.ChartYMax; }},
    {"NameBlanks", [](TFOptions &f) { f.ProjectName->setText(QStringLiteral("   ")); return f.ProjectName; }},
    {"NameSeparator", [](TFOptions &f) { f.ProjectName->setText(QStringLiteral("../inny")); return f.ProjectName; }},
    {"NameBackslash", [](TFOptions &f) { f.ProjectName->setText(QStringLiteral("a\\b")); return f.ProjectName; }},
    {"NameDotDot", [](TFOptions &f) { f.ProjectName->setText(QStringLiteral("..")); return f.ProjectName; }},
};

// The case names become part of the test names, where googletest accepts letters, digits and
// underscores, so what must hold no blanks in this table and must not repeat.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsRefusal, ::testing::ValuesIn(RefusalCases),
                         [](const auto &info) { return std::string(info.param.what); });

// A number outside its range is corrected instead of refused: 0 becomes 1 and 12 becomes 100, and
// apply still returns 0. The corrected field gets a colour of its own, separate from the error
// mark.
TEST_F(OptionsDialog, ClampedNumbersAreStoredAndShownCorrected)
{
    form.BufferSize->setText(QStringLiteral("0"));
    form.bmp_x->setText(QStringLiteral("12"));
    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    EXPECT_EQ(Project.BufferSize, 1u);
    EXPECT_EQ(Project.bmp_x, 100u);
    EXPECT_EQ(Project.ftp_pack, 1u); // a new project's 0 is below the range
    EXPECT_EQ(form.BufferSize->text(), QStringLiteral("1"));
    EXPECT_EQ(Background(form.BufferSize), BgrColor(ClampMarkColor));
    // Typing gives the field its normal colour back.
    form.BufferSize->setText(QStringLiteral("25"));
    EXPECT_EQ(Background(form.BufferSize), QLineEdit().palette().color(QPalette::Base));
}

TEST_F(OptionsDialog, AGroupNameIsCutAtTwentyCharacters)
{
    // PairToGroupIndex turns the pair of group 3 and subgroup 4, both counted from 1, into a table
    // row; in the record the same name is Groups[2].SubGroupName[3]. Of the 25 letters 20 are
    // kept.
    form.GroupNameTable->item(PairToGroupIndex(3, 4), 1)->setText(QString(25, QLatin1Char('n')));
    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    EXPECT_EQ(WideBufferToString(Project.Groups[2].SubGroupName[3]), QString(20, QLatin1Char('n')));
}

TEST_F(OptionsDialog, CancelLeavesTheLiveProjectAsItWas)
{
    const auto before = Snapshot();
    form.ProjectName->setText(QStringLiteral("Inna nazwa"));
    // Apply would refuse this text, so the test also shows that cancelling does not depend on
    // valid fields.
    form.BufferSize->setText(QStringLiteral("abc"));
    form.UseBitmap->setChecked(true);
    form.BitBtn1Click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(SameRecord(Project, *before));
}

TEST_F(OptionsDialog, SettingsOutsideTheControlsAreShownClampedAndApplyInRange)
{
    // The bad values go into a separate record that is just loaded, so Project can receive them
    // through the controls and no other way.
    auto odd = std::make_unique<ProjectRecord>(Project);
    odd->PoolingTime = 0;
    odd->BufforTime = 0;
    odd->ftp_time = 2;
    odd->ChartSize = 100000;
    // The largest 32-bit value must be capped before it becomes a time: read as a signed number it
    // would be -1 and give an invalid QTime.
    odd->AlarmTest[4] = 0xFFFFFFFF;
    odd->Alarm1Time = 86400;
    odd->ChartXLabel = 0xFFFFFFFF;
    odd->Alarm1email = 9;
    odd->FileOnlineTrig = 2;
    odd->Slots[2].com = 500;
    odd->tim_eth = 40;
    odd->option_db_type = 7;
    odd->Alarm2sound = 8;
    // Loading has to cope with values beyond the lists and pickers by clamping them; the checks
    // below then read what the operator would see.
    ASSERT_NO_THROW(LoadOptionsForm(form, *odd));

    EXPECT_EQ(form.PoolingTime->time(), QTime(0, 0, 1));
    EXPECT_EQ(form.BufforTime->time(), QTime(0, 0, 1));
    EXPECT_EQ(form.ftp_time->time(), QTime(0, 0, 5));
    EXPECT_EQ(form.ChartSize->time(), QTime(23, 59, 59));
    EXPECT_EQ(form.AlarmTest[4]->time(), QTime(23, 59, 59));
    EXPECT_EQ(form.ChartXLabel->currentIndex(), 7);
    EXPECT_EQ(form.Alarm1email->currentIndex(), 1);
    EXPECT_EQ(form.ComSlots[2].com->currentText(), QStringLiteral("COM99"));
    EXPECT_EQ(form.tim_eth->currentText(), QStringLiteral("400 ms"));
    EXPECT_EQ(form.option_db_type->currentIndex(), 1);
    // Sound 8 is clamped to 7, which is still a chosen sound, so its play button must be shown.
    EXPECT_FALSE(form.SpeedButton2->isHidden());

    ASSERT_EQ(ApplyOptionsFromForm(form), 0);
    EXPECT_EQ(Project.PoolingTime, 1u);
    EXPECT_EQ(Project.BufforTime, 1u);
    EXPECT_EQ(Project.ftp_time, 5u);
    // 100000 is stored as the 86399 shown, because it lies outside the valid range. The whole-day
    // value 86400 is kept by an untouched save, as the limits test demands.
    EXPECT_EQ(Project.ChartSize, 86399u);
    EXPECT_EQ(Project.ChartXLabel, 7u);
    EXPECT_EQ(Project.Alarm1email, 1u);
    EXPECT_EQ(Project.Slots[2].com, 98u);
    EXPECT_EQ(Project.option_db_type, 1u);
    EXPECT_EQ(Project.Alarm2sound, 7u);
}

TEST_F(OptionsDialog, IntervalPickersKeepTheirLowerBound)
{
    // The lower bound belongs to the picker itself and works without an apply: 0 becomes 1 second
    // and 2 becomes 5 for ftp_time. The last row shows that a time above the bound passes
    // unchanged.
    const struct {
        QDateTimeEdit *picker;
        QTime set;
        QTime shown;
    } cases[] = {
        {form.PoolingTime, QTime(0, 0, 0), QTime(0, 0, 1)}, {form.BufforTime, QTime(0, 0, 0), QTime(0, 0, 1)},
        {form.ftp_time, QTime(0, 0, 2), QTime(0, 0, 5)},    {form.ChartSize, QTime(0, 0, 0), QTime(0, 0, 0)},
        {form.Alarm1Time, QTime(0, 0, 0), QTime(0, 0, 0)},  {form.AlarmTest[0], QTime(0, 0, 0), QTime(0, 0, 0)},
        {form.ftp_time, QTime(0, 10, 0), QTime(0, 10, 0)},
    };
    for (const auto &c : cases) {
        c.picker->setTime(c.set);
        EXPECT_EQ(c.picker->time(), c.shown) << c.picker->objectName().toStdString();
    }
}

TEST_F(OptionsDialog, SlotRowsFollowTheirCheckBox)
{
    // The third slot is inactive in a new project, so its lists start disabled and the first click
    // enables them. The flow list follows along although it is hidden.
    const TFOptions::SlotRow &slot3 = form.ComSlots[2];
    EXPECT_FALSE(slot3.parity->isEnabled());
    slot3.active->click();
    for (QComboBox *list : {slot3.com, slot3.baudrate, slot3.data, slot3.stop, slot3.parity, slot3.flow})
        EXPECT_TRUE(list->isEnabled());
    slot3.active->click();
    EXPECT_FALSE(slot3.com->isEnabled());
    EXPECT_TRUE(slot3.flow->isHidden());
}

TEST_F(OptionsDialog, SoundButtonsShowWhileASoundIsChosenAndPlayIt)
{
    test::RecordingSound sound;
    // isHidden reports the button's own state. The form is not shown in this test, so isVisible
    // would be false for the button in either case.
    EXPECT_TRUE(form.SpeedButton3->isHidden());
    form.AlarmComsound->setCurrentIndex(5);
    ASSERT_FALSE(form.SpeedButton3->isHidden());
    form.SpeedButton3->click();
    QApplication::processEvents();
    // The list index is the number in the sound's name, so choosing entry 5 plays SOUND_5.
    EXPECT_EQ(sound.Played(), QStringList{QStringLiteral("SOUND_5")});
    form.AlarmComsound->setCurrentIndex(0);
    EXPECT_TRUE(form.SpeedButton3->isHidden());

    // Loading a record must update the buttons too, not just a change made in the list: sound 3
    // shows its button and sound 0 hides it.
    auto record = std::make_unique<ProjectRecord>(Project);
    record->Alarm1sound = 3;
    record->Alarm_test_sound = 0;
    LoadOptionsForm(form, *record);
    EXPECT_FALSE(form.SpeedButton1->isHidden());
    EXPECT_TRUE(form.SpeedButton5->isHidden());
}

TEST_F(OptionsDialog, TestButtonsWorkOnACopyAndLeaveTheLiveProject)
{
    // Taken before the controls change, so it proves that pressing the buttons does not save the
    // dialog's values as a side effect.
    const auto before = Snapshot();
    // Settings the export and the database check would use, shown in the dialog only.
    form.ftp_active->setChecked(false);
    form.html_active->setChecked(false);
    form.option_db_name->setText(QStringLiteral("z_dialogu"));
    form.ProjectName->setText(QStringLiteral("Z dialogu"));
    form.edit_port->setText(QStringLiteral("2525"));

    std::unique_ptr<ProjectRecord> checked;
    // Replaces the database check with a function that keeps a copy of the settings it was handed,
    // because the reference need not be valid once the call is over.
    form.DatabaseCheck = [&checked](TFOptions &, const ProjectRecord &settings) {
        checked = std::make_unique<ProjectRecord>(settings);
    };
    form.BitBtn4Click();
    ASSERT_TRUE(checked);
    EXPECT_EQ(WideBufferToString(checked->option_db_name), QStringLiteral("z_dialogu"));
    EXPECT_EQ(checked->edit_port, 2525u);
    form.BitBtn3Click();

    EXPECT_TRUE(SameRecord(Project, *before));
    EXPECT_TRUE(dialogs.Calls().empty());
    // The comparison covers just the end of the line, as the part in front of the colon differs
    // between runs.
    EXPECT_TRUE(form.DBMemo->toPlainText().endsWith(QStringLiteral(": Walidacja bazy danych rozpoczęta...")));
}

TEST_F(OptionsDialog, TheMailTestSendsWithTheDialogsSettingsOnly)
{
    // A real local server listens here, so a mail sent with the live project's settings instead of
    // the dialog's would be noticed by the peer.
    test::SmtpPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.errorText().toStdString();
    MailLane().Start();
    // The live project points at a server that would take the mail; the dialog shows no server.
    CopyStringToWideBuffer(Project.edit_rec, QStringLiteral("dyspozytor@zorva.example"));
    CopyStringToWideBuffer(Project.edit_email, QStringLiteral("alarm@zorva.example"));
    CopyStringToWideBuffer(Project.edit_smtp, QStringLiteral("127.0.0.1"));
    CopyStringToWideBuffer(Project.edit_user, peer.options().user);
    CopyStringToWideBuffer(Project.edit_pass, peer.options().password);
    Project.combo_auth = 1;
    // With port 2525 this stores 68061, which is 65536 + 2525.
    Project.edit_port = 0x10000u + peer.port(); // only the low 16 bits are the port
    const auto before = Snapshot();
    // The form was loaded before Project received these settings, so its server field is still
    // empty. The port is made valid so that the attempt gets past the field checks and fails for
    // want of a server.
    form.edit_port->setText(QStringLiteral("25"));

    form.BitBtn2Click();
    QElapsedTimer clock;
    clock.start();
    // The outcome is reported through the event loop, so events must be processed while waiting;
    // the limit of 30 seconds keeps a lost answer from hanging the test.
    while (dialogs.Calls().empty() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text,
              QStringLiteral("Nie można wysłać wiadomości e-mail\nSprawdź poprawność wprowadzonych danych"));
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("Wiadomość testowa e-mail"));
    EXPECT_EQ(dialogs.Calls()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(peer.Received().isEmpty());
    EXPECT_TRUE(peer.AuthAttempts().isEmpty());
    EXPECT_TRUE(SameRecord(Project, *before));
    EXPECT_TRUE(MailLane().WaitIdle(std::chrono::seconds(30)));
}

TEST_F(OptionsDialog, TheExportTestWritesThePageTheDialogShows)
{
    FilesLane().Start();
    const QString path = HtmlPagePath(WideBufferToString(Project.ProjectName));
    // Creates the folder that the page goes into, as the work folder starts without it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    Project.DeviceCount = 1;
    Project.Components[0].Count = 1;
    CopyStringToWideBuffer(Project.Components[0].Name, QStringLiteral("Kocioł"));
    CurrentValues[0][0].store(NoValue); // no reading: the page shows the missing-value text
    // The form has to be loaded again after the device was added, and the snapshot follows so that
    // it contains the device as well.
    LoadOptionsForm(form, Project);
    const auto before = Snapshot();
    // Shown in the dialog only: the live project exports no page.
    form.html_active->setChecked(true);
    form.html_cols->setCurrentIndex(4);
    form.ftp_error_value->setText(QStringLiteral("?!?"));

    form.BitBtn3Click();
    // The page is written on the worker lane, so the file must not be opened before the lane is
    // idle.
    ASSERT_TRUE(FilesLane().WaitIdle(std::chrono::seconds(30)));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray written = page.readAll();
    // Both texts depend on settings made in the dialog alone: the column class follows the fifth
    // entry of html_cols, and "?!?" stands where the missing reading would be.
    EXPECT_TRUE(written.contains("col-sm-2"));
    EXPECT_TRUE(written.contains("?!?"));
    EXPECT_TRUE(SameRecord(Project, *before));
}

TEST_F(OptionsDialog, TheMailTestSendsOneMailAtATimeAndShowsItsOutcome)
{
    MailLane().Start();
    // Nothing listens there: the outcome is a failure, as soon as the exchange ends.
    form.edit_smtp->setText(QStringLiteral("127.0.0.1"));
    form.edit_port->setText(QStringLiteral("25"));
    form.edit_rec->setText(QStringLiteral("dyspozytor@zorva.example"));
    // The form is shown because the clicks below are real mouse events sent to the button, unlike
    // the direct handler calls in the other tests.
    form.show();
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    // The button is disabled while the first mail is under way, so this click has no effect; a
    // second mail would add a second message to the calls counted below.
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    while (dialogs.Calls().empty() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(MailLane().WaitIdle(std::chrono::seconds(30)));
    // Delivers what the lane may have posted just before it went idle, so a surplus message would
    // be counted and the button has its chance to be enabled again.
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("Wiadomość testowa e-mail"));
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    form.hide();
}

TEST_F(OptionsDialog, TestButtonsRefuseAnInvalidField)
{
    const auto before = Snapshot();
    bool checked = false;
    form.DatabaseCheck = [&checked](TFOptions &, const ProjectRecord &) { checked = true; };
    // An empty port is refused by the same field checks that apply uses, so the three buttons must
    // stop before they start any work.
    form.edit_port->setText(QString());

    form.BitBtn2Click();
    form.BitBtn3Click();
    form.BitBtn4Click();

    // There are two messages for three buttons: the mail and export tests report in a message box,
    // while the database test writes its result into DBMemo.
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].text, QStringLiteral("Błąd opcji projektu"));
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("Test alarmu"));
    EXPECT_EQ(dialogs.Calls()[0].icon, DialogIcon::Warning);
    EXPECT_EQ(dialogs.Calls()[1].caption, QStringLiteral("Test eksportu"));
    EXPECT_FALSE(checked);
    const QStringList log = form.DBMemo->toPlainText().split(QLatin1Char('\n'));
    // The database test logs its start and then the failure, so the refusal is on the second line
    // and the check function was not called in between.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].endsWith(QStringLiteral(": Walidacja bazy danych zakończona - BŁĄD (Ustawienia projektu).")));
    EXPECT_TRUE(SameRecord(Project, *before));
}

} // namespace

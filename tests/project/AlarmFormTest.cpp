/*
 * Drives the alarm threshold form as an operator would and checks what reaches the project record,
 * the alarm states and the project file. A test places devices, sets their thresholds, opens the
 * form through the main window's popup action, types into edits found by name and presses a
 * button. The order matters: placing devices rewrites their records, and the form is filled when
 * it opens, so thresholds have to be set between the two. Everything runs on shared globals such
 * as Project, CurrentValues and AlarmStates, so the fixture resets the live values and alarm
 * states around the tests.
 */
#include "DeviceBuilder.h"
#include "DeviceFixture.h"

#include "comm/Transmision.h"
#include "config/Mycomponent.h"
#include "config/Options.h"
#include "project/Alarm.h"
#include "project/Main.h"
#include "project/Open.h"
#include "record/Limits.h"
#include "record/Permission.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/MapArea.h"
#include "views/ShowBoxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace zorva;
using namespace zorva::test;

namespace {

// Relative to the current folder. Its existence is how the tests tell that accepting went on to
// save the project, and not merely to change the record in memory.
const QString SavedProject = QStringLiteral("Projects/Nowy projekt/main.proj");
const QString Refused = QStringLiteral("Brak uprawnień");

// Devices of the given value counts, with their panels on the map.
void PlaceDevices(const std::vector<uint32_t> &counts)
{
    // One test calls this again for each of its cases, so the panels and boxes of the previous
    // call have to go before the records under them are rewritten.
    DestroyComponentPanels();
    DestroyShowBoxes();
    for (std::size_t d = 0; d < counts.size(); ++d) {
        // Only the first counts.size() records are replaced; records past them keep what they held
        // and are merely outside DeviceCount.
        ComponentRecord &record = Project.Components[d];
        record = MakeDevice({counts[d]}, static_cast<int>(d) + 1);
        // The panels stand side by side, at 100, 400 and 700 for three devices, well inside the
        // 2000 wide map set below.
        record.Left = 100 + 300 * static_cast<int>(d);
        record.Top = 50;
    }
    // The calls that load the map and create the panels take no arguments and work from Project,
    // so the records, the count and the map size are all filled in before them.
    Project.DeviceCount = static_cast<uint32_t>(counts.size());
    Project.bmp_x = 2000;
    Project.bmp_y = 2000;
    LoadMapBackground();
    CreateAllComponentPanels();
}

// Goes through the real menu action, so the permission check is part of every opening. ASSERT_TRUE
// leaves only this helper: if the action is missing, the calling test still continues.
void OpenFor(uint32_t device)
{
    // The action learns its device from this control name, so it has to be set before the trigger.
    // The index counts from 0.
    FMain->PopupControlName = DeviceControlName(u"ComponentPanel", device);
    auto *action = FMain->findChild<QAction *>(QStringLiteral("PopupMenuComponent_Setalarm"));
    ASSERT_TRUE(action);
    action->trigger();
}

// Names end in the row, counted from 1, while record arrays count from 0: "al2_hi2" belongs to
// Alarm2HI[1]. A misspelt name gives null, which the callers use without checking.
QLineEdit *EditNamed(const QString &name)
{
    return FAlarm->findChild<QLineEdit *>(name);
}

// Stricter than comparing the fields: -0.0f and 0.0f are equal as floats but differ here, so even
// a lost sign shows up.
bool SameBytes(const ComponentRecord &a, const ComponentRecord &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The mark is recognised by the background colour alone, compared with the same constant converted
// from its BGR form.
bool Marked(const QWidget *field)
{
    return field->palette().color(QPalette::Base) == BgrColor(ErrorMarkColor);
}

// The six values run low, hysteresis, high for alarm 1 and then the same for alarm 2. This is also
// the form's column order, so one index serves for both the array and Edit(column, row).
void SetThresholdsIn(ComponentRecord &c, uint32_t value, const std::array<float, AlarmColumnCount> &six)
{
    c.Alarm1LO[value] = six[0];
    c.Alarm1Hysteresis[value] = six[1];
    c.Alarm1HI[value] = six[2];
    c.Alarm2LO[value] = six[3];
    c.Alarm2Hysteresis[value] = six[4];
    c.Alarm2HI[value] = six[5];
}

void SetThresholds(uint32_t device, uint32_t value, const std::array<float, AlarmColumnCount> &six)
{
    SetThresholdsIn(Project.Components[device], value, six);
}

// Each permission is one bit of the mask, at the position given by its Perm constant. User 0 is
// overwritten and made the current one, so a later call simply changes the rights of the same
// user.
void LogIn(uint32_t permissions)
{
    Project.UserCount = 1;
    Project.Users[0].Permissions = permissions;
    CurrentUser = 0;
}

class AlarmForm : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ClearAlarmStates();
    }
    void TearDown() override
    {
        // The live values are global and would outlast the test; a leftover such as 50 could raise
        // an alarm in a later one.
        for (auto &row : CurrentValues)
            for (auto &value : row)
                value.store(NoValue);
        ClearAlarmStates();
    }
};

} // namespace

TEST_F(AlarmForm, ShowsTheRowsInUseAndShrinksToThem)
{
    // Device 0 uses all nine rows and device 1 only three, so switching from one to the other
    // exercises both the shrunk and the full layout.
    PlaceDevices({9, 3});
    SetThresholds(1, 0, {12.5f, NoValue, -3.0f, 0.0f, 1.25f, 1000.0f});
    // Index 5 is row 6, hidden on a device of three values; its hysteresis is looked up below as
    // al1_hist6.
    SetThresholds(1, 5, {7.0f, 0.5f, 8.0f, NoValue, NoValue, NoValue}); // beyond the value count
    OpenFor(1);
    ASSERT_TRUE(FAlarm->isVisible());
    EXPECT_FALSE(FAlarm->isModal());
    EXPECT_EQ(FAlarm->windowTitle(), QStringLiteral("Edytuj ustawienia alarmów [Urządzenie 2]"));
    EXPECT_EQ(FAlarm->RowLabel(1)->text(), QStringLiteral("Wartość 1 [bar]"));

    // Thresholds are shown with a decimal comma and three decimals, and an unset one as a dash:
    // 12.5 becomes "12,500" and NoValue becomes "-".
    const QStringList first = {"12,500", "-", "-3,000", "0,000", "1,250", "1000,000"};
    for (int column = 0; column < AlarmColumnCount; ++column)
        EXPECT_EQ(FAlarm->Edit(column, 1)->text(), first[column]) << column;
    // Hidden rows are filled all the same.
    EXPECT_EQ(EditNamed("al1_hist6")->text(), QStringLiteral("0,500"));
    // isVisibleTo asks whether the widget itself is hidden relative to the form, so the answer
    // does not depend on whether the form is on screen.
    for (int row = 1; row <= MaxValues; ++row) {
        EXPECT_EQ(FAlarm->RowLabel(row)->isVisibleTo(FAlarm), row <= 3) << row;
        for (int column = 0; column < AlarmColumnCount; ++column)
            EXPECT_EQ(FAlarm->Edit(column, row)->isVisibleTo(FAlarm), row <= 3) << row << column;
    }
    // Six rows of 27 pixels fewer than the nine-row layout.
    EXPECT_EQ(FAlarm->height(), 331 - 162);
    // Everything under the rows moves up by the same amount as the form shrinks: the buttons from
    // 292 to 130 and the error label from 302 to 140.
    for (const QPushButton *button : {FAlarm->OkButton, FAlarm->CancelButton, FAlarm->ClearButton})
        EXPECT_EQ(button->y(), 292 - 162) << button->objectName().toStdString();
    EXPECT_EQ(FAlarm->ErrorLabel->y(), 302 - 162);
    EXPECT_FALSE(FAlarm->ErrorLabel->isVisibleTo(FAlarm));

    // Another device while the form is open refills it, in its nine-row layout.
    OpenFor(0);
    EXPECT_EQ(FAlarm->AlarmDevice, 0u);
    EXPECT_EQ(FAlarm->windowTitle(), QStringLiteral("Edytuj ustawienia alarmów [Urządzenie 1]"));
    EXPECT_TRUE(FAlarm->Edit(ColAlarm2Hi, 9)->isVisibleTo(FAlarm));
    EXPECT_EQ(FAlarm->height(), 331);
    EXPECT_EQ(FAlarm->OkButton->y(), 292);
}

// Text alone cannot carry these values back: 0.1234567 shows as "0,123" and would return as 0.123.
// The record can only stay identical if an untouched entry keeps its stored float.
TEST_F(AlarmForm, AcceptingWhatWasLoadedLeavesTheRecordByteForByte)
{
    PlaceDevices({9});
    // Values that three decimals would not give back, and the extremes of a float.
    const std::array<float, AlarmColumnCount> rows[] = {
        {12.5f, 0.0f, 80.0f, NoValue, NoValue, NoValue},
        {0.1234567f, 1e-7f, 123456789.0f, -0.0f, 0.001f, 3.0e38f},
        {-1e-30f, 2.0f, NoValue, NoValue, 0.25f, -7.75f},
        {NoValue, 0.5f, 5.0f, 1.0f / 3.0f, 0.1f, 2.0f / 3.0f},
    };
    // The four sets repeat over the nine values as 0, 1, 2, 3, 0, 1, 2, 3, 0. In each set an alarm
    // with a threshold also has a hysteresis, since a missing one would have the form rejected.
    for (uint32_t v = 0; v < MaxValues; ++v)
        SetThresholds(0, v, rows[v % std::size(rows)]);
    const ComponentRecord before = Project.Components[0];
    OpenFor(0);
    FAlarm->OkButton->click();
    EXPECT_FALSE(FAlarm->isVisible());
    EXPECT_TRUE(SameBytes(Project.Components[0], before));
    // Accepting saves the project even when nothing was changed.
    EXPECT_TRUE(QFileInfo::exists(SavedProject));
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

// Each case starts from a device of three values with all thresholds zero, types its entries and
// presses OK. Columns a case leaves alone therefore count as 0, which is why some expected rows
// mix zeros with typed values.
TEST_F(AlarmForm, ReadsEntriesAsTheFormRulesSay)
{
    struct Entry {
        const char *edit;
        const char *text;
    };
    const struct {
        const char *what;
        std::vector<Entry> entries;
        int errors;                    // 0: accepted
        // Exactly these edits must be marked after a rejection; every other edit in the visible
        // rows must not be.
        std::vector<const char *> marked;
        // Compared only when errors is 0, so rejected cases leave it empty.
        std::array<float, AlarmColumnCount> row1; // stored in value 0 when accepted
    } cases[] = {
        {"a word and a decimal point", {{"al2_hi2", "abc"}, {"al1_lo1", "1.5"}}, 2, {"al2_hi2", "al1_lo1"}, {}},
        {"no threshold: the hysteresis is not read",
         {{"al1_lo1", "-"}, {"al1_hi1", "-"}, {"al1_hist1", "xyz"}, {"al2_lo1", "-"}, {"al2_hi1", "-"}, {"al2_hist1", "?"}},
         0, {}, {NoValue, NoValue, NoValue, NoValue, NoValue, NoValue}},
        {"a threshold needs its hysteresis", {{"al1_lo1", "5"}, {"al1_hist1", "-"}}, 1, {"al1_hist1"}, {}},
        {"blanks go",
         {{"al1_lo1", " 7,25 "}, {"al1_hist1", "\t1\u00a0"}, {"al1_hi1", "-"}, {"al2_lo1", "-"}, {"al2_hist1", "0"}, {"al2_hi1", "9,5e1"}},
         0, {}, {7.25f, 1.0f, NoValue, NoValue, 0.0f, 95.0f}},
        {"no order or range check",
         {{"al1_lo1", "50"}, {"al1_hist1", "-2"}, {"al1_hi1", "10"}, {"al2_lo1", "-"}, {"al2_hist1", "0"}, {"al2_hi1", "-"}},
         0, {}, {50.0f, -2.0f, 10.0f, NoValue, NoValue, NoValue}},
        {"a high threshold alone takes the hysteresis",
         {{"al2_lo1", "-"}, {"al2_hist1", "0,5"}, {"al2_hi1", "1"}}, 0, {}, {0, 0, 0, NoValue, 0.5f, 1.0f}},
        {"a hidden row is not read", {{"al1_lo4", "abc"}}, 0, {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        PlaceDevices({3});
        // All nine values are zeroed, hidden ones included, so that the later comparison of the
        // whole record has a known start.
        for (uint32_t v = 0; v < MaxValues; ++v)
            SetThresholds(0, v, {0, 0, 0, 0, 0, 0});
        // An accepted case leaves the file behind; without removing it, a following rejected case
        // would appear to have saved.
        QFile::remove(SavedProject);
        const ComponentRecord before = Project.Components[0];
        OpenFor(0);
        for (const Entry &entry : c.entries)
            EditNamed(entry.edit)->setText(QString::fromUtf8(entry.text));
        FAlarm->OkButton->click();
        // One bad entry holds back the whole form: nothing is stored or saved, even from the
        // entries that were valid.
        if (c.errors > 0) {
            EXPECT_TRUE(FAlarm->isVisible()) << c.what;
            EXPECT_TRUE(FAlarm->ErrorLabel->isVisible()) << c.what;
            EXPECT_EQ(FAlarm->ErrorLabel->text(), QStringLiteral("Błędy: %1").arg(c.errors)) << c.what;
            EXPECT_TRUE(SameBytes(Project.Components[0], before)) << c.what;
            EXPECT_FALSE(QFileInfo::exists(SavedProject)) << c.what;
            for (int row = 1; row <= 3; ++row) {
                for (int column = 0; column < AlarmColumnCount; ++column) {
                    QLineEdit *edit = FAlarm->Edit(column, row);
                    const bool expected = std::find_if(c.marked.begin(), c.marked.end(), [&](const char *name) {
                                              return edit->objectName() == QLatin1String(name);
                                          }) != c.marked.end();
                    EXPECT_EQ(Marked(edit), expected) << c.what << " " << edit->objectName().toStdString();
                }
            }
            // Touching a marked edit, the first one too, takes its mark away.
            for (const char *name : c.marked) {
                QLineEdit *edit = EditNamed(name);
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), edit->mapToGlobal(QPointF(2, 2)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // sendEvent delivers the press before it returns, so the mark can be checked on
                // the next line without running the event loop.
                QCoreApplication::sendEvent(edit, &press);
                EXPECT_FALSE(Marked(edit)) << c.what << " " << name;
            }
            FAlarm->CancelButton->click();
            EXPECT_FALSE(FAlarm->isVisible()) << c.what;
            EXPECT_TRUE(SameBytes(Project.Components[0], before)) << c.what;
            // The checks below are for accepted cases only.
            continue;
        }
        EXPECT_FALSE(FAlarm->isVisible()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(SavedProject)) << c.what;
        const ComponentRecord &after = Project.Components[0];
        const float stored[AlarmColumnCount] = {after.Alarm1LO[0], after.Alarm1Hysteresis[0], after.Alarm1HI[0],
                                                after.Alarm2LO[0], after.Alarm2Hysteresis[0], after.Alarm2HI[0]};
        for (int column = 0; column < AlarmColumnCount; ++column)
            EXPECT_EQ(stored[column], c.row1[column]) << c.what << " column " << column;
        // The other values and everything else of the record are as they were.
        ComponentRecord rest = after;
        // Value 0 is put back to the zeros it started with, so the byte comparison fails if
        // accepting touched anything else in the record.
        SetThresholdsIn(rest, 0, {0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(SameBytes(rest, before)) << c.what;
    }
}

TEST_F(AlarmForm, StrippedEntriesShowWithoutTheirBlanks)
{
    PlaceDevices({1});
    OpenFor(0);
    EditNamed("al1_lo1")->setText(QStringLiteral(" 7,25 "));
    // The bad hysteresis keeps the form open so that the stripped text can be read. It counts as
    // an error because the low threshold beside it is set; with both thresholds unset it would not
    // be read.
    EditNamed("al1_hist1")->setText(QStringLiteral("abc"));
    FAlarm->OkButton->click();
    EXPECT_EQ(EditNamed("al1_lo1")->text(), QStringLiteral("7,25"));
    EXPECT_EQ(FAlarm->ErrorLabel->text(), QStringLiteral("Błędy: 1"));
}

TEST_F(AlarmForm, ClearThenSaveUnsetsTheValuesInUseAndEndsTheirAlarmsSilently)
{
    PlaceDevices({2});
    // With no delay on either alarm, a single evaluation is enough to raise them.
    Project.Alarm1Time = 0;
    Project.Alarm2Time = 0;
    SetThresholds(0, 0, {NoValue, 0.0f, 10.0f, NoValue, 0.0f, 20.0f});
    SetThresholds(0, 1, {NoValue, 0.0f, 10.0f, NoValue, NoValue, NoValue});
    SetThresholds(0, 2, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}); // beyond the value count
    // 50 lies above both high thresholds, 10 and 20, so both alarms of value 0 are raised, while 5
    // stays under the 10 of value 1.
    CurrentValues[0][0].store(50.0f);
    CurrentValues[0][1].store(5.0f);
    EvaluateAlarms(0, 0);
    ASSERT_EQ(AlarmStates[0][0].Raised[Alarm1High], 1);
    ASSERT_EQ(AlarmStates[0][0].Raised[Alarm2High], 1);
    const ComponentRecord before = Project.Components[0];

    OpenFor(0);
    // Clearing only rewrites the texts of the visible rows; the record changes when the form is
    // accepted.
    FAlarm->ClearButton->click();
    for (int row = 1; row <= 2; ++row)
        for (int column = 0; column < AlarmColumnCount; ++column)
            EXPECT_EQ(FAlarm->Edit(column, row)->text(), QStringLiteral("-"));
    EXPECT_EQ(EditNamed("al1_lo3")->text(), QStringLiteral("1,000")); // a hidden row stays
    EXPECT_TRUE(SameBytes(Project.Components[0], before));           // nothing before "Zapisz"

    // Counted after the alarms were raised, so any row added from here on would come from ending
    // them.
    const int rowsBefore = FMain->Controls().AlarmTable->model()->rowCount();
    FAlarm->OkButton->click();
    const ComponentRecord &after = Project.Components[0];
    for (uint32_t v = 0; v < 2; ++v) {
        for (const float setting : {after.Alarm1LO[v], after.Alarm1Hysteresis[v], after.Alarm1HI[v], after.Alarm2LO[v],
                                    after.Alarm2Hysteresis[v], after.Alarm2HI[v]})
            EXPECT_EQ(setting, NoValue) << v;
    }
    EXPECT_EQ(after.Alarm2HI[2], 6.0f);
    // No evaluation is called after the click: accepting the form itself ends alarms whose
    // thresholds are gone.
    EXPECT_EQ(AlarmStates[0][0].Raised[Alarm1High], 0);
    EXPECT_EQ(AlarmStates[0][0].Raised[Alarm2High], 0);
    EXPECT_EQ(FMain->Controls().AlarmTable->model()->rowCount(), rowsBefore); // no event for the end
}

TEST_F(AlarmForm, NewThresholdsAreJudgedAtOnce)
{
    PlaceDevices({1});
    Project.Alarm1Time = 0;
    // The different delays separate the two alarms: the same reading raises the first at once and
    // only starts the wait of the second.
    Project.Alarm2Time = 5;
    SetThresholds(0, 0, {NoValue, NoValue, NoValue, NoValue, NoValue, NoValue});
    CurrentValues[0][0].store(50.0f);
    EvaluateAlarms(0, 0);
    OpenFor(0);
    // The reading of 50 is above both 40 and 45. Each new threshold comes with a hysteresis,
    // because without one the form would refuse it.
    EditNamed("al1_hi1")->setText(QStringLiteral("40"));
    EditNamed("al1_hist1")->setText(QStringLiteral("0"));
    EditNamed("al2_hi1")->setText(QStringLiteral("45"));
    EditNamed("al2_hist1")->setText(QStringLiteral("1"));
    FAlarm->OkButton->click();
    EXPECT_EQ(AlarmStates[0][0].Raised[Alarm1High], 1);
    EXPECT_EQ(AlarmStates[0][0].Raised[Alarm2High], 0);
    // The full delay of 5 is still ahead, so accepting the form starts the wait without using up
    // any of it.
    EXPECT_EQ(AlarmStates[0][0].Delay[Alarm2High], 5u);
    EXPECT_TRUE(GridHolds(FMain->Controls().AlarmTable, QStringLiteral("Urządzenie 1")));
}

TEST_F(AlarmForm, CancelStoresNothing)
{
    PlaceDevices({2});
    const ComponentRecord before = Project.Components[0];
    OpenFor(0);
    EditNamed("al1_lo1")->setText(QStringLiteral("3"));
    FAlarm->CancelButton->click();
    EXPECT_FALSE(FAlarm->isVisible());
    EXPECT_TRUE(SameBytes(Project.Components[0], before));
    EXPECT_FALSE(QFileInfo::exists(SavedProject));
}

// The form refers to its device by index, and each of these changes can put another device, or
// none, at that index. The form has to close, and a late OK must not write its entries anywhere.
TEST_F(AlarmForm, AFormOpenWhenTheDevicesChangeNeverStores)
{
    const QString other = QStringLiteral("Inny");
    WriteProject(other, other, [](ProjectRecord &record) {
        record.DeviceCount = 2;
        record.Components[0] = MakeDevice({1}, 7);
        record.Components[1] = MakeDevice({1}, 8);
    });
    const struct {
        const char *what;
        // The index the form is opened for. When device 0 is deleted under a form open for 2, the
        // device shown moves to index 1.
        uint32_t device;
        std::function<void()> change;
    } cases[] = {
        {"the device is deleted", 1, [] { FMain->DeleteComponent(1); }},
        {"a device below it is deleted", 2, [] { FMain->DeleteComponent(0); }},
        {"it is swapped", 1, [] {
             // A swap takes the Change command twice, once on each device, so the control name is
             // set anew before each trigger.
             FMain->PopupControlName = DeviceControlName(u"ComponentPanel", 0);
             FMain->findChild<QAction *>(QStringLiteral("PopupMenuComponent_Change"))->trigger();
             FMain->PopupControlName = DeviceControlName(u"ComponentPanel", 1);
             FMain->findChild<QAction *>(QStringLiteral("PopupMenuComponent_Change"))->trigger();
         }},
        {"another project is opened", 1, [] {
             FOpen->SelectedProjectFile = QStringLiteral("Projects/Inny/main.proj");
             FOpen->OpenButtonClick();
         }},
        {"a new project is made", 1, [] {
             FOpen->BitBtn1Click();
             FOptions->close();
         }},
    };
    for (const auto &c : cases) {
        PlaceDevices({1, 1, 1});
        OpenFor(c.device);
        ASSERT_TRUE(FAlarm->isVisible()) << c.what;
        // A valid pair that would be stored if the form still accepted it; 123 is distinctive
        // enough to be recognised in any record.
        EditNamed("al1_lo1")->setText(QStringLiteral("123"));
        EditNamed("al1_hist1")->setText(QStringLiteral("1"));
        c.change();
        EXPECT_FALSE(FAlarm->isVisible()) << c.what;
        // The handler is called directly because the form is already closed and its button can no
        // longer be used.
        FAlarm->OkButtonClick(); // a click that was already on its way
        // Deleting and swapping move records, so a stray write could land under another index; all
        // of them are searched.
        for (uint32_t d = 0; d < MaxDevices; ++d)
            EXPECT_NE(Project.Components[d].Alarm1LO[0], 123.0f) << c.what << " device " << d;
    }
}

TEST_F(AlarmForm, TheCommandNeedsItsPermissionAndTheSaveItsOwn)
{
    PlaceDevices({1});
    // Twelve permission bits with just one cleared: for a bit at position 3 this would give 0xFF7.
    // The refusal thus depends on that permission alone.
    LogIn(0xFFFu & ~(1u << PermAlarmThresholds));
    OpenFor(0);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Refused);
    EXPECT_FALSE(FAlarm->isVisible());

    // Allowed to change thresholds but not to save: they stay in memory until a save.
    LogIn(1u << PermAlarmThresholds);
    // The recorder keeps its calls until cleared, and the refusal from the first part would spoil
    // the counts below.
    m_dialogs.Clear();
    OpenFor(0);
    ASSERT_TRUE(FAlarm->isVisible());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EditNamed("al1_lo1")->setText(QStringLiteral("4"));
    FAlarm->OkButton->click();
    EXPECT_FALSE(FAlarm->isVisible());
    // The threshold is stored before the save is attempted, so the refused save leaves it in the
    // record and only the file is missing.
    EXPECT_EQ(Project.Components[0].Alarm1LO[0], 4.0f);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Refused);
    EXPECT_FALSE(QFileInfo::exists(SavedProject));

    LogIn((1u << PermAlarmThresholds) | (1u << PermProject));
    m_dialogs.Clear();
    OpenFor(0);
    FAlarm->OkButton->click();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(QFileInfo::exists(SavedProject));
}

TEST_F(AlarmForm, ADeviceStoredByTheEditorMeanwhileIsShownAnewNotOverwritten)
{
    PlaceDevices({3});
    Project.Components[0].Address = 1;
    // With hysteresis 0 in place, the 123 typed below is a valid entry, so only the change made by
    // the editor can hold it back.
    SetThresholds(0, 0, {1.0f, 0.0f, 2.0f, NoValue, NoValue, NoValue});
    OpenFor(0);
    EditNamed("al1_lo1")->setText(QStringLiteral("123"));

    // The watcher has to exist before the Edit action is triggered: the editor is modal, and the
    // callback fills it in and accepts it while the trigger is still waiting.
    const ModalDialogWatcher watcher([](QDialog &) {
        FComponent->Rows[0].Al1Lo->setText(QStringLiteral("9"));
        FComponent->ComponentValueCount->setCurrentIndex(1); // two values
        FComponent->OkButtonClick();
    });
    FMain->PopupControlName = DeviceControlName(u"ComponentPanel", 0);
    FMain->findChild<QAction *>(QStringLiteral("PopupMenuComponent_Edit"))->trigger();
    ASSERT_TRUE(watcher.Seen());
    ASSERT_EQ(Project.Components[0].Alarm1LO[0], 9.0f);
    ASSERT_EQ(Project.Components[0].Count, 2u);
    // Taken after the editor has stored, so the comparison below shows whether the alarm form
    // wrote over the editor's work.
    const ComponentRecord stored = Project.Components[0];

    m_dialogs.Clear();
    FAlarm->OkButton->click();
    // The operator is told why the entries are gone before the form shows what now stands.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Ustaw alarmy"));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
    EXPECT_TRUE(m_dialogs.Calls()[0].text.contains(QStringLiteral("nie zostały zapisane")));
    EXPECT_TRUE(SameBytes(Project.Components[0], stored));
    EXPECT_TRUE(FAlarm->isVisible());
    // The typed 123 is replaced by the editor's 9, and row 3 disappears because the device now has
    // two values.
    EXPECT_EQ(EditNamed("al1_lo1")->text(), QStringLiteral("9,000"));
    EXPECT_FALSE(EditNamed("al1_lo3")->isVisibleTo(FAlarm));
    // Accepted once more against what now stands, it stores.
    EditNamed("al1_lo1")->setText(QStringLiteral("8"));
    m_dialogs.Clear();
    FAlarm->OkButton->click();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_FALSE(FAlarm->isVisible());
    // The refill also renewed what the form compares the record with, so the second OK stores
    // without a warning.
    EXPECT_EQ(Project.Components[0].Alarm1LO[0], 8.0f);
}

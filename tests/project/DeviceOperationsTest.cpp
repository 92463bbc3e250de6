/*
 * Drives the device commands of the main window's menus and checks what they leave in the project,
 * on the map and on disk. A test usually lays out devices with PlaceDevices, triggers menu actions
 * through Command or CommandAnswered, and then reads the global Project, the panels and the
 * recorded message boxes. Modal dialogs are operated from a callback while the command is still
 * running; the comment dialog is not modal and is operated after its command has returned. The
 * existence of the project file serves as the sign that a command saved, so tests that repeat a
 * command remove the file in between.
 */
#include "DeviceFixture.h"

#include "comm/Transmision.h"
#include "config/Mycomponent.h"
#include "record/Permission.h"
#include "project/Addcomponent.h"
#include "project/Coment.h"
#include "project/Copycomponent.h"
#include "project/Main.h"
#include "platform/Memo.h"
#include "project/Template.h"
#include "views/ComponentPanels.h"
#include "views/MapArea.h"
#include "views/ShowBoxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>

#include <functional>
#include <vector>

using namespace zorva;
using namespace zorva::test;

namespace {

// A relative path, so it is looked up from the current directory of the test run.
const QString SavedProject = QStringLiteral("Projects/Nowy projekt/main.proj");
const QString Refused = QStringLiteral("Brak uprawnień");
const QString DeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć urządzenie?");

struct DeviceSpec {
    QString name;
    int left;
    int top;
};

// Devices of one value on small panels 120 px wide, with their panels on the map.
void PlaceDevices(const std::vector<DeviceSpec> &devices)
{
    // The old panels go before their records are overwritten; tests that loop over cases call this
    // once per case.
    DestroyComponentPanels();
    DestroyShowBoxes();
    for (std::size_t d = 0; d < devices.size(); ++d) {
        ComponentRecord &record = Project.Components[d];
        // A full reset, so that a comment, group or address set by an earlier case does not leak
        // into the next one.
        record = ComponentRecord{};
        record.Count = 1;
        record.PanelWidth = 6;
        record.Address = 10;
        record.Left = devices[d].left;
        record.Top = devices[d].top;
        CopyStringToWideBuffer(record.Name, devices[d].name);
    }
    // Only the first devices.size() records were reset. Those past the count keep their old
    // content, and the device counters of the groups are not touched here either.
    Project.DeviceCount = static_cast<uint32_t>(devices.size());
    // The map size bounds how many copies fit beside a device; the copy test computes its limits
    // from these 2000 pixels.
    Project.bmp_x = 2000;
    Project.bmp_y = 2000;
    LoadMapBackground();
    CreateAllComponentPanels();
}

QString NameOf(uint32_t device)
{
    // Reads the record by its slot in the project, so after a swap or a delete the same number can
    // name another device.
    return WideBufferToString(Project.Components[device].Name);
}

QPoint PlaceOf(uint32_t device)
{
    return {Project.Components[device].Left, Project.Components[device].Top};
}

// Runs a command of the menu as if it had been opened on the device's panel.
void Command(const char *entry, uint32_t device = 0)
{
    // The command takes its device from this name, so it has to be set before the action is
    // triggered.
    FMain->PopupControlName = DeviceControlName(u"ComponentPanel", device);
    auto *action = FMain->findChild<QAction *>(QLatin1String(entry));
    // A fatal assertion in a helper leaves only the helper; the calling test goes on and reports
    // its own failures after this one.
    ASSERT_TRUE(action) << entry;
    action->trigger();
}

// Runs the command; the modal dialog it shows is handed to `answer` (which closes it or leaves
// the closing to the watcher).
void CommandAnswered(const char *entry, uint32_t device, const std::function<void()> &answer)
{
    // The watcher must exist before the command starts, because the command does not return until
    // its modal dialog is closed. The callback therefore runs inside the call to Command below.
    const ModalDialogWatcher watcher([&](QDialog &) { answer(); });
    Command(entry, device);
    EXPECT_TRUE(watcher.Seen()) << entry;
}

void LogIn(uint32_t permissions)
{
    // Makes user 0 the only user and the current one. The argument is a mask in which the right
    // with number n is the bit 1 << n.
    Project.UserCount = 1;
    Project.Users[0].Permissions = permissions;
    CurrentUser = 0;
}

QStringList Entries(const QMenu *menu)
{
    QStringList entries;
    // Each entry becomes "object name|text", with "-" as the text of a separator. A separator
    // without a name thus reads "|-", one with a name "N2|-".
    for (const QAction *action : menu->actions())
        entries.append(action->objectName() + QLatin1Char('|') + (action->isSeparator() ? QStringLiteral("-") : action->text()));
    return entries;
}

} // namespace

using DeviceOperations = DeviceTest;

TEST_F(DeviceOperations, TheMenusHoldTheirEntriesInOrder)
{
    // Comparing whole lists catches a moved, added or missing entry as well as a changed text. The
    // object names matter too, since Command finds its actions by them.
    EXPECT_EQ(Entries(FMain->PopupMenuPanel),
              (QStringList{"PopupMenuPanel_Addcomponent|Dodaj urządzenie",
                           "PopupMenuPanel_ClearAllMinMax|Resetuj MIN / MAX dla projektu",
                           "PopupMenuPanel_ClearOnline|Resetuj bufor ONLINE", "PopupMenuPanel_ClearChart|Resetuj wykres",
                           "N2|-", "Eksportujdoxml1|Eksportuj do *.xml", "Eksportujdodev1|Eksportuj do *.dev",
                           "Eksportujdocsv1|Eksportuj do *.csv"}));
    EXPECT_EQ(Entries(FMain->PopupMenuComponent),
              (QStringList{"PopupMenuComponent_Edit|Edytuj urządzenie", "PopupMenuComponent_Delete|Usuń urządzenie",
                           "PopupMenuComponent_Copy|Kopiuj urządzenie", "PopupMenuComponent_Change|Zamień kolejność",
                           "PopupMenuComponent_ChangeCancel|Anuluj zamianę", "|-",
                           "PopupMenuComponent_Setalarm|Ustaw alarmy", "PopupMenuComponent_Coment|Komentarz",
                           "PopupMenuComponent_ClearMinMax|Resetuj MIN / MAX", "PopupMenuComponent_Info|Info..."}));
}

TEST_F(DeviceOperations, EachCommandAsksItsOwnPermission)
{
    const std::vector<std::pair<const char *, uint32_t>> commands = {
        {"PopupMenuPanel_Addcomponent", PermComponents}, {"PopupMenuComponent_Edit", PermComponents},
        {"PopupMenuComponent_Delete", PermComponents},   {"PopupMenuComponent_Copy", PermComponents},
        {"PopupMenuComponent_Change", PermComponents},   {"PopupMenuComponent_ChangeCancel", PermComponents},
        {"PopupMenuComponent_Setalarm", PermAlarmThresholds}, {"PopupMenuComponent_Coment", PermComments},
    };
    PlaceDevices({{"A", 100, 50}});
    // Gives the cancel command a mark it could wrongly clear.
    FMain->SwapPending = 1;
    for (const auto &[entry, bit] : commands) {
        // Twelve rights are set and just the one in question is taken away: for bit 3 the mask is
        // 0xFFF & ~0x8 = 0xFF7. A refusal then shows that the command asks for this very right and
        // not for another.
        LogIn(0xFFFu & ~(1u << bit));
        m_dialogs.Clear();
        Command(entry);
        // Exactly one box: a command that refused but then went on to ask its question would be
        // caught here.
        ASSERT_EQ(m_dialogs.Calls().size(), 1u) << entry;
        EXPECT_EQ(m_dialogs.Calls()[0].caption, Refused) << entry;
    }
    EXPECT_EQ(FMain->SwapPending, 1); // the refused cancel left the mark
    EXPECT_EQ(Project.DeviceCount, 1u);
    EXPECT_FALSE(FComent->isVisible());
}

TEST_F(DeviceOperations, AddOpensTheDialogBelowTwoHundredDevices)
{
    // The callback only looks and leaves the closing to the watcher.
    CommandAnswered("PopupMenuPanel_Addcomponent", 0, [] { EXPECT_EQ(QApplication::activeModalWidget(), FAdd); });
    // Raising the count is enough to reach the limit; no records or panels are made for these
    // devices.
    Project.DeviceCount = MaxDevices;
    const ModalDialogWatcher watcher;
    Command("PopupMenuPanel_Addcomponent");
    // Lets a dialog that was merely queued by the command appear, so that its absence below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.Seen());
    // At the limit the command does nothing at all, without even a message.
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(DeviceOperations, EditOpensTheEditorOnTheDeviceAndItsTemplateDialogStaysUsable)
{
    PlaceDevices({{"A", 100, 50}, {"B", 400, 300}});
    // The flag and the second tab stand for what an earlier use of the editor left behind; the
    // command has to reset both.
    FComponent->NewComponent = 1;
    FComponent->PageControl1->setCurrentIndex(1);
    // Device 1 is used because a forgotten assignment could pass unnoticed with device 0.
    CommandAnswered("PopupMenuComponent_Edit", 1, [] {
        EXPECT_EQ(QApplication::activeModalWidget(), FComponent);
        EXPECT_EQ(FComponent->EditedComponent, 1u);
        EXPECT_EQ(FComponent->NewComponent, 0);
        EXPECT_EQ(FComponent->PageControl1->currentWidget(), FComponent->TabSheet1);
        // Over the modal editor the template dialog takes the input, not the blocked main window.
        FComponent->BitBtn1Click();
        // BitBtn1Click has already returned here while the template dialog is still open, so the
        // click does not wait for its answer.
        EXPECT_EQ(QApplication::activeModalWidget(), FTemplate);
        // The template dialog lies over the editor and must go first, before the editor can be
        // closed.
        FTemplate->CancelButtonClick();
    });
}

TEST_F(DeviceOperations, CopyMakesANumberedGridOfCopies)
{
    PlaceDevices({{"Źródło", 100, 50}});
    ComponentRecord &source = Project.Components[0];
    source.Group = 2;
    source.SubGroup = 3;
    // Groups and subgroups are numbered from 1 in the record but from 0 in the arrays: group 2 is
    // Groups[1] and subgroup 3 is entry [2]. The counts are set by hand to match the one device
    // placed.
    Project.Groups[1].DeviceCount = 1;
    Project.Groups[1].SubGroupDeviceCount[2] = 1;
    CopyStringToWideBuffer(source.Comment, QStringLiteral("uwaga"));
    // The height is measured rather than written down, and the expected rows are computed from it.
    const int height = ControlsOf(0).Panel->height();
    ASSERT_EQ(ControlsOf(0).Panel->width(), 120);

    CommandAnswered("PopupMenuComponent_Copy", 0, [&] {
        EXPECT_EQ(FCopyComponent->name->text(), QStringLiteral("Źródło"));
        // A step is the panel's 120 pixels plus a gap of 20. From x = 100 there are 1900 pixels
        // left, 1900 / 140 gives 13 whole steps, and one is held back, so the limit is 12. The
        // rows follow the same rule with the panel's height.
        EXPECT_EQ(FCopyComponent->UpDownX->maximum(), (2000 - 100) / 140 - 1);
        EXPECT_EQ(FCopyComponent->UpDownY->maximum(), (2000 - 50) / (height + 20) - 1);
        EXPECT_EQ(FCopyComponent->UpDownX->value(), 1);
        EXPECT_TRUE(FCopyComponent->x->isReadOnly());
        // The grid counts the source as its first place: 3 across and 2 down are 6 places, hence 5
        // new devices.
        FCopyComponent->UpDownX->setValue(3);
        FCopyComponent->UpDownY->setValue(2);
        FCopyComponent->Inc_add->setChecked(true);
        // The question mark is where each copy gets its running number, starting from the 7
        // entered below.
        FCopyComponent->name->setText(QStringLiteral("Czujnik ?"));
        FCopyComponent->count_start->setText(QStringLiteral("7"));
        FCopyComponent->OkButtonClick();
    });

    ASSERT_EQ(Project.DeviceCount, 6u);
    const int row = 50 + height + 20;
    // The copies go row by row. The first row starts one step to the right of the source, at 100 +
    // 140 = 240, the second directly beneath the source at x = 100.
    const std::vector<QPoint> places = {{240, 50}, {380, 50}, {100, row}, {240, row}, {380, row}};
    for (uint32_t c = 1; c <= 5; ++c) {
        EXPECT_EQ(PlaceOf(c), places[c - 1]) << c;
        // Copy 1 gets number 7 and copy 5 gets 11.
        EXPECT_EQ(NameOf(c), QStringLiteral("Czujnik %1").arg(6 + c)) << c;
        // The source has address 10 and each copy one more than the copy before, so they end at
        // 15.
        EXPECT_EQ(Project.Components[c].Address, 10 + c) << c;
        EXPECT_EQ(WideBufferToString(Project.Components[c].Comment), QStringLiteral("uwaga")) << c;
        ASSERT_TRUE(ControlsOf(c).Panel) << c;
        EXPECT_EQ(ControlsOf(c).Panel->pos(), places[c - 1]) << c;
    }
    // The source keeps its own name and address; the pattern applies to the copies alone.
    EXPECT_EQ(NameOf(0), QStringLiteral("Źródło"));
    EXPECT_EQ(Project.Components[0].Address, 10u);
    // The one device counted before plus five copies; the copies join the group and subgroup of
    // their source.
    EXPECT_EQ(Project.Groups[1].DeviceCount, 6u);
    EXPECT_EQ(Project.Groups[1].SubGroupDeviceCount[2], 6u);
    EXPECT_FALSE(QFileInfo::exists(SavedProject)); // copying does not save
}

TEST_F(DeviceOperations, CopyIsRefusedWhole)
{
    struct Case {
        const char *what;
        uint32_t address;
        bool increment;
        QString start;
        bool confirm;
        QString message; // empty: none
    };
    // All cases ask for a grid of 2 by 2, which is three copies. From address 253 the last would
    // need 256, one too many, while 252 would still fit. The start number of the third case
    // exceeds 4294967295, and the address increment is off there so that it cannot be the cause.
    const std::vector<Case> cases = {
        {"cancelled", 10, true, "1", false, ""},
        {"address past 255", 253, true, "1", true,
         "Nie można skopiować urządzenia: adres ostatniej kopii przekroczyłby 255. Zmniejsz liczbę kopii albo "
         "wyłącz inkrementację adresu."},
        {"start number beyond 32 bits", 10, false, "99999999999", true, "'99999999999' is not a valid integer value"},
    };
    for (const Case &c : cases) {
        // Every case begins again with a single device, whatever the case before did.
        PlaceDevices({{"A", 100, 50}});
        Project.Components[0].Address = c.address;
        m_dialogs.Clear();
        CommandAnswered("PopupMenuComponent_Copy", 0, [&] {
            FCopyComponent->UpDownX->setValue(2);
            FCopyComponent->UpDownY->setValue(2);
            FCopyComponent->Inc_add->setChecked(c.increment);
            FCopyComponent->count_start->setText(c.start);
            if (c.confirm)
                FCopyComponent->OkButtonClick();
            else
                FCopyComponent->CancelButtonClick();
        });
        // The first two copies would have had valid addresses, 254 and 255, yet none is made: the
        // whole grid is checked before the first copy is added.
        EXPECT_EQ(Project.DeviceCount, 1u) << c.what;
        EXPECT_FALSE(ControlsOf(1).Panel) << c.what;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_dialogs.Calls().empty()) << c.what;
        } else {
            ASSERT_EQ(m_dialogs.Calls().size(), 1u) << c.what;
            // The full text is compared, so a refusal for the wrong reason fails as well.
            EXPECT_EQ(m_dialogs.Calls()[0].text, c.message) << c.what;
        }
    }
}

TEST_F(DeviceOperations, ACopysNameIsCutToThirtyCharacters)
{
    PlaceDevices({{"A", 100, 50}});
    CommandAnswered("PopupMenuComponent_Copy", 0, [] {
        FCopyComponent->UpDownX->setValue(2);
        FCopyComponent->Inc_add->setChecked(false);
        FCopyComponent->name->setText(QStringLiteral("Czujnik temperatury wody nr ?")); // 29 characters
        FCopyComponent->count_start->clear(); // counts from 1
        FCopyComponent->OkButtonClick();
    });
    ASSERT_EQ(Project.DeviceCount, 2u);
    // One digit takes the place of the question mark, so the name keeps its 29 characters and
    // nothing is cut.
    EXPECT_EQ(NameOf(1), QStringLiteral("Czujnik temperatury wody nr 1"));
    // Without the increment the copy shares the address of its source.
    EXPECT_EQ(Project.Components[1].Address, 10u);

    CommandAnswered("PopupMenuComponent_Copy", 0, [] {
        FCopyComponent->UpDownX->setValue(2);
        EXPECT_EQ(FCopyComponent->count_start->text(), QString()); // kept from the last use
        EXPECT_EQ(FCopyComponent->name->text(), QStringLiteral("A")); // set anew
        FCopyComponent->name->setText(QStringLiteral("Czujnik temperatury wody nr ?"));
        FCopyComponent->count_start->setText(QStringLiteral("100")); // 31 characters with the number
        FCopyComponent->OkButtonClick();
    });
    ASSERT_EQ(Project.DeviceCount, 3u);
    // The name with 100 would have 31 characters; the cut at 30 takes the last digit of the
    // number, which leaves 10.
    EXPECT_EQ(NameOf(2), QStringLiteral("Czujnik temperatury wody nr 10"));
}

TEST_F(DeviceOperations, SwapExchangesTwoDevicesWithTheirReadingsAndPlaces)
{
    PlaceDevices({{"A", 100, 50}, {"B", 400, 300}, {"C", 700, 50}});
    // Different readings on the two devices make an exchange visible; the counter is set on the
    // second device only.
    CurrentValues[0][0].store(1.5f);
    CurrentValues[1][0].store(2.5f);
    Statistics.Sent[1].store(7);

    // The first click only marks the device: no name moves and nothing is saved.
    Command("PopupMenuComponent_Change", 0);
    EXPECT_EQ(FMain->SwapPending, 1);
    EXPECT_EQ(FMain->SwapFirst, 0u);
    EXPECT_EQ(NameOf(0), QStringLiteral("A"));
    EXPECT_FALSE(QFileInfo::exists(SavedProject));

    // The second click names the partner, carries out the swap and clears the mark.
    Command("PopupMenuComponent_Change", 1);
    EXPECT_EQ(FMain->SwapPending, 0);
    EXPECT_EQ(NameOf(0), QStringLiteral("B"));
    EXPECT_EQ(NameOf(1), QStringLiteral("A"));
    // On the map the two panels have changed places; the third stays.
    EXPECT_EQ(PlaceOf(0), QPoint(100, 50));
    // A place belongs to the slot in the project, not to the device. Slot 1 now holds A but stays
    // at (400, 300), where B was, so the position fields must not travel with the rest of the
    // record.
    EXPECT_EQ(PlaceOf(1), QPoint(400, 300));
    EXPECT_EQ(PlaceOf(2), QPoint(700, 50));
    // The rebuilt panel has to agree with the record.
    EXPECT_EQ(ControlsOf(0).Panel->pos(), QPoint(100, 50));
    // The readings and counters went with their devices.
    EXPECT_EQ(CurrentValues[0][0].load(), 2.5f);
    EXPECT_EQ(CurrentValues[1][0].load(), 1.5f);
    EXPECT_EQ(Statistics.Sent[0].load(), 7u);
    EXPECT_TRUE(QFileInfo::exists(SavedProject));

    // With itself: nothing moves, but the views are rebuilt and the project saved.
    QFile::remove(SavedProject);
    // The file was removed just before, so finding it again below proves a second save.
    Command("PopupMenuComponent_Change", 2);
    Command("PopupMenuComponent_Change", 2);
    EXPECT_EQ(NameOf(2), QStringLiteral("C"));
    EXPECT_EQ(FMain->SwapPending, 0);
    EXPECT_TRUE(QFileInfo::exists(SavedProject));
}

TEST_F(DeviceOperations, CancelledOrStaleSwapMarksStartAgain)
{
    PlaceDevices({{"A", 100, 50}, {"B", 400, 300}});
    Command("PopupMenuComponent_Change", 0);
    Command("PopupMenuComponent_ChangeCancel", 0);
    EXPECT_EQ(FMain->SwapPending, 0);
    // Had the cancel left its mark on device 0, this click would have swapped the two; instead it
    // is a first click again.
    Command("PopupMenuComponent_Change", 1);
    EXPECT_EQ(FMain->SwapPending, 1);
    EXPECT_EQ(FMain->SwapFirst, 1u);
    EXPECT_EQ(NameOf(0), QStringLiteral("A"));

    // A mark left on a device that is gone is no swap partner: the click marks anew.
    FMain->SwapFirst = 5;
    // The mark is still pending here but names slot 5 in a project of two devices. The click must
    // check the mark against the device count before using it as an index.
    Command("PopupMenuComponent_Change", 0);
    EXPECT_EQ(FMain->SwapPending, 1);
    EXPECT_EQ(FMain->SwapFirst, 0u);
    EXPECT_EQ(NameOf(0), QStringLiteral("A"));
    EXPECT_EQ(NameOf(1), QStringLiteral("B"));
    // Marking and cancelling change nothing that belongs in the file.
    EXPECT_FALSE(QFileInfo::exists(SavedProject));
}

TEST_F(DeviceOperations, DeleteAsksThenSavesAsThePermissionsAllow)
{
    struct Case {
        const char *what;
        uint32_t permissions;
        DialogResult answer;
        bool deleted;
        bool saved;
        QStringList captions;
    };
    // The permission constants are bit numbers, so they are shifted into masks here.
    const uint32_t devices = 1u << PermComponents;
    const uint32_t project = 1u << PermProject;
    // Deleting and saving need separate rights, and the last case has only the first of them: it
    // gets the question, loses the device, and then meets the refusal when the project is to be
    // saved.
    const std::vector<Case> cases = {
        {"no right to edit devices", project, DialogResult::Yes, false, false, {Refused}},
        {"answered no", devices | project, DialogResult::No, false, false, {"Usuń urządzenie"}},
        {"deleted and saved", devices | project, DialogResult::Yes, true, true, {"Usuń urządzenie"}},
        // The device is gone from the open project; only the file keeps it.
        {"no right to save", devices, DialogResult::Yes, true, false, {"Usuń urządzenie", Refused}},
    };
    for (const Case &c : cases) {
        // A file saved by an earlier case would otherwise count as a save by this one.
        QDir(QStringLiteral("Projects/Nowy projekt")).removeRecursively();
        PlaceDevices({{"A", 100, 50}, {"B", 400, 300}});
        LogIn(c.permissions);
        m_dialogs.Clear();
        // The answer has to be in place before the command runs, because the question is asked and
        // answered within it.
        m_dialogs.Answer(c.answer);
        Command("PopupMenuComponent_Delete", 0);
        QStringList captions;
        for (const DialogCall &call : m_dialogs.Calls())
            captions.append(call.caption);
        EXPECT_EQ(captions, c.captions) << c.what;
        // Where the first box is already the refusal, no question was asked and there is nothing
        // to compare.
        if (!m_dialogs.Calls().empty() && c.captions[0] != Refused) {
            EXPECT_EQ(m_dialogs.Calls()[0].text, DeleteQuestion) << c.what;
            EXPECT_EQ(m_dialogs.Calls()[0].buttons, DialogButtons::YesNo) << c.what;
            EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Question) << c.what;
        }
        EXPECT_EQ(Project.DeviceCount, c.deleted ? 1u : 2u) << c.what;
        // Deleting slot 0 moves the later devices down by one, so B answers to number 0.
        EXPECT_EQ(NameOf(0), c.deleted ? QStringLiteral("B") : QStringLiteral("A")) << c.what;
        EXPECT_EQ(QFileInfo::exists(SavedProject), c.saved) << c.what;
    }
}

TEST_F(DeviceOperations, AnOpenCommentDialogNeverWritesIntoAnotherDevice)
{
    // Both changes make slot 1 mean something else while the comment dialog is open on it. After
    // the delete, Kocioł has moved to slot 0 and slot 1 is past the end; after the swap, slot 1
    // holds Pompa. A dialog that kept writing to its remembered number would hit the wrong record.
    const struct {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"a delete moves the device down", [] { FMain->DeleteComponent(0); }},
        {"a swap exchanges the places", [] {
             Command("PopupMenuComponent_Change", 0);
             Command("PopupMenuComponent_Change", 1);
         }},
    };
    for (const auto &c : cases) {
        PlaceDevices({{"Pompa", 100, 50}, {"Kocioł", 400, 300}});
        // The dialog is not modal, so the command returns at once and the change can happen while
        // it is open.
        Command("PopupMenuComponent_Coment", 1);
        ASSERT_TRUE(FComent->isVisible()) << c.what;
        FComent->Memo1->setPlainText(QStringLiteral("dla kotła"));
        c.change();
        EXPECT_FALSE(FComent->isVisible()) << c.what;
        // Calls the handler directly on the hidden dialog. Hiding is therefore not enough: the
        // dialog must also have given up its device, or this call would still write.
        FComent->OkButtonClick(); // a click that was already on its way
        // No device may have the text, not even the one it was typed for; the unsaved comment is
        // dropped.
        for (uint32_t d = 0; d < Project.DeviceCount; ++d)
            EXPECT_NE(WideBufferToString(Project.Components[d].Comment), QStringLiteral("dla kotła")) << c.what;
        EXPECT_EQ(FMain->SwapPending, 0) << c.what;
    }
}

TEST_F(DeviceOperations, TheCommentTakesAtMost256Characters)
{
    PlaceDevices({{"Pompa", 100, 50}, {"Kocioł", 400, 300}});
    CopyStringToWideBuffer(Project.Components[1].Comment, QStringLiteral("stary"));
    Command("PopupMenuComponent_Coment", 1);
    ASSERT_TRUE(FComent->isVisible());
    EXPECT_FALSE(FComent->isModal());
    EXPECT_EQ(FComent->Label1->text(), QStringLiteral("Kocioł"));
    EXPECT_EQ(FComent->Memo1->toPlainText(), QStringLiteral("stary"));

    // Pasted text is cut to what fits; typing at the limit adds nothing.
    FComent->Memo1->setPlainText(QString(250, QLatin1Char('a')));
    // An edit through a cursor on the document reaches the length limit just as pasting and typing
    // do, without replacing the whole text.
    QTextCursor cursor(FComent->Memo1->document());
    cursor.setPosition(10);
    cursor.insertText(QStringLiteral("linia 1\nlinia 2"));
    // With 250 characters present there is room for 6, so just "linia " of the pasted text goes
    // in: 10 + 6 + 240 = 256. The cut falls on the new text and not on the end of the old one.
    const QString expected = QString(10, QLatin1Char('a')) + QStringLiteral("linia ") + QString(240, QLatin1Char('a'));
    EXPECT_EQ(FComent->Memo1->toPlainText(), expected);
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("x"));
    EXPECT_EQ(FComent->Memo1->toPlainText(), expected);
    FComent->Memo1->setPlainText(QStringLiteral("linia 1\n") + QString(300, QLatin1Char('b')));
    // Replacing the whole text is limited too: 8 + 300 characters come down to 256.
    EXPECT_EQ(FComent->Memo1->toPlainText().size(), CommentLength);

    FComent->OkButtonClick();
    EXPECT_FALSE(FComent->isVisible());
    const QString stored = WideBufferToString(Project.Components[1].Comment);
    // The first line with its line break takes 8 characters, which leaves 248 for the rest. The
    // break survives storing, and the full 256 characters fit the record.
    EXPECT_EQ(stored, QStringLiteral("linia 1\n") + QString(248, QLatin1Char('b')));
    // The comment went to device 1 alone.
    EXPECT_EQ(WideBufferToString(Project.Components[0].Comment), QString());
    EXPECT_TRUE(QFileInfo::exists(SavedProject));

    // "Anuluj" leaves the comment as it was.
    Command("PopupMenuComponent_Coment", 0);
    // The dialog is opened on the other device this time, whose comment is still empty, so any
    // write would show.
    FComent->Memo1->setPlainText(QStringLiteral("nowy"));
    FComent->CancelButtonClick();
    EXPECT_EQ(WideBufferToString(Project.Components[0].Comment), QString());
}

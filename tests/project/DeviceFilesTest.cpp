/*
 * Drives device definition files through the forms that write and read them, checking widgets and
 * files on disk after each step. The editor's BitBtn1Click opens the template form, whose
 * OkButtonClick writes the editor's fields to a .cmp file under Devices; LoadComponentTemplate, or
 * the add dialog's SaveButtonClick, brings such a file back into the editor. The forms are globals
 * (FComponent, FTemplate, FAdd), so a test sets the state it depends on before acting. Paths are
 * relative, and the checks of the folder's exact contents hold only if Devices starts out empty.
 * Add dialog checks run inside a callback, while that dialog is shown.
 */
#include "DeviceFixture.h"

#include "config/Mycomponent.h"
#include "platform/IniFile.h"
#include "project/Addcomponent.h"
#include "project/DeviceFiles.h"
#include "platform/FormControls.h"
#include "platform/Memo.h"
#include "project/Template.h"
#include "views/ComponentPanels.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextOption>

using namespace zorva;
using namespace zorva::test;

namespace {

// Colours are compared as "#rrggbb" text, which leaves alpha out and makes a failed comparison
// readable.
QString Marked()
{
    return BgrColor(ErrorMarkColor).name();
}

// Base is the palette role an entry field paints behind its text, so a mark set through the
// palette shows up here.
QString BaseColour(const QWidget *field)
{
    return field->palette().color(QPalette::Base).name();
}

// Sorting makes the expectation independent of the order in which the dialog lists files. The
// comparison is by character code: the empty line comes first and "LICZNIK" precedes "ab".
QStringList ListedLines()
{
    QStringList lines;
    for (int i = 0; i < FAdd->ComponentList->count(); ++i)
        lines.append(FAdd->ComponentList->item(i)->text());
    lines.sort();
    return lines;
}

// Selects by making the line current instead of sending a mouse event, so choosing the line that
// is already current signals no change. The text must match exactly one line. A failed ASSERT
// leaves only this helper; the calling test goes on with the old selection.
void Click(const QString &line)
{
    const QList<QListWidgetItem *> found = FAdd->ComponentList->findItems(line, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << line.toStdString();
    FAdd->ComponentList->setCurrentItem(found[0]);
}

// The positions matter to callers: 0 name, 1 producer, 2 website, 3 number of values, 4 protocol,
// 5 description.
QStringList HeaderShown()
{
    return {FAdd->Label1->text(), FAdd->Label2->text(), FAdd->Label3->text(), FAdd->Label4->text(),
            FAdd->Label5->text(), FAdd->Memo1->toPlainText()};
}

// Opens the add dialog and hands it to `use` while it is shown.
void WithAddDialog(const std::function<void()> &use)
{
    // The watcher has to exist before the dialog opens, since the callback runs while the dialog
    // is up. Checking Seen() afterwards makes the test fail if no dialog came; otherwise the
    // expectations inside `use` would be skipped unnoticed.
    const ModalDialogWatcher watcher([&](QDialog &) { use(); });
    ShowAddComponentDialog();
    EXPECT_TRUE(watcher.Seen());
}

// Lists plain files only, so subfolders made by a test do not count as definition files.
QStringList DeviceFolderFiles()
{
    return QDir(DevicesFolder).entryList(QDir::Files);
}

} // namespace

using DeviceFiles = DeviceTest;

// A full round trip: fill the editor, save, fill it with other values, load, and compare
// snapshots. The file is also inspected in between, because two matching mistakes in writing and
// reading would cancel out in the snapshots.
TEST_F(DeviceFiles, ATemplateReadsBackIntoTheSameEditorFields)
{
    TFComponent &editor = *FComponent;
    FillEditor(editor, 1);
    editor.ComponentName->setText(QStringLiteral("Pompa wody 1"));
    // Position 3 means four values: the file gets Count=4, and after loading Rows[3] is shown
    // while Rows[4] is hidden.
    editor.ComponentValueCount->setCurrentIndex(3);
    const auto written = EditorSnapshot(editor);

    editor.BitBtn1Click();
    ASSERT_TRUE(FTemplate->isVisible());
    EXPECT_EQ(FTemplate->name->text(), QStringLiteral("Pompa wody 1"));
    // The proposed file name is the device name with its spaces removed.
    EXPECT_EQ(FTemplate->namef->text(), QStringLiteral("Pompawody1"));
    FTemplate->produc->setText(QStringLiteral("Zakład Pomp"));
    FTemplate->web->setText(QStringLiteral("pompy.example"));
    // An INI value takes one line, so this line break has to come back as a space in the
    // Description read below.
    FTemplate->desc->setPlainText(QStringLiteral("Pompa obiegowa\nz czujnikiem"));
    FTemplate->OkButtonClick();
    EXPECT_FALSE(FTemplate->isVisible());
    EXPECT_TRUE(m_dialogs.Calls().empty());

    const QString path = QStringLiteral("Devices/Pompawody1.cmp");
    const IniFile file(path);
    // All nine VALUE sections are written although four values are chosen, so the settings of
    // hidden rows survive the round trip too.
    EXPECT_EQ(file.ReadSections(), (QStringList{"MAIN", "COMMUNICATION", "COLOR_NORMAL", "COLOR_ALARM1", "COLOR_ALARM2",
                                                "COLOR_ALARMCOM", "VALUE1", "VALUE2", "VALUE3", "VALUE4", "VALUE5",
                                                "VALUE6", "VALUE7", "VALUE8", "VALUE9"}));
    EXPECT_EQ(IniSectionKeys(path, QStringLiteral("MAIN")), (QStringList{"Name", "Producer", "Website", "Description", "Count",
                                                                     "Group", "Size", "FontSize", "PanelWidth"}));
    // The last row lies beyond the chosen count and still gets its complete set of keys.
    EXPECT_EQ(IniSectionKeys(path, QStringLiteral("VALUE9")).size(), 28);
    EXPECT_EQ(file.ReadString("MAIN", "Description", {}), QStringLiteral("Pompa obiegowa z czujnikiem"));
    EXPECT_EQ(file.ReadString("MAIN", "Count", {}), QStringLiteral("4"));
    EXPECT_EQ(file.ReadString("MAIN", "Producer", {}), QStringLiteral("Zakład Pomp"));

    // Different contents go in first, so a field that loading fails to set keeps a value that
    // differs from the snapshot.
    FillEditor(editor, 2);
    const QString comment = editor.ComponentComent->text();
    LoadComponentTemplate(editor, path);
    auto read = EditorSnapshot(editor);
    // The comment is no part of a definition file: the editor keeps its own.
    EXPECT_EQ(read[QStringLiteral("ComponentComent")], comment);
    // With the one field that legitimately differs replaced, the rest can be compared as a whole.
    read[QStringLiteral("ComponentComent")] = written.at(QStringLiteral("ComponentComent"));
    EXPECT_EQ(read, written);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Dodaj nowe urządzenie"));
    EXPECT_EQ(editor.ComponentValueCount->currentText(), QStringLiteral("4 wartości"));
    EXPECT_FALSE(editor.Rows[3].Name->isHidden());
    EXPECT_TRUE(editor.Rows[4].Name->isHidden());
}

// The name "Pompa" must find the existing POMPA.CMP. On a case-sensitive file system a plain open
// would create a second file beside it, which the folder listing would reveal.
TEST_F(DeviceFiles, SavingAgainUpdatesTheFileOfThatNameWhateverItsCase)
{
    OpenedPaths shell;
    WriteWholeFile(QStringLiteral("Devices/POMPA.CMP"), "[MAIN]\r\nName=stara\r\nExtra=zostaje\r\n");
    FComponent->ComponentName->setText(QStringLiteral("Pompa"));
    FComponent->BitBtn1Click();
    // The count changes after the template form has opened, both here and in the second save. The
    // 7 found in the file therefore shows that the editor is read when OK is pressed, not when the
    // form opens.
    FComponent->ComponentValueCount->setCurrentIndex(1);
    FTemplate->OkButtonClick();
    FComponent->BitBtn1Click();
    FComponent->ComponentValueCount->setCurrentIndex(6);
    // Ticked for the second save only, so two saves must open the folder exactly once.
    FTemplate->open->setChecked(true);
    FTemplate->OkButtonClick();

    EXPECT_EQ(DeviceFolderFiles(), QStringList{"POMPA.CMP"});
    const IniFile file(QStringLiteral("Devices/POMPA.CMP"));
    EXPECT_EQ(file.ReadInteger("MAIN", "Count", 0), 7);
    EXPECT_EQ(file.ReadString("MAIN", "Extra", {}), QStringLiteral("zostaje")); // keys not written stay
    EXPECT_EQ(shell.opened, QStringList{"Devices"});
}

TEST_F(DeviceFiles, ATemplateWithoutANameOrWithAnUnsafeFileNameIsRefused)
{
    FComponent->BitBtn1Click();
    FTemplate->name->clear();
    // A valid file name, so that the empty device name is the sole reason for refusal.
    FTemplate->namef->setText(QStringLiteral("plik"));
    FTemplate->OkButtonClick();
    EXPECT_EQ(BaseColour(FTemplate->name), Marked());
    FTemplate->name->setText(QStringLiteral("Czujnik"));
    EXPECT_NE(BaseColour(FTemplate->name), Marked()); // a change clears the mark

    FTemplate->namef->clear();
    FTemplate->OkButtonClick();
    EXPECT_EQ(BaseColour(FTemplate->namef), Marked());
    EXPECT_TRUE(m_dialogs.Calls().empty()); // empty fields are only marked
    EXPECT_TRUE(DeviceFolderFiles().isEmpty());

    // The subfolder has to exist: otherwise "sub/plik" could fail merely because its folder is
    // missing, and the check of the name would go untested.
    QDir().mkpath(QStringLiteral("Devices/sub"));
    for (const QString &unsafe : {QStringLiteral("../poza"), QStringLiteral("sub/plik"), QStringLiteral(".."),
                                  QStringLiteral("a\\b"), QStringLiteral("z\tab")}) {
        // Starting from an empty record lets each name be checked for exactly one message of its
        // own.
        m_dialogs.Clear();
        FTemplate->namef->setText(unsafe);
        FTemplate->OkButtonClick();
        ASSERT_EQ(m_dialogs.Calls().size(), 1u) << unsafe.toStdString();
        EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
        EXPECT_EQ(BaseColour(FTemplate->namef), Marked());
        EXPECT_TRUE(FTemplate->isVisible());
    }
    EXPECT_TRUE(DeviceFolderFiles().isEmpty());
    EXPECT_TRUE(QDir(QStringLiteral("Devices/sub")).isEmpty());
    // "../poza" taken from inside Devices would land here, in the working directory, where the
    // folder listing above would not see it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("poza.cmp")));
}

// With the folder gone the write has to fail. Saving does not create the folder again; it reports
// the path, and the form stays open with what was typed.
TEST_F(DeviceFiles, AFileThatCannotBeWrittenLeavesTheDialogOpen)
{
    QDir(QStringLiteral("Devices")).removeRecursively();
    FComponent->BitBtn1Click();
    FTemplate->name->setText(QStringLiteral("Czujnik"));
    FTemplate->namef->setText(QStringLiteral("czujnik"));
    FTemplate->OkButtonClick();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Unable to write to Devices/czujnik.cmp"));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(FTemplate->isVisible());
}

TEST_F(DeviceFiles, AHandWrittenFileIsReadWhateverItsCaseAndOrder)
{
    // Sections and keys in another case and order, keys missing, numbers beyond their lists.
    WriteWholeFile(QStringLiteral("Devices/obcy.cmp"),
                   "[value1]\n"
                   "unit=°C\nname=Temperatura zasilania wody grzewczej\nmodbustype=9\nDOT=-3\nscale=5\n"
                   "al1_lo=x\nAlarm1LO=12,500\nChartColor=-1\nchartsize=8\n"
                   "[communication]\n"
                   "slot=9\nprotocol=7\naddress=300\nTimeout=abc\nIPAddress=192.168.100.200.1\nrepeat=9\n"
                   "[Main]\n"
                   "count=12\ngroup=500\nfontsize=abc\nNAME=Kocioł gazowy z długą nazwą ponad trzydzieści\n"
                   "[COLOR_alarm1]\nPANEL=0x0000FF\n");
    TFComponent &editor = *FComponent;
    // Filled beforehand so that the defaults expected below can come only from loading, not from
    // an editor that was blank already.
    FillEditor(editor, 3);
    LoadComponentTemplate(editor, QStringLiteral("Devices/obcy.cmp"));

    // Names are cut to 30 characters; the value name further down is cut the same way.
    EXPECT_EQ(editor.ComponentName->text(), QStringLiteral("Kocioł gazowy z długą nazwą po"));
    EXPECT_EQ(editor.FontSize->currentIndex(), 0); // not a number: the default
    // Unlike the other oversized numbers in this section, 9 is a valid position of the repeat list
    // and is taken as it stands.
    EXPECT_EQ(editor.ComponentRepeat->currentIndex(), 9);
    EXPECT_EQ(editor.ComponentTimeout->text(), QStringLiteral("abc")); // texts are checked when stored
    // The 17 characters in the file are cut to 15, the length of the longest dotted IPv4 address.
    EXPECT_EQ(editor.ComponentIP->text(), QStringLiteral("192.168.100.200"));
    EXPECT_EQ(editor.ComponentPort->text(), QStringLiteral("0"));
    // The 0x prefix is read as hexadecimal and the section name matches in another case.
    // COLOR_NORMAL is missing from the file, so the colour in the next check falls back to 0.
    EXPECT_EQ(editor.StateColors[1][0]->Color(), 0x0000FFu);
    EXPECT_EQ(editor.StateColors[0][0]->Color(), 0u);

    // A number that is no position of its list chooses nothing, not the nearest item.
    for (const QComboBox *list : {editor.ComponentValueCount, editor.ComponentGroupSubGroup, editor.ComponentProtocol,
                                  editor.ComponentSlot, editor.ComponentAddress, editor.Rows[0].ModbusType,
                                  editor.Rows[0].Dot}) {
        // The file's count=12 would be position 11 of a list that ends at 8, and dot=-3 lies
        // before the first item. Both must give -1, with no text shown.
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName().toStdString();
        EXPECT_EQ(list->currentText(), QString()) << list->objectName().toStdString();
    }
    // With no slot, no protocol and no number of values chosen, their controls stay hidden.
    EXPECT_TRUE(editor.ComponentIP->isHidden());
    EXPECT_TRUE(editor.ModbusGroup->isHidden());
    EXPECT_TRUE(editor.Rows[0].Name->isHidden());

    const TFComponent::ValueRow &one = editor.Rows[0];
    EXPECT_EQ(one.Name->currentText(), QStringLiteral("Temperatura zasilania wody grz"));
    EXPECT_EQ(one.Unit->currentText(), QStringLiteral("°C"));
    EXPECT_EQ(one.ChartWidth->currentIndex(), 8);
    // The file says scale=5: a value other than 1 also ticks the box.
    EXPECT_TRUE(one.ScaleEn->isChecked());
    // The value comes from the key Alarm1LO, not from al1_lo, and keeps its decimal comma because
    // it is held as text.
    EXPECT_EQ(one.Al1Lo->text(), QStringLiteral("12,500"));
    // The file's -1 becomes the unsigned 32-bit value with all bits set.
    EXPECT_EQ(one.ChartColor->Color(), 0xFFFFFFFFu); // held as the file gives it; shown as white

    // No section at all: every field of the row takes its default.
    const TFComponent::ValueRow &two = editor.Rows[1];
    EXPECT_EQ(two.Name->currentText(), QString());
    EXPECT_EQ(two.Unit->currentText(), QString());
    for (const QComboBox *list : {two.Dot, two.ChartWidth, two.ChartType, two.ModbusType, two.ModbusFunction,
                                  two.CorectType, two.ShowEnable})
        EXPECT_EQ(list->currentIndex(), 0) << list->objectName().toStdString();
    // The alarm fields default to a dash, whereas the number fields checked next default to 0.
    for (const QLineEdit *edit : {two.Al1Lo, two.Al1Hist, two.Al1Hi, two.Al2Lo, two.Al2Hist, two.Al2Hi})
        EXPECT_EQ(edit->text(), QStringLiteral("-")) << edit->objectName().toStdString();
    for (const QLineEdit *edit : {two.ModbusRegister, two.CorectCoeff, two.ShowR, two.ShowC, two.InMin, two.InMax,
                                  two.OutMin, two.OutMax, two.LimitLo, two.LimitHi})
        EXPECT_EQ(edit->text(), QStringLiteral("0")) << edit->objectName().toStdString();
    EXPECT_FALSE(two.ScaleEn->isChecked());
    EXPECT_FALSE(two.LimitEn->isChecked());
    EXPECT_EQ(two.ChartColor->Color(), 0u);
}

// The editor's position is the count minus one, and for -2147483648 that subtraction would
// overflow a signed int. The range therefore has to be checked on the number as read, before any
// arithmetic.
TEST_F(DeviceFiles, ANumberOfValuesIsCheckedBeforeAnythingIsComputedFromIt)
{
    struct Case {
        // Serves as the Count value, as the Protocol value and as the file name, so it is also the
        // line to click.
        const char *count;
        const char *shown;    // in the add dialog
        const char *protocol; // the same number under "Protocol", in the add dialog
        int position;         // of ComponentValueCount in the editor
    };
    // "9" is the last valid count and gives position 8, while "0" and "10" lie just outside. As a
    // protocol, "0" is the first item and "9" is beyond the list. "abc" is no number, so the
    // defaults apply: three values, position 2, and Modbus RTU.
    const Case cases[] = {
        {"-2147483648", "-", "-", -1}, {"0x80000000", "-", "-", -1}, {"2147483647", "-", "-", -1},
        {"0", "-", "Modbus RTU", -1},  {"10", "-", "-", -1},         {"1", "1", "Modbus ASCII", 0},
        {"9", "9", "-", 8},            {"abc", "3", "Modbus RTU", 2},
    };
    for (const Case &c : cases)
        WriteWholeFile(QStringLiteral("Devices/") + QLatin1String(c.count) + QStringLiteral(".cmp"),
                       QByteArray("[MAIN]\nName=Licznik\nCount=") + c.count +
                           "\n[COMMUNICATION]\nProtocol=" + c.count + "\n");
    // Each case opens the dialog afresh, because SaveButtonClick closes it and moves on to the
    // editor.
    for (const Case &c : cases) {
        WithAddDialog([&c] {
            Click(QLatin1String(c.count));
            const QStringList shown = HeaderShown();
            EXPECT_EQ(shown[3], QLatin1String(c.shown)) << c.count;
            EXPECT_EQ(shown[4], QLatin1String(c.protocol)) << c.count;
            FAdd->SaveButtonClick();
        });
        EXPECT_EQ(FComponent->ComponentValueCount->currentIndex(), c.position) << c.count;
        // The editor is closed again so that the next round starts without it on screen.
        FComponent->close();
    }
}

TEST_F(DeviceFiles, AVeryLongDescriptionIsCutAndWrappedAnywhere)
{
    // One word of 100,000 letters, and a file of 3 MB.
    WriteWholeFile(QStringLiteral("Devices/slowo.cmp"),
                   "[MAIN]\nName=Słowo\nProducer=" + QByteArray(100, 'p') + "\nDescription=" +
                       QByteArray(100000, 'x') + "\n");
    WriteWholeFile(QStringLiteral("Devices/ogromny.cmp"),
                   "[MAIN]\nName=Ogromny\nDescription=" + QByteArray(3 * 1024 * 1024, 'x') + "\n");
    qint64 elapsed = -1;
    WithAddDialog([&elapsed] {
        // The time covers reading, cutting and laying out both files. It is taken before the
        // dialog closes, so closing does not count.
        QElapsedTimer timer;
        timer.start();
        Click(QStringLiteral("slowo"));
        FAdd->grab(); // lays the memo out
        // The description is cut to 4096 characters before it reaches the memo, which keeps the
        // layout cheap; the producer is cut to 30.
        EXPECT_EQ(FAdd->Memo1->toPlainText(), QString(4096, u'x'));
        EXPECT_EQ(FAdd->Label2->text(), QString(30, u'p'));
        Click(QStringLiteral("ogromny"));
        FAdd->grab();
        // Larger than any definition file: not read at all.
        EXPECT_EQ(HeaderShown(), (QStringList{"xxx", "xxx", "brak", "3", "Modbus RTU", "-"}));
        elapsed = timer.elapsed();
        FAdd->CancelButtonClick();
    });
    // A word without spaces offers no break between words, so the memo has to be allowed to break
    // inside it.
    EXPECT_EQ(FAdd->Memo1->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_LT(elapsed, 2000);
}

// The limit of 20 applies to typing, not to the proposal. A plain maximum length on the field
// would cut the proposed text as well.
TEST_F(DeviceFiles, TheProposedFileNameIsWholeAndTypingStopsAtTwentyCharacters)
{
    const QString name = QStringLiteral("Czujnik temperatury zasilania");
    FComponent->ComponentName->setText(name);
    FComponent->BitBtn1Click();
    QLineEdit *file = FTemplate->namef;
    ASSERT_EQ(file->text(), QStringLiteral("Czujniktemperaturyzasilania")); // 27 characters
    // Keys are sent as events because setText would bypass the handling of typed characters that
    // is under test.
    const auto press = [file](int key, const QString &text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(file, &down);
    };

    press(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(file->text().size(), 27); // no longer than it was
    // Deleting must still work on a text above the limit. The result, 26 characters, is still over
    // 20, so the next letter is refused as well.
    press(Qt::Key_Backspace, QString());
    EXPECT_EQ(file->text(), QStringLiteral("Czujniktemperaturyzasilani"));
    press(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(file->text().size(), 26);

    file->clear();
    // Five more presses than fit: the last five must leave the text unchanged.
    for (int i = 0; i < 25; ++i)
        press(Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(file->text(), QString(20, u'a'));

    // The whole proposal names the file.
    FComponent->BitBtn1Click();
    FTemplate->OkButtonClick();
    EXPECT_EQ(DeviceFolderFiles(), QStringList{"Czujniktemperaturyzasilania.cmp"});
}

TEST_F(DeviceFiles, AFileWithoutCountOpensTheEditorWithThreeValues)
{
    WriteWholeFile(QStringLiteral("Devices/krotki.cmp"), "[MAIN]\r\nName=Krótki\r\n");
    // A file of no bytes is still listed and shows the same defaults as one that lacks the keys.
    WriteWholeFile(QStringLiteral("Devices/pusty.cmp"), "");
    // Reset so that the 1 found later must have been set by taking over the file.
    FComponent->NewComponent = 0;
    WithAddDialog([] {
        Click(QStringLiteral("krotki"));
        EXPECT_EQ(HeaderShown(), (QStringList{"Krótki", "xxx", "brak", "3", "Modbus RTU", "-"}));
        Click(QStringLiteral("pusty"));
        EXPECT_EQ(HeaderShown(), (QStringList{"xxx", "xxx", "brak", "3", "Modbus RTU", "-"}));
        // The last line clicked decides which file goes to the editor, so the selection returns
        // from the empty file.
        Click(QStringLiteral("krotki"));
        FAdd->SaveButtonClick();
    });
    TFComponent &editor = *FComponent;
    EXPECT_EQ(editor.NewComponent, 1);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(FAdd->isVisible());
    EXPECT_EQ(editor.PageControl1->currentWidget(), editor.TabSheet1);
    EXPECT_EQ(editor.ComponentName->text(), QStringLiteral("Krótki"));
    // The default count of 3 is position 2, so Rows[2] is the last row shown.
    EXPECT_EQ(editor.ComponentValueCount->currentText(), QStringLiteral("3 wartości"));
    EXPECT_FALSE(editor.Rows[2].Name->isHidden());
    EXPECT_TRUE(editor.Rows[3].Name->isHidden());
    EXPECT_FALSE(editor.Rows[0].CorectCoeff->isEnabled()); // no correction chosen
    editor.close();
}

TEST_F(DeviceFiles, TheAddDialogListsTheDefinitionFilesAndShowsTheOneClicked)
{
    WriteWholeFile(QStringLiteral("Devices/pump.cmp"), "[MAIN]\nName=Pompa\nProducer=Grundfos\nWebsite=www.pompy.pl\n"
                                                       "Description=Pompa obiegowa\nCount=2\n"
                                                       "[COMMUNICATION]\nProtocol=1\n");
    WriteWholeFile(QStringLiteral("Devices/LICZNIK.CMP"), "[MAIN]\nName=Licznik\nCount=12\n[COMMUNICATION]\nProtocol=7\n");
    WriteWholeFile(QStringLiteral("Devices/gone.cmp"), "[MAIN]\nName=Zniknie\n");
    WriteWholeFile(QStringLiteral("Devices/readme.txt"), "no definition");
    // A name shorter than the four characters to be removed is listed whole.
    WriteWholeFile(QStringLiteral("Devices/ab"), "[MAIN]\nName=Krótka nazwa\n");
    // Nothing is left of this name, so its line is empty. On Unix a leading dot also makes the
    // file hidden, and it has to be listed all the same.
    WriteWholeFile(QStringLiteral("Devices/.cmp"), "[MAIN]\nName=Bez nazwy\n");
    // A folder with a matching name must not appear in the list.
    QDir().mkpath(QStringLiteral("Devices/folder.cmp"));
    FAdd->ChosenPath = QStringLiteral("poprzedni");

    WithAddDialog([] {
        // Every file, whatever its extension, without its last four characters.
        EXPECT_EQ(ListedLines(), (QStringList{"", "LICZNIK", "ab", "gone", "pump", "readme"}));
        // isVisibleTo asks whether the button would show along with its dialog, so the result does
        // not depend on the dialog's own state on screen.
        EXPECT_FALSE(FAdd->SaveButton->isVisibleTo(FAdd));
        EXPECT_EQ(HeaderShown(), (QStringList{"-", "-", "-", "-", "-", ""}));
        EXPECT_EQ(FAdd->ChosenPath, QStringLiteral("poprzedni")); // kept until a line is clicked

        Click(QStringLiteral("pump"));
        EXPECT_EQ(HeaderShown(),
                  (QStringList{"Pompa", "Grundfos", "www.pompy.pl", "2", "Modbus ASCII", "Pompa obiegowa"}));
        EXPECT_TRUE(FAdd->SaveButton->isVisibleTo(FAdd));

        // Opened by the name the folder holds; numbers beyond their lists show no item.
        Click(QStringLiteral("LICZNIK"));
        // The path carries the extension in the folder's own case, although the line itself shows
        // no extension.
        EXPECT_EQ(FAdd->ChosenPath, QStringLiteral("Devices/LICZNIK.CMP"));
        EXPECT_EQ(HeaderShown(), (QStringList{"Licznik", "xxx", "brak", "-", "-", "-"}));

        // A line is the file name + ".cmp": there is no readme.cmp, nor ab.cmp.
        for (const char *line : {"readme", "ab"}) {
            Click(QLatin1String(line));
            EXPECT_EQ(FAdd->ChosenPath, QStringLiteral("Devices/") + QLatin1String(line) + QStringLiteral(".cmp"));
            EXPECT_EQ(HeaderShown(), (QStringList{"-", "-", "-", "-", "-", ""})) << line;
        }
        Click(QString());
        EXPECT_EQ(HeaderShown(), (QStringList{"Bez nazwy", "xxx", "brak", "3", "Modbus RTU", "-"}));

        // Deleted after the list was filled, so the line is still there while its file is gone.
        // The labels must return to dashes instead of keeping the previous device's data.
        QFile::remove(QStringLiteral("Devices/gone.cmp"));
        Click(QStringLiteral("gone"));
        EXPECT_EQ(HeaderShown(), (QStringList{"-", "-", "-", "-", "-", ""}));
        EXPECT_TRUE(FAdd->SaveButton->isVisibleTo(FAdd)); // as the previous click left it
        FAdd->CancelButtonClick();
    });
    EXPECT_FALSE(FAdd->isVisible());
    EXPECT_FALSE(FComponent->isVisible());
}

// BitBtn2Click leads to the editor without any file chosen. It sets NewComponent and shows the
// first page, just as taking over a definition file does.
TEST_F(DeviceFiles, AnEmptyFolderListsNothingAndOffersAnUndefinedDevice)
{
    FComponent->NewComponent = 0;
    WithAddDialog([] {
        EXPECT_EQ(FAdd->ComponentList->count(), 0);
        EXPECT_FALSE(FAdd->SaveButton->isVisibleTo(FAdd));
        EXPECT_EQ(HeaderShown(), (QStringList{"-", "-", "-", "-", "-", ""}));
        FAdd->BitBtn2Click();
    });
    EXPECT_EQ(FComponent->NewComponent, 1);
    EXPECT_TRUE(FComponent->isVisible());
    EXPECT_EQ(FComponent->PageControl1->currentWidget(), FComponent->TabSheet1);
    FComponent->close();
}

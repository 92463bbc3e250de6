/*
 * Puts devices into the global project record, opens the device editor on them, changes its
 * controls and presses OK, then compares the stored bytes, the marks on the fields and the saved
 * file with what is expected. A test usually goes through PutDevice and OpenForEdit, or through
 * OpenNew, before it calls OkButtonClick, because accepting depends on the device number and the
 * new-device flag those helpers set. The project, the editor form and the main window are shared
 * globals, so tests that loop over cases reset the device count or the group counters themselves.
 * The later tests show the form and judge what is painted: marks, colour picker, tab bars and the
 * place of each control. Those that depend on the program's own style use a second fixture, which
 * applies that style before the program is started.
 */
#include "DeviceFixture.h"

#include "config/EditHelpers.h"
#include "config/Mycomponent.h"
#include "platform/FormControls.h"
#include "config/Options.h"
#include "project/Main.h"
#include "project/MainForms.h"
#include "project/MainStyle.h"
#include "project/Template.h"
#include "record/Groups.h"
#include "views/ComponentPanels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

// Written by an accepted edit; the refusal tests take its absence as proof that nothing was saved.
const QString SavedProject = QStringLiteral("Projects/Nowy projekt/main.proj");

// Field marks are read from the palette's Base role, the background of an entry field. The name
// has the form "#rrggbb", so two colours compare as text and a failed check prints something
// readable.
QString BaseColour(const QWidget *field)
{
    return field->palette().color(QPalette::Base).name();
}

// Gives a stored colour the same text form as BaseColour. The lowest byte is red: the error mark
// 0x667CFD becomes "#fd7c66".
QString Colour(uint32_t bgr)
{
    return BgrColor(bgr).name();
}

// The share of a picture's pixels for which `is` holds.
double Share(const QImage &picture, const std::function<bool(const QColor &)> &is)
{
    // One known pixel format without alpha, so the predicates see plain red, green and blue
    // whatever the grab returned.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int64_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += is(image.pixelColor(x, y)) ? 1 : 0;
    }
    // A null image would divide by zero here; it counts as a share of 0.0 instead.
    return image.isNull() ? 0.0 : double(count) / (double(image.width()) * image.height());
}

// Near black counts too, so smoothed edges of black areas are not lost; each channel must be below
// 8.
bool Black(const QColor &pixel)
{
    return pixel.red() < 8 && pixel.green() < 8 && pixel.blue() < 8;
}

// The error mark (0x667CFD, a salmon red) as the style draws it, plain or in a gradient.
bool Salmon(const QColor &pixel)
{
    // The mark itself, red 253, green 124 and blue 102, passes with differences of 151 and 129.
    // White and grey fail whatever their brightness, because their channels are equal.
    return pixel.red() > 200 && pixel.red() - pixel.blue() > 50 && pixel.red() - pixel.green() > 40;
}

// Pending layout, style and paint events are handled first; otherwise the picture could show the
// widget as it was before the last change.
QImage Painted(QWidget *widget)
{
    QCoreApplication::processEvents();
    return widget->grab().toImage();
}

// The program's own look (style, palette and fonts, as its start sets them) while it lives.
class ProgramLook {
public:
    // The initialisers run before the body, so the members hold the look that was in force before
    // ApplyProgramStyle replaces it.
    ProgramLook()
        : m_style(QApplication::style()->name())
        , m_palette(QApplication::palette())
        , m_font(QApplication::font())
    {
        ApplyProgramStyle(*qApp);
    }
    ~ProgramLook()
    {
        // The style goes back first, since a change of style can bring a palette of its own, which
        // the saved one then overrides. It is kept by name because the application deletes a style
        // object when another replaces it.
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

private:
    QString m_style;
    QPalette m_palette;
    QFont m_font;
};

// Every tab of the pages in its bar without scroll buttons, and every control shown on a page
// within the page, with nothing to scroll.
void ExpectEveryTabAndControlVisible(QTabWidget *pages)
{
    QTabBar *bar = pages->tabBar();
    for (int i = 0; i < pages->count(); ++i) {
        SCOPED_TRACE(pages->tabText(i).toStdString());
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->width();
        // A page has to be the current one, with its events handled, before its layout and
        // visibility can be measured.
        pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget *page = pages->currentWidget();
        if (auto *scroll = qobject_cast<QScrollArea *>(page)) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            // Controls are measured against the scrolled content, not the viewport. With both
            // scroll bars absent, being inside the content also means being on view.
            page = scroll->widget();
        }
        const QRect area = page->rect();
        for (QWidget *control : page->findChildren<QWidget *>()) {
            // Rows past the value count and settings of another slot or protocol are hidden on
            // purpose and have no place to check. Scroll bars inside lists and other inner widgets
            // are skipped as well.
            if (!control->isVisibleTo(page) || control->inherits("QScrollBar") || !control->parentWidget()->isVisibleTo(page))
                continue;
            // Controls may sit inside group boxes, so their position is mapped into the page's
            // coordinates before it is compared with the page's area.
            const QRect placed(control->mapTo(page, QPoint(0, 0)), control->size());
            EXPECT_TRUE(area.contains(placed)) << control->metaObject()->className() << " "
                                               << control->objectName().toStdString() << " at " << placed.x() << ","
                                               << placed.y() << " " << placed.width() << "x" << placed.height()
                                               << " in " << area.width() << "x" << area.height();
        }
    }
    // The first tab is current again before the bar is searched. A tab bar that is too narrow
    // shows its scroll buttons, which are tool buttons among its children.
    pages->setCurrentIndex(0);
    for (QToolButton *scroll : bar->findChildren<QToolButton *>())
        EXPECT_FALSE(scroll->isVisible());
}

// The whole memory is cleared, padding included, because the tests compare records with memcmp and
// stray padding bytes would count as a difference.
ComponentRecord Zeroed()
{
    ComponentRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// A device that uses every field the editor shows, each with a value of its own, in the form the
// editor stores: rows past the count zero, no address or port off the Ethernet slot, bounds of
// an unticked scaling and the coefficient of no correction zero, no hysteresis beside two unset
// thresholds.
ComponentRecord FullDevice(uint32_t type, uint32_t protocol, uint32_t slot, uint32_t count)
{
    // Values are derived from the type and the row so that two fields swapped by the editor would
    // show up in a byte comparison. They must stay inside what the editor accepts unchanged: a
    // clamped or refused value would break the round trip.
    ComponentRecord d = Zeroed();
    d.Count = count;
    d.Size = type % 3;
    d.Group = 3;
    d.SubGroup = type % 2 ? 7 : 0;
    d.Top = 123;
    d.Left = -4;
    for (int s = 0; s < DisplayStateCount; ++s) {
        // The records may carry a high byte beside a colour; it is kept as it is.
        d.Panel[s] = 0x102030u + s + (0x40000000u << s % 2);
        d.Description[s] = 0xA0B0C0u + s;
        d.ValueSmall[s] = 0x0F0E0Du * (s + 1);
        d.ValueBig[s] = 0xFFFFFFu - s;
    }
    CopyStringToWideBuffer(d.Name, QStringLiteral("Kocioł ółźżąę nr 7 z pełną nazwą"));
    CopyStringToWideBuffer(d.Comment, QString(256, QChar(u'ś')));
    d.Protocol = protocol;
    d.Slot = slot;
    d.Address = 17 + type;
    if (slot == EthSlot) {
        CopyStringToWideBuffer(d.IPAddress, QStringLiteral("192.168.100.200"));
        d.Port = 65535 - type;
    }
    // Types 0 to 4 give 10 to 398, within the bounds of 10 and 1000 that the editor enforces, so
    // accepting does not alter the number.
    d.Timeout = 10 + 97 * type;
    d.Repeat = 9 - type;
    d.Byte = type % 2;
    d.Register = (type + 1) % 2;
    d.FontSize = 15 - type;
    d.PanelWidth = 54 - type;
    // Chosen to be hard to carry through text: fractions without an exact binary form, very small
    // and very large magnitudes, and negatives. 1.7e38 stands in row 3, where it is only doubled
    // for the upper limit; 3.4e38 still fits a float, while tripling it would overflow.
    const float numbers[] = {0.1f, 12.34f, -1e-5f, 1.7e38f, 1.0f / 3.0f, -273.15f, 65535.5f, 1e-30f, 7.0f};
    for (uint32_t v = 0; v < count; ++v) {
        const float x = numbers[v];
        CopyStringToWideBuffer(d.ValueName[v], QStringLiteral("Wartość %1 ółł").arg(v));
        CopyStringToWideBuffer(d.Unit[v], QStringLiteral("°C/m³").left(10));
        d.Dot[v] = v % 6;
        // The shift binds tighter than the bitwise or, so the row number lands in the high byte
        // above the colour: row 2 gives 0x02030609.
        d.ChartColor[v] = 0x010203u * (v + 1) | v << 24;
        d.ChartSize[v] = v % 9;
        d.ChartType[v] = v % 4;
        d.ModbusType[v] = type;
        d.ModbusFunction[v] = v % 2;
        d.ModbusRegister[v] = 9999 - v;
        // Each row keeps at least one first-level threshold: rows 0, 3 and 6 lack the low one,
        // rows 1, 4 and 7 the high one. The hysteresis beside them is therefore a value that has
        // to survive.
        d.Alarm1LO[v] = v % 3 == 0 ? NoValue : x;
        d.Alarm1HI[v] = v % 3 == 1 ? NoValue : -x;
        d.Alarm1Hysteresis[v] = x / 7;
        d.Alarm2LO[v] = v % 2 ? NoValue : x * 3;
        d.Alarm2HI[v] = NoValue;
        // The second level has no high threshold at all, and odd rows lack the low one too, so
        // their hysteresis must be unset as well.
        d.Alarm2Hysteresis[v] = v % 2 ? NoValue : 0.5f;
        d.LimitEn[v] = v % 2;
        d.LimitLoValue[v] = -x;
        d.LimitHiValue[v] = x * 2;
        d.Scale[v] = (v + 1) % 2;
        // Even rows are scaled. The input range stays non-empty because adding 1000 changes each
        // of their values; it would not change the 1.7e38 of row 3, which is left unscaled.
        if (d.Scale[v]) {
            d.InMin[v] = x;
            d.InMax[v] = x + 1000.0f;
            d.OutMin[v] = -x;
            d.OutMax[v] = 4.0f;
        }
        d.CorectType[v] = v % 5;
        // Rows 0 and 5 have no correction and so a zero coefficient. Row 4 has type 4, the
        // division, with a coefficient of about 1.33, since zero would be refused there.
        d.CorectCoeff[v] = d.CorectType[v] ? x + 1.0f : 0.0f;
        d.Show[v].ShowC = v * 11;
        d.Show[v].ShowR = 100 - v;
        d.ShowEnable[v] = v % 2;
    }
    return d;
}

class DeviceEditor : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Taken after the base set-up, so that the pointer belongs to the program started for this
        // test.
        editor = FComponent;
    }

    // The device as the only one of the project, counted in its group.
    void PutDevice(const ComponentRecord &device)
    {
        // The group counters are added to, not rebuilt, so a test that calls this repeatedly has
        // to clear Project.Groups first or the earlier devices stay counted.
        Project.Components[0] = device;
        Project.DeviceCount = 1;
        AddDeviceToGroupCounters(Project, device);
        CreateAllComponentPanels();
    }

    // The edit command's preparation of the editor.
    void OpenForEdit(uint32_t device)
    {
        // OkButtonClick uses these two fields to decide which record it writes and whether it
        // appends. The reset comes after the load, so the form starts without marks or an error
        // text left by an earlier accept.
        editor->EditedComponent = device;
        editor->NewComponent = 0;
        LoadComponentToForm(*editor, device);
        ResetEditorState(*editor);
    }

    // The add dialog's "Inne" preparation, with an address chosen.
    void OpenNew()
    {
        editor->NewComponent = 1;
        SetNewComponentDefaults(*editor);
        ResetEditorState(*editor);
        // Index 0 means that no address is chosen and would be refused; index 5 is stored as
        // address 5.
        editor->ComponentAddress->setCurrentIndex(5);
    }

    // A byte copy, padding included, so that Same can compare it with memcmp. It lives on the heap
    // because the record holds every device slot of a project.
    std::unique_ptr<ProjectRecord> Copy() const
    {
        auto copy = std::make_unique<ProjectRecord>();
        std::memcpy(copy.get(), &Project, sizeof Project);
        return copy;
    }

    // Stricter than comparing fields: it also catches a change in an unused device slot, or a zero
    // that changed its sign.
    static bool Same(const ProjectRecord &a, const ProjectRecord &b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    TFComponent *editor = nullptr;
};

// The editor of a program started in its own look, as its start sets it before the forms exist.
class DeviceEditorInProgramLook : public DeviceEditor {
protected:
    void SetUp() override
    {
        // The order matters: the forms have to be created under this look, or their sizes and
        // fonts would be those of the test's default style.
        m_look = std::make_unique<ProgramLook>();
        DeviceEditor::SetUp();
    }
    void TearDown() override
    {
        DeviceEditor::TearDown();
        // The program is stopped before the old look returns, the reverse of the set-up, so its
        // forms do not go through another change of style.
        StopProgram();
        m_look.reset();
    }

    std::unique_ptr<ProgramLook> m_look;
};

} // namespace

TEST_F(DeviceEditor, LoadingAndAcceptingADeviceOfEveryKindStoresTheSameBytes)
{
    struct Case {
        uint32_t type, protocol, slot, count;
    };
    // Together the cases cover each type from 0 to 4, each protocol from 0 to 2, slots on and off
    // Ethernet, and counts from a single row to all nine.
    const Case cases[] = {
        {0, 0, 0, 9}, {1, 1, 4, 3}, {2, 2, EthSlot, 9}, {3, 0, EthSlot, 1}, {4, 2, 2, 5}, {4, 1, EthSlot, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " slot " << c.slot << " count " << c.count);
        std::memset(Project.Groups, 0, sizeof Project.Groups);
        const ComponentRecord device = FullDevice(c.type, c.protocol, c.slot, c.count);
        PutDevice(device);
        // Taken once the device is counted. An edit that leaves the group alone must end with the
        // same counters, neither counting the device twice nor dropping it.
        const auto groups = Copy();
        OpenForEdit(0);
        editor->OkButtonClick();
        EXPECT_FALSE(editor->ErrorLabel->isVisibleTo(editor)) << editor->ErrorLabel->text().toStdString();
        EXPECT_EQ(Project.DeviceCount, 1u);
        EXPECT_EQ(std::memcmp(&Project.Components[0], &device, sizeof device), 0);
        EXPECT_EQ(std::memcmp(Project.Groups, groups->Groups, sizeof Project.Groups), 0);
        // A second round trip through the texts the first one left changes nothing either.
        OpenForEdit(0);
        editor->OkButtonClick();
        EXPECT_EQ(std::memcmp(&Project.Components[0], &device, sizeof device), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(SavedProject));
}

TEST_F(DeviceEditor, TheLoadShowsEachFieldInItsControl)
{
    PutDevice(FullDevice(4, 2, EthSlot, 3));
    // Row 1 normally has a low threshold of 12.34; 12.5 is set to show the padding to three
    // decimals, "12,500", with a decimal comma.
    Project.Components[0].Alarm1LO[1] = 12.5f;
    Project.Components[0].LimitLoValue[1] = 12.34f;
    Project.Components[0].Group = 2;
    Project.Components[0].SubGroup = 3;
    OpenForEdit(0);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edytuj urządzenie..."));
    EXPECT_EQ(editor->ComponentGroupSubGroup->currentIndex(), 25);
    EXPECT_EQ(editor->ComponentAddress->currentText(), QStringLiteral("21"));
    EXPECT_EQ(editor->ComponentIP->text(), QStringLiteral("192.168.100.200"));
    EXPECT_EQ(editor->ComponentPort->text(), QStringLiteral("65531"));
    // An unset threshold is shown as a dash, and row 0 has no low one.
    EXPECT_EQ(editor->Rows[0].Al1Lo->text(), QStringLiteral("-"));
    EXPECT_EQ(editor->Rows[1].Al1Lo->text(), QStringLiteral("12,500"));
    // One decimal would read back as 12.3: the digits that give the same float back are shown.
    EXPECT_EQ(editor->Rows[1].LimitLo->text(), QStringLiteral("12,34"));
    EXPECT_EQ(editor->Rows[0].CorectType->currentIndex(), 0);
    // Row 1 has correction type 1 and the coefficient 12.34 + 1, shown with four decimals. Row 0
    // has type 0, so its coefficient field is disabled.
    EXPECT_EQ(editor->Rows[1].CorectCoeff->text(), QStringLiteral("13,3400"));
    EXPECT_FALSE(editor->Rows[0].CorectCoeff->isEnabled());
    EXPECT_TRUE(editor->Rows[1].CorectCoeff->isEnabled());
    EXPECT_TRUE(editor->Rows[0].InMin->isEnabled());
    EXPECT_FALSE(editor->Rows[1].InMin->isEnabled());
    EXPECT_FALSE(editor->Rows[2].Name->isHidden());
    EXPECT_TRUE(editor->Rows[3].Name->isHidden());
    EXPECT_EQ(editor->Rows[3].ModbusRegister->text(), QStringLiteral("0")); // rows past the count are filled too
    EXPECT_FALSE(editor->ComponentIP->isHidden());
}

TEST_F(DeviceEditor, FloatTextsReadBackAsTheSameFloat)
{
    struct Case {
        float value;
        int decimals;
        const char *text;
    };
    const Case cases[] = {
        {12.5f, 3, "12,500"}, {0.0f, 3, "0,000"}, {-12.5f, 3, "-12,500"}, {1.5f, 4, "1,5000"},
        {12.34f, 1, "12,34"}, {0.1f, 3, "0,100"}, {1e-5f, 3, "1e-05"},   {1.0f / 3.0f, 4, "0,33333334"},
    };
    // The asked number of decimals is used when the text reads back as the same float. Otherwise
    // more digits are given: 1e-5 with three decimals would read "0,000" and lose the value, so it
    // becomes "1e-05".
    for (const Case &c : cases)
        EXPECT_EQ(FloatFieldText(c.value, c.decimals), QString::fromUtf8(c.text)) << c.value;
    QLineEdit edit;
    // 16777217 is one above 2 to the 24th power, which a float cannot hold, so the value tested is
    // really 16777216.
    for (float value : {3.4e38f, -1e-30f, 65535.5f, 16777217.0f, -0.0f, 1e20f}) {
        edit.setText(FloatFieldText(value, 1));
        int32_t errors = 0;
        // Bits are compared because -0.0 equals 0.0 as a number, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<uint32_t>(GetEditFloat(&edit, &errors)), std::bit_cast<uint32_t>(value))
            << edit.text().toStdString();
        EXPECT_EQ(errors, 0);
    }
}

TEST_F(DeviceEditor, ARefusedAcceptMarksItsFieldsAndLeavesTheProjectUnchanged)
{
    struct Case {
        const char *what;
        std::function<void(TFComponent &)> change;
        const char *count;
        std::function<QWidget *(TFComponent &)> marked; // null: Label9
    };
    const Case cases[] = {
        {"empty name and no address",
         [](TFComponent &e) {
             // Both mistakes belong to the same pass, hence two errors. The address shows its mark
             // on a label, which has a test of its own, so only the name is looked at here.
             e.ComponentName->clear();
             e.ComponentAddress->setCurrentIndex(0);
         },
         "Błędy: 2", [](TFComponent &e) { return e.ComponentName; }},
        {"register not a number", [](TFComponent &e) { e.Rows[0].ModbusRegister->setText("abc"); }, "Błędy: 1",
         [](TFComponent &e) { return e.Rows[0].ModbusRegister; }},
        {"no protocol chosen", [](TFComponent &e) { e.ComponentProtocol->setCurrentIndex(-1); }, "Błędy: 1",
         [](TFComponent &e) { return e.ComponentProtocol; }},
        {"no type chosen", [](TFComponent &e) { e.Rows[1].ModbusType->setCurrentIndex(-1); }, "Błędy: 1",
         [](TFComponent &e) { return e.Rows[1].ModbusType; }},
        {"no count chosen", [](TFComponent &e) { e.ComponentValueCount->setCurrentIndex(-1); }, "Błędy: 1",
         [](TFComponent &e) { return e.ComponentValueCount; }},
        {"empty unit", [](TFComponent &e) { e.Rows[1].Unit->setEditText(QString()); }, "Błędy: 1",
         [](TFComponent &e) { return e.Rows[1].Unit; }},
        {"hysteresis beside a threshold not a number",
         [](TFComponent &e) {
             // A dash with spaces around it still means unset. The high threshold of 80 is set,
             // though, so the hysteresis is needed and its text must be a number.
             e.Rows[0].Al1Lo->setText(" - ");
             e.Rows[0].Al1Hi->setText("80");
             e.Rows[0].Al1Hist->setText("abc");
         },
         "Błędy: 1", [](TFComponent &e) { return e.Rows[0].Al1Hist; }},
        {"a float beyond the float range", [](TFComponent &e) { e.Rows[0].LimitHi->setText("1e39"); }, "Błędy: 1",
         [](TFComponent &e) { return e.Rows[0].LimitHi; }},
        {"scaling over an empty input range",
         [](TFComponent &e) {
             // The two texts differ but are the same number, so the check has to compare values.
             // An input range of no width cannot be scaled, and the upper bound gets the mark.
             e.Rows[0].ScaleEn->setChecked(true);
             e.Rows[0].InMin->setText("4");
             e.Rows[0].InMax->setText("4,0");
         },
         "Błędy: 1", [](TFComponent &e) { return e.Rows[0].InMax; }},
        {"division by a zero coefficient",
         [](TFComponent &e) {
             // Index 4 is the correction that divides by the coefficient, where zero has no
             // result.
             e.Rows[1].CorectType->setCurrentIndex(4);
             e.Rows[1].CorectCoeff->setText("0,0");
         },
         "Błędy: 1", [](TFComponent &e) { return e.Rows[1].CorectCoeff; }},
        {"an unreadable limit of an unticked range",
         [](TFComponent &e) {
             // Limits are stored even while the range is unticked, so an unreadable text is
             // refused there too.
             e.Rows[1].LimitEn->setChecked(false);
             e.Rows[1].LimitLo->setText("x");
         },
         "Błędy: 1", [](TFComponent &e) { return e.Rows[1].LimitLo; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(Project.Groups, 0, sizeof Project.Groups);
        PutDevice(FullDevice(1, 0, 1, 2));
        OpenForEdit(0);
        // Taken after opening and before the change, so any difference comes from the refused
        // accept.
        const auto before = Copy();
        c.change(*editor);
        editor->OkButtonClick();
        EXPECT_TRUE(Same(*before, Project));
        EXPECT_TRUE(editor->ErrorLabel->isVisibleTo(editor));
        EXPECT_EQ(editor->ErrorLabel->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(BaseColour(c.marked(*editor)), Colour(ErrorMarkColor));
        EXPECT_FALSE(QFileInfo::exists(SavedProject));
        // A reset has to remove the mark as well; the form is reused by the next case, where an
        // old mark would pass for a new one.
        ResetEditorState(*editor);
        EXPECT_NE(BaseColour(c.marked(*editor)), Colour(ErrorMarkColor));
    }
    // The phase-B fields are not read while phase A has an error.
    OpenForEdit(0);
    editor->ComponentName->clear();
    editor->Rows[0].ModbusRegister->setText("abc");
    editor->OkButtonClick();
    // Two fields are wrong but one error is reported: the name stops the accept before the
    // register is read, so the register stays unmarked.
    EXPECT_EQ(editor->ErrorLabel->text(), QStringLiteral("Błędy: 1"));
    EXPECT_NE(BaseColour(editor->Rows[0].ModbusRegister), Colour(ErrorMarkColor));
}

TEST_F(DeviceEditor, TheAddressLabelTurnsDarkRedUntilTheAddressIsTouched)
{
    OpenNew();
    editor->ComponentAddress->setCurrentIndex(0);
    editor->OkButtonClick();
    // A missing address is marked by the colour of its label's text, not by a field background, so
    // the WindowText role is read.
    EXPECT_EQ(editor->Label9->palette().color(QPalette::WindowText), BgrColor(0x00009D));
    EXPECT_EQ(Project.DeviceCount, 0u);
    editor->ComponentAddressChange();
    EXPECT_NE(editor->Label9->palette().color(QPalette::WindowText), BgrColor(0x00009D));
}

TEST_F(DeviceEditor, NumbersOutsideTheirRangeAreBroughtToTheNearerBound)
{
    struct Case {
        const char *timeout;
        const char *port;
        uint32_t storedTimeout;
        uint32_t storedPort;
    };
    const Case cases[] = {{"5", "0", 10, 1}, {"2000", "70000", 1000, 65535}, {"-5", "-1", 10, 1}, {"100", "502", 100, 502}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout);
        // Each accept appends, so the count goes back to zero and the stored device is again the
        // first one.
        Project.DeviceCount = 0;
        OpenNew();
        editor->ComponentSlot->setCurrentIndex(EthSlot);
        editor->ComponentTimeout->setText(c.timeout);
        editor->ComponentPort->setText(c.port);
        editor->OkButtonClick();
        ASSERT_EQ(Project.DeviceCount, 1u);
        EXPECT_EQ(Project.Components[0].Timeout, c.storedTimeout);
        EXPECT_EQ(Project.Components[0].Port, c.storedPort);
        EXPECT_EQ(editor->ComponentTimeout->text(), QString::number(c.storedTimeout));
        // The clamp mark is expected exactly when the stored number differs from the typed text:
        // "5" becomes 10 and is marked, "100" stays and is not.
        const bool corrected = QString::number(c.storedTimeout) != QLatin1String(c.timeout);
        EXPECT_EQ(BaseColour(editor->ComponentTimeout) == Colour(ClampMarkColor), corrected);
    }
    // Off the Ethernet slot the port is not read and the address is empty.
    Project.DeviceCount = 0;
    OpenNew();
    // This text would be an error if the port were read; the accept succeeds with a port of 0.
    editor->ComponentPort->setText("abc");
    editor->OkButtonClick();
    ASSERT_EQ(Project.DeviceCount, 1u);
    EXPECT_EQ(Project.Components[0].Port, 0u);
    EXPECT_EQ(Project.Components[0].IPAddress[0], u'\0');
}

TEST_F(DeviceEditor, ANewDeviceIsAppendedAtTheLastClickAndCountedInItsGroup)
{
    PutDevice(FullDevice(0, 0, 0, 2));
    FMain->MapClickX = 311;
    FMain->MapClickY = 47;
    OpenNew();
    EXPECT_EQ(editor->ComponentName->text(), QStringLiteral("Nowe urządzenie 2"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Dodaj nowe, niezdefiniowane urządzenie"));
    // Groups and subgroups count from 1 and their counters from 0, so group 2 with subgroup 4 is
    // counted in Groups[1] and its entry 3.
    editor->ComponentGroupSubGroup->setCurrentIndex(PairToGroupIndex(2, 4));
    // Only the low threshold and its hysteresis are given. The high one must stay unset, and so
    // must the hysteresis of the second level, which has no threshold.
    editor->Rows[0].Al1Lo->setText("10");
    editor->Rows[0].Al1Hist->setText("1,5");
    editor->OkButtonClick();
    ASSERT_EQ(Project.DeviceCount, 2u);
    const ComponentRecord &added = Project.Components[1];
    EXPECT_EQ(WideBufferToString(added.Name), QStringLiteral("Nowe urządzenie 2"));
    EXPECT_EQ(added.Left, 311);
    EXPECT_EQ(added.Top, 47);
    EXPECT_EQ(added.Group, 2u);
    EXPECT_EQ(added.SubGroup, 4u);
    EXPECT_EQ(added.Address, 5u);
    EXPECT_EQ(added.Alarm1LO[0], 10.0f);
    EXPECT_EQ(added.Alarm1Hysteresis[0], 1.5f);
    EXPECT_EQ(added.Alarm1HI[0], NoValue);
    EXPECT_EQ(added.Alarm2Hysteresis[0], NoValue);
    EXPECT_EQ(added.ShowEnable[0], 1u);
    EXPECT_EQ(added.ValueName[1][0], u'\0'); // one value: row 2 stays zero
    EXPECT_EQ(Project.Groups[1].DeviceCount, 1u);
    EXPECT_EQ(Project.Groups[1].SubGroupDeviceCount[3], 1u);
    EXPECT_TRUE(ControlsOf(1).Panel);
    EXPECT_TRUE(QFileInfo::exists(SavedProject));

    // Moving it to group 3 without a subgroup moves its counts.
    OpenForEdit(1);
    editor->ComponentGroupSubGroup->setCurrentIndex(PairToGroupIndex(3, 0));
    editor->OkButtonClick();
    EXPECT_EQ(Project.Groups[1].DeviceCount, 0u);
    EXPECT_EQ(Project.Groups[1].SubGroupDeviceCount[3], 0u);
    // The first device was already in group 3, so the moved one makes two.
    EXPECT_EQ(Project.Groups[2].DeviceCount, 2u);
    EXPECT_EQ(Project.Components[1].Left, 311); // the edited device keeps its place
}

TEST_F(DeviceEditor, ANewDeviceIsRefusedWhenTheProjectIsFull)
{
    OpenNew(); // opened while there was room
    // Filled up only after the editor was opened, so the refusal has to come from the accept
    // itself.
    Project.DeviceCount = MaxDevices;
    const auto before = Copy();
    editor->OkButtonClick();
    EXPECT_TRUE(Same(*before, Project));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Projekt zawiera już 200 urządzeń. Nie można dodać "
                                                        "kolejnego urządzenia."));
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Warning);
    EXPECT_FALSE(QFileInfo::exists(SavedProject));

    // An edit may not write past the devices of the project either.
    m_dialogs.Clear();
    Project.DeviceCount = 1;
    editor->NewComponent = 0;
    // Device numbers start at 0, so MaxDevices is one past the last slot, and a write there would
    // land outside the device array.
    editor->EditedComponent = MaxDevices;
    const auto edited = Copy();
    editor->OkButtonClick();
    EXPECT_TRUE(Same(*edited, Project));
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
}

TEST_F(DeviceEditor, RowsFollowTheValueCountAndTheModbusSettingsTheProtocol)
{
    OpenNew();
    struct Case {
        int index;
        int captionTop;
    };
    // A list index is one less than the count it stands for, so rows above the index are hidden.
    // The captions stand 27 pixels lower for each further row: 54 + 27 * 8 = 270 and 54 + 27 * 2 =
    // 108.
    for (const Case c : {Case{0, 54}, Case{8, 270}, Case{2, 108}}) {
        editor->ComponentValueCount->setCurrentIndex(c.index);
        editor->ComponentValueCountChange();
        for (int r = 0; r < EditorRows; ++r) {
            for (QWidget *control : editor->Rows[r].all)
                EXPECT_EQ(control->isHidden(), r > c.index) << control->objectName().toStdString();
        }
        EXPECT_EQ(editor->Rows[0].all.size(), 35);
        EXPECT_EQ(editor->a1->y(), c.captionTop);
        EXPECT_EQ(editor->a2->y(), c.captionTop);
    }
    // Raised again, a row shows what it held.
    EXPECT_EQ(editor->Rows[8].Name->currentText(), QStringLiteral("Nazwa 9"));

    const QList<QWidget *> modbus = {editor->ModbusGroup, editor->label_tb, editor->label_tr, editor->ByteOrder,
                                     editor->RegisterOrder};
    for (int protocol : {-1, 0, 1, 2}) {
        editor->ComponentProtocol->setCurrentIndex(protocol);
        editor->ComponentProtocolChange();
        for (QWidget *control : modbus)
            EXPECT_EQ(control->isHidden(), protocol < 0) << protocol;
    }
    const QList<QWidget *> ethernet = {editor->ComponentIP, editor->ComponentIPLabel, editor->ComponentPort,
                                       editor->ComponentPortLabel};
    for (int slot : {0, 4, 5, -1}) {
        editor->ComponentSlot->setCurrentIndex(slot);
        editor->ComponentSlotChange();
        for (QWidget *control : ethernet)
            EXPECT_EQ(control->isHidden(), slot != EthSlot) << slot;
    }
    EXPECT_EQ(editor->ComponentIP->text(), QStringLiteral("192.168.1.100"));

    // A stored protocol outside the list leaves the list empty and the Modbus settings hidden.
    PutDevice(FullDevice(0, 0, 0, 1));
    Project.Components[0].Protocol = 3;
    OpenForEdit(0);
    EXPECT_EQ(editor->ComponentProtocol->currentIndex(), -1);
    EXPECT_TRUE(editor->ModbusGroup->isHidden());
}

TEST_F(DeviceEditor, TheHandlersKeepTheFormConsistent)
{
    EXPECT_EQ(editor->Rows[4].Name->count(), 17);
    EXPECT_EQ(editor->Rows[4].Unit->count(), 13);
    EXPECT_EQ(editor->Rows[4].Unit->itemText(0), QStringLiteral("°C"));

    OpenNew();
    editor->Rows[2].ChartColor->SetColor(0x00FF80);
    // The request tells the menu which row's colour to hand on. It returns with the menu still
    // open, so the menu is hidden and its action triggered directly. Row 2 alone was given this
    // colour, so finding it in the other rows shows the copy.
    editor->Rows[2].ChartColor->customContextMenuRequested(QPoint(1, 1));
    editor->PopupMenu->hide();
    editor->Zastosujdowsztstkich1->trigger();
    for (const TFComponent::ValueRow &row : editor->Rows)
        EXPECT_EQ(row.ChartColor->Color(), 0x00FF80u);

    editor->StateColors[2][0]->SetColor(0x0000FF);
    editor->StateColors[2][1]->SetColor(0x00FF00);
    UpdateColorPreview(*editor);
    EXPECT_EQ(editor->Preview[2].Panel->palette().color(QPalette::Window), BgrColor(0x0000FF));
    EXPECT_EQ(editor->Preview[2].Opis->palette().color(QPalette::WindowText), BgrColor(0x00FF00));

    editor->Rows[0].ScaleEn->setChecked(true);
    editor->ScaleEnClick(0);
    EXPECT_TRUE(editor->Rows[0].OutMax->isEnabled());
    // Marked by hand, because unticking the scaling must also clear an error left in a field that
    // can no longer be edited.
    MarkField(editor->Rows[0].OutMax, ErrorMarkColor);
    editor->Rows[0].ScaleEn->setChecked(false);
    editor->ScaleEnClick(0);
    EXPECT_FALSE(editor->Rows[0].OutMax->isEnabled());
    EXPECT_NE(BaseColour(editor->Rows[0].OutMax), Colour(ErrorMarkColor));

    editor->ComponentName->setText(QStringLiteral("Pompa wody 1"));
    editor->BitBtn1Click();
    EXPECT_EQ(FTemplate->namef->text(), QStringLiteral("Pompawody1"));
    FTemplate->close();
}

TEST_F(DeviceEditor, TheEditorOpensOnTheMainWindowInsideTheScreen)
{
    const QRect screen = FMain->screen()->availableGeometry();
    // The main window is put in the top left corner, near the bottom right one, where an editor
    // placed on it would run off the screen, and a little inside.
    for (const QPoint at : {QPoint(screen.left(), screen.top()), QPoint(screen.right() - 300, screen.bottom() - 200),
                            QPoint(screen.left() + 100, screen.top() + 50)}) {
        FMain->resize(400, 300);
        FMain->move(at);
        QCoreApplication::processEvents();
        OpenNew();
        editor->show();
        QCoreApplication::processEvents();
        // The frame counts as well, since a title bar above the screen could not be grasped. The
        // right and bottom edges are checked only when the editor fits; otherwise the top left
        // corner has priority.
        const QRect placed = editor->frameGeometry();
        EXPECT_GE(placed.top(), screen.top()) << at.x() << "," << at.y();
        EXPECT_GE(placed.left(), screen.left());
        if (placed.width() <= screen.width()) {
            EXPECT_LE(placed.right(), screen.right());
        }
        if (placed.height() <= screen.height()) {
            EXPECT_LE(placed.bottom(), screen.bottom());
        }
        editor->hide();
    }
}

TEST_F(DeviceEditor, ReturnInAnyFieldOpensNoColourPicker)
{
    OpenNew();
    editor->show();
    QCoreApplication::processEvents();
    for (QPushButton *button : editor->findChildren<QPushButton *>()) {
        // In a dialog, Return in a line edit clicks the default button, and push buttons there are
        // autoDefault unless told otherwise, so each one has to have both switched off.
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    const struct {
        int tab;
        QWidget *field;
    } fields[] = {
        {0, editor->ComponentTimeout}, {0, editor->ComponentName},           {0, editor->Rows[0].Name->lineEdit()},
        {2, editor->Rows[0].Al1Lo},    {1, editor->Rows[0].ModbusRegister},  {7, editor->Rows[0].LimitHi},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field->objectName().toStdString());
        // A field on a hidden tab cannot take the focus, so its tab is brought to the front first.
        editor->PageControl1->setCurrentIndex(f.tab);
        f.field->setFocus();
        QCoreApplication::processEvents();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // A new watcher for each key, so that a dialog seen after one key is not blamed on the
            // other.
            const ModalDialogWatcher watcher;
            QTest::keyClick(f.field, key);
            QCoreApplication::processEvents();
            EXPECT_FALSE(watcher.Seen());
            EXPECT_TRUE(editor->isVisible());
        }
    }
    editor->hide();
}

TEST_F(DeviceEditor, TheColourPickerLooksAsThePlatformsOwn)
{
    OpenNew();
    editor->show();
    QCoreApplication::processEvents();
    // The default chart colour is black: a picker painted with its button's style sheet is black.
    QColorDialog own(BgrColor(0x000000));
    // Qt has to draw the reference dialog itself, or it could not be grabbed into a picture for
    // the comparison.
    own.setOption(QColorDialog::DontUseNativeDialog);
    own.show();
    const double ownBlack = Share(Painted(&own), Black);
    own.hide();
    // Both start at the failing value, so the test cannot pass if the watcher's callback does not
    // measure anything.
    double pickerBlack = 1.0;
    bool stylesheet = true;
    const ModalDialogWatcher watcher([&](QDialog &picker) {
        // The same size as the reference, since the black share depends on how much plain
        // background surrounds the colour fields.
        picker.resize(own.size());
        pickerBlack = Share(Painted(&picker), Black);
        stylesheet = false;
        // A style sheet also applies to the children of the widget it is set on, so the parents
        // are searched too.
        for (const QWidget *w = &picker; w; w = w->parentWidget())
            stylesheet = stylesheet || !w->styleSheet().isEmpty();
    });
    // The picker is modal, so this click does not return until it is closed; the measuring happens
    // in the watcher meanwhile.
    editor->Rows[0].ChartColor->click();
    ASSERT_TRUE(watcher.Seen());
    EXPECT_FALSE(stylesheet);
    EXPECT_LE(pickerBlack, ownBlack + 0.02);
    editor->hide();
}

TEST_F(DeviceEditor, EveryKindOfMarkedFieldShowsItsMark)
{
    PutDevice(FullDevice(1, 3, 1, 2)); // a stored protocol no list item stands for
    OpenForEdit(0);
    editor->ComponentName->clear();
    editor->Rows[1].Unit->setEditText(QString());
    editor->show();
    editor->OkButtonClick();
    EXPECT_EQ(editor->ErrorLabel->text(), QStringLiteral("Błędy: 3"));
    for (QWidget *field : std::initializer_list<QWidget *>{editor->ComponentProtocol, editor->ComponentName,
                                                           editor->Rows[1].Unit}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The palette alone would not prove that the style paints the mark, so the pixels are
        // counted: at least 30 percent have to be salmon, leaving room for text, frame and arrow.
        EXPECT_GT(Share(Painted(field), Salmon), 0.3);
    }
    ResetEditorState(*editor);
    EXPECT_LT(Share(Painted(editor->ComponentProtocol), Salmon), 0.01);
    editor->hide();
}

TEST_F(DeviceEditorInProgramLook, TheChartHeadingStandsOverTheColourButtons)
{
    const QLabel *heading = nullptr;
    const QLabel *before = nullptr;
    for (const QLabel *label : editor->TabSheet1->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Wykres"))
            heading = label;
        if (label->text() == QStringLiteral("Kropka dziesiętna"))
            before = label;
    }
    ASSERT_TRUE(heading && before);
    EXPECT_EQ(heading->x(), editor->Rows[0].ChartColor->x());
    // The heading before it ends in time.
    EXPECT_LT(before->x() + before->fontMetrics().horizontalAdvance(before->text()), heading->x());
}

TEST_F(DeviceEditorInProgramLook, TheEditorAndTheOptionsShowEveryTabAndControlAtTheirSizes)
{
    OpenNew();
    // Nine rows and the Ethernet slot bring out the rows and address fields that are otherwise
    // hidden, the fullest state the pages have to hold.
    editor->ComponentValueCount->setCurrentIndex(8);
    editor->ComponentValueCountChange();
    editor->ComponentSlot->setCurrentIndex(EthSlot);
    editor->ComponentSlotChange();
    editor->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->size(), QSize(540, 679));
    ExpectEveryTabAndControlVisible(editor->PageControl1);
    editor->hide();

    LoadOptionsForm(*FOptions, Project);
    FOptions->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FOptions->size(), QSize(760, 640));
    ExpectEveryTabAndControlVisible(FOptions->PageControl2);
    FOptions->hide();
}

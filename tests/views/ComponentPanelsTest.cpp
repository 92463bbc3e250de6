/*
 * Checks how a device record becomes a panel of captions and value labels: geometry, names,
 * parents, texts, colours, restyling in place and reading positions back. The tests hand records
 * to UseDevices or call CreateComponentPanel directly, then find the widgets by object name, which
 * joins a prefix, a value digit where there is one, and the three-digit device index. The geometry
 * test runs over a table of shapes and works out pixel positions from the measured height of a
 * label.
 */
#include "ViewsFixture.h"

#include "views/ComponentPanels.h"

#include <gtest/gtest.h>

#include <QScrollArea>

#include <cmath>
#include <ostream>

namespace zorva::test {
namespace {

// The shape is the input; points and width are the font size and panel width expected from it.
struct PanelCase {
    DeviceShape shape;
    int points;
    int width;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PanelCase. Without it a failing case would be reported as raw bytes.
void PrintTo(const PanelCase &c, std::ostream *os)
{
    *os << c.shape.count << " values, size " << c.shape.size << ", font " << c.shape.fontSize << ", width "
        << c.shape.panelWidth;
}

class PanelGeometryTest : public ViewsTest, public ::testing::WithParamInterface<PanelCase> {};

// Rows every H + 2 pixels from 12 below the panel's top, H being one line of the chosen font.
TEST_P(PanelGeometryTest, ControlsLieWhereTheSizeOfThePanelPutsThem)
{
    const PanelCase c = GetParam();
    UseDevices({MakeDevice(c.shape)});
    auto *panel = Control(QStringLiteral("ComponentPanel000"));
    QLabel *caption = Label(QStringLiteral("ComponentLabel000"));
    ASSERT_TRUE(panel && caption);
    // The line height depends on the installed font, so it is measured and not written down. Value
    // 1 serves for this because each shape in the table has at least one value.
    const int h = Label(QStringLiteral("ValValue1000"))->height();
    ASSERT_GT(h, c.points); // a line is taller than its points at 96 dpi
    const int count = static_cast<int>(c.shape.count);
    const int w = c.width;
    // Positions are fractions of the width cut down to whole pixels, not rounded: at width 130,
    // 0.16 gives 20.8 and the label is expected at 20.
    auto part = [w](double factor) { return static_cast<int>(std::trunc(w * factor)); };

    // Size 0 has one row per value and no caption, size 1 adds a caption row, and size 2 gives
    // name and value a row each. Three values thus take 3, 4 or 7 rows.
    const int rows = c.shape.size == 0 ? count : c.shape.size == 1 ? count + 1 : 2 * count + 1;
    EXPECT_EQ(panel->size(), QSize(w, (h + 2) * rows + 16));
    EXPECT_EQ(caption->isHidden(), c.shape.size == 0);
    if (c.shape.size != 0) {
        EXPECT_EQ(caption->pos(), QPoint(part(0.05), 12));
    }
    EXPECT_EQ(caption->font().pointSize(), c.points);
    EXPECT_TRUE(caption->font().bold());

    // Runs past the device's count on purpose: labels of unused values must exist too, hidden but
    // with the same font and height.
    for (int v = 1; v <= MaxValues; ++v) {
        SCOPED_TRACE(v);
        QLabel *name = Label(ValueName("ValName", v, 0));
        QLabel *value = Label(ValueName("ValValue", v, 0));
        ASSERT_TRUE(name && value);
        EXPECT_EQ(name->parentWidget(), panel);
        EXPECT_EQ(value->isHidden(), v > count);
        EXPECT_EQ(name->isHidden(), v > count || c.shape.size == 0);
        EXPECT_EQ(value->height(), h);
        EXPECT_EQ(value->font().pointSize(), c.points);
        EXPECT_EQ(name->font().pointSize(), c.points);
        switch (c.shape.size) {
        case 0:
            EXPECT_EQ(value->pos(), QPoint(part(0.05), 12 + (v - 1) * (h + 2)));
            break;
        case 1:
            EXPECT_EQ(name->pos(), QPoint(part(0.08), 12 + v * (h + 2)));
            EXPECT_EQ(value->pos(), QPoint(part(0.45), 12 + v * (h + 2)));
            break;
        default:
            // Row 0 is the caption, so value v has its name on row 2v - 1 and its reading on row
            // 2v. Value 2 is therefore on rows 3 and 4.
            EXPECT_EQ(name->pos(), QPoint(part(0.08), 12 + (2 * v - 1) * (h + 2)));
            EXPECT_EQ(value->pos(), QPoint(part(0.16), 12 + 2 * v * (h + 2)));
            break;
        }
    }
}

// The expected numbers follow 8 + 2 * fontSize and 60 + 10 * panelWidth: font 15 and width 54 give
// 38 and 600. Font index 16 is the exception, where 8 points are expected again.
INSTANTIATE_TEST_SUITE_P(Shapes, PanelGeometryTest,
                         ::testing::Values(PanelCase{{1, 0, 0, 0}, 8, 60}, PanelCase{{1, 1, 0, 0}, 8, 60},
                                           PanelCase{{9, 2, 15, 54}, 38, 600}, PanelCase{{5, 1, 16, 10}, 8, 160},
                                           PanelCase{{3, 2, 3, 7}, 14, 130}, PanelCase{{9, 0, 1, 25}, 10, 310}));

TEST_F(ViewsTest, BiggerFontsMakeTallerRows)
{
    UseDevices({MakeDevice({1, 0, 0, 0}, 1), MakeDevice({1, 0, 15, 0}, 2)});
    // The fonts are 8 and 38 points, a ratio of 4.75, so a factor of 3 leaves room for how a font
    // rounds its line height.
    EXPECT_LT(Label(QStringLiteral("ValValue1000"))->height() * 3, Label(QStringLiteral("ValValue1001"))->height());
}

TEST_F(ViewsTest, EveryControlExistsUnderItsNameWithItsParent)
{
    ComponentRecord device = MakeDevice({2, 1, 0, 0});
    Project.DeviceCount = 200;
    // The same record is used for both ends of the index range, so the differing names can come
    // only from the index argument. No panels are made for the indices between.
    CreateComponentPanel(device, 0, true);
    CreateComponentPanel(device, 199, true);
    for (const QString &suffix : {QStringLiteral("000"), QStringLiteral("199")}) {
        SCOPED_TRACE(suffix.toStdString());
        QWidget *panel = Control(QStringLiteral("ComponentPanel") + suffix);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parentWidget(), Views().MapPanel);
        EXPECT_EQ(Control(QStringLiteral("ComponentLabel") + suffix)->parentWidget(), panel);
        for (int v = 1; v <= MaxValues; ++v) {
            const QString digit = QString::number(v);
            EXPECT_EQ(Control(QStringLiteral("ValName") + digit + suffix)->parentWidget(), panel);
            EXPECT_EQ(Control(QStringLiteral("ValValue") + digit + suffix)->parentWidget(), panel);
            QWidget *box = Control(QStringLiteral("ShowBox") + digit + suffix);
            ASSERT_TRUE(box);
            // Asks for an ancestor and not the direct parent, so the box may sit in a container
            // inside ValueBox.
            EXPECT_TRUE(Views().ValueBox->isAncestorOf(box));
            EXPECT_EQ(Control(QStringLiteral("ShowVal") + digit + suffix)->parentWidget(), box);
            EXPECT_EQ(Control(QStringLiteral("ShowBoxLabel") + digit + suffix)->parentWidget(), box);
        }
    }
    // The search is recursive, so a panel created twice or under another parent in the window
    // would raise the count.
    EXPECT_EQ(Views().Window->findChildren<ComponentPanel *>().size(), 2);
}

TEST_F(ViewsTest, PanelShowsTheRecordsTextsAndNormalColoursAsPlainText)
{
    ComponentRecord device = MakeDevice({3, 2, 0, 10});
    // Markup and an ampersand in the texts show whether a label would interpret them. They must
    // appear exactly as typed.
    CopyStringToWideBuffer(device.Name, QStringLiteral("<b>Kocioł</b> & co"));
    CopyStringToWideBuffer(device.Comment, QStringLiteral("hala <i>2</i>"));
    device.Top = 40;
    device.Left = 70;
    ComponentRecord bare = MakeDevice({1, 1, 0, 0}, 2);
    UseDevices({device, bare});

    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));
    EXPECT_EQ(panel->pos(), QPoint(70, 40));
    EXPECT_EQ(Background(panel), BgrColor(device.Panel[0]));
    QLabel *caption = Label(QStringLiteral("ComponentLabel000"));
    EXPECT_EQ(caption->text(), QStringLiteral("<b>Kocioł</b> & co [hala <i>2</i>]"));
    // A record without a comment gets no brackets after its name, and here the text is the bare
    // name.
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel001"))->text(), QStringLiteral("Urządzenie 2"));
    EXPECT_EQ(TextColour(caption), BgrColor(device.Description[0]));
    EXPECT_EQ(Label(QStringLiteral("ValName2000"))->text(), QStringLiteral("Wartość 2:"));
    EXPECT_EQ(Label(QStringLiteral("ValValue1000"))->text(), QStringLiteral("--- [bar]"));
    // The placeholder keeps the decimals of the value: none for value 1, one for value 2 and two
    // for value 3.
    EXPECT_EQ(Label(QStringLiteral("ValValue3000"))->text(), QStringLiteral("---,-- [bar]"));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValName1000"))), BgrColor(device.Description[0]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue1000"))), BgrColor(device.ValueSmall[0]));
    // findChildren also returns hidden labels, so the check covers those of values the device does
    // not use.
    for (QLabel *label : panel->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    QLabel *boxCaption = Label(QStringLiteral("ShowBoxLabel2000"));
    EXPECT_EQ(boxCaption->text(), QStringLiteral("<b>Kocioł</b> & co # Wartość 2"));
    EXPECT_EQ(boxCaption->textFormat(), Qt::PlainText);
    // The box fonts do not follow the device's font setting: this record has font index 0, which
    // means 8 points on the panel, yet 10 and 36 are expected here.
    EXPECT_EQ(boxCaption->font().pointSize(), 10);
    QLabel *big = Label(QStringLiteral("ShowVal2000"));
    EXPECT_EQ(big->text(), QStringLiteral("---,- [bar]"));
    EXPECT_EQ(big->font().pointSize(), 36);
    EXPECT_EQ(TextColour(big), BgrColor(device.ValueBig[0]));
}

TEST_F(ViewsTest, BgrColoursHaveRedInTheLowByte)
{
    EXPECT_EQ(BgrColor(0x0000FF), QColor(Qt::red));
    EXPECT_EQ(BgrColor(0x00FFFF), QColor(Qt::yellow));
    // Three different bytes pin the order: FF in the low byte is red, D6 green and C1 blue. Pure
    // red or yellow alone would not show green and blue exchanged with each other in general.
    EXPECT_EQ(BgrColor(0xC1D6FF), QColor(0xFF, 0xD6, 0xC1));
}

TEST_F(ViewsTest, UpdateModeRestylesInPlaceWithoutMovingThePanel)
{
    UseDevices({MakeDevice({9, 2, 0, 10})});
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));
    // These pointers are compared after the update: the same widgets must be reused, not replaced
    // by new ones of the same name.
    QWidget *value1 = Control(QStringLiteral("ValValue1000"));
    panel->move(300, 200);
    const int tallHeight = panel->height();

    ComponentRecord edited = MakeDevice({3, 2, 0, 20});
    CopyStringToWideBuffer(edited.Name, QStringLiteral("Po edycji"));
    edited.Panel[0] = 0x112233;
    // The edited position differs from where the panel was moved, so a panel that jumped to 5, 5
    // would show that the update had applied it.
    edited.Top = 5;
    edited.Left = 5;
    Project.Components[0] = edited;
    // With false as the last argument the existing controls are restyled. Going from 9 values to 3
    // at size 2 cuts the rows from 19 to 7, and width setting 20 gives 60 + 200 = 260 pixels.
    CreateComponentPanel(edited, 0, false);

    EXPECT_EQ(Control(QStringLiteral("ComponentPanel000")), panel);
    EXPECT_EQ(Control(QStringLiteral("ValValue1000")), value1);
    EXPECT_EQ(panel->pos(), QPoint(300, 200));
    EXPECT_LT(panel->height(), tallHeight);
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(Background(panel), BgrColor(0x112233));
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel000"))->text(), QStringLiteral("Po edycji"));
    for (int v = 1; v <= MaxValues; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Control(ValueName("ValValue", v, 0))->isHidden(), v > 3);
        EXPECT_EQ(Control(ValueName("ShowBox", v, 0))->isHidden(), v > 3);
    }
}

// Only the last three characters count, so the value digit before them is ignored: ValName3012
// gives 12, not 3012. A shorter text is read whole, and one whose ending is not a number gives -1.
TEST_F(ViewsTest, NameSuffixIsTheDeviceIndex)
{
    EXPECT_EQ(NameSuffixToInt(QStringLiteral("ComponentPanel007"), 3), 7);
    EXPECT_EQ(NameSuffixToInt(QStringLiteral("ValName3012"), 3), 12);
    EXPECT_EQ(NameSuffixToInt(QStringLiteral("ShowBoxLabel9199"), 3), 199);
    EXPECT_EQ(NameSuffixToInt(QStringLiteral("42"), 3), 42);
    EXPECT_EQ(NameSuffixToInt(QStringLiteral("Panel"), 3), -1);
}

TEST_F(ViewsTest, SavePanelPositionsStoresWhereThePanelsAre)
{
    SavePanelPositions(); // no devices: nothing to do
    UseDevices({MakeDevice({1, 0, 0, 0}, 1), MakeDevice({1, 0, 0, 0}, 2)});
    // Only the second panel moves, so a save that mixed up the indices would also change the first
    // record.
    Control(QStringLiteral("ComponentPanel001"))->move(123, 45);
    SavePanelPositions();
    EXPECT_EQ(Project.Components[1].Left, 123);
    EXPECT_EQ(Project.Components[1].Top, 45);
    EXPECT_EQ(Project.Components[0].Left, 0);
}

} // namespace
} // namespace zorva::test

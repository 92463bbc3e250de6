#include "ViewsFixture.h"

#include "views/ComponentPanels.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <cmath>
#include <memory>
#include <ostream>

namespace zorva::test {
namespace {

struct PanelCase {
    DeviceShape shape;
    int points;
    int width;
};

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
    const int h = Label(QStringLiteral("ValValue1000"))->height();
    ASSERT_GT(h, c.points); // a line is taller than its points at 96 dpi
    const int count = static_cast<int>(c.shape.count);
    const int w = c.width;
    auto part = [w](double factor) { return static_cast<int>(std::trunc(w * factor)); };

    const int rows = c.shape.size == 0 ? count : c.shape.size == 1 ? count + 1 : 2 * count + 1;
    EXPECT_EQ(panel->size(), QSize(w, (h + 2) * rows + 16));
    EXPECT_EQ(caption->isHidden(), c.shape.size == 0);
    if (c.shape.size != 0) {
        EXPECT_EQ(caption->pos(), QPoint(part(0.05), 12));
    }
    EXPECT_EQ(caption->font().pointSize(), c.points);
    EXPECT_TRUE(caption->font().bold());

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
            EXPECT_EQ(name->pos(), QPoint(part(0.08), 12 + (2 * v - 1) * (h + 2)));
            EXPECT_EQ(value->pos(), QPoint(part(0.16), 12 + 2 * v * (h + 2)));
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PanelGeometryTest,
                         ::testing::Values(PanelCase{{1, 0, 0, 0}, 8, 60}, PanelCase{{1, 1, 0, 0}, 8, 60},
                                           PanelCase{{9, 2, 15, 54}, 38, 600}, PanelCase{{5, 1, 16, 10}, 8, 160},
                                           PanelCase{{3, 2, 3, 7}, 14, 130}, PanelCase{{9, 0, 1, 25}, 10, 310}));

TEST_F(ViewsTest, BiggerFontsMakeTallerRows)
{
    UseDevices({MakeDevice({1, 0, 0, 0}, 1), MakeDevice({1, 0, 15, 0}, 2)});
    EXPECT_LT(Label(QStringLiteral("ValValue1000"))->height() * 3, Label(QStringLiteral("ValValue1001"))->height());
}

TEST_F(ViewsTest, EveryControlExistsUnderItsNameWithItsParent)
{
    ComponentRecord device = MakeDevice({2, 1, 0, 0});
    Project.DeviceCount = 200;
    CreateComponentPanel(device, 0, true);
    CreateComponentPanel(device, 199, true);
    for (const QString &suffix : {QStringLiteral("000"), QStringLiteral("199")}) {
        SCOPED_TRACE(suffix.toStdString());
        QWidget *panel = Control(QStringLiteral("ComponentPanel") + suffix);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parentWidget(), FMain->Controls().MapPanel);
        EXPECT_EQ(Control(QStringLiteral("ComponentLabel") + suffix)->parentWidget(), panel);
        for (int v = 1; v <= MaxValues; ++v) {
            const QString digit = QString::number(v);
            EXPECT_EQ(Control(QStringLiteral("ValName") + digit + suffix)->parentWidget(), panel);
            EXPECT_EQ(Control(QStringLiteral("ValValue") + digit + suffix)->parentWidget(), panel);
            QWidget *box = Control(QStringLiteral("ShowBox") + digit + suffix);
            ASSERT_TRUE(box);
            EXPECT_TRUE(FMain->Controls().ValueBox->isAncestorOf(box));
            EXPECT_EQ(Control(QStringLiteral("ShowVal") + digit + suffix)->parentWidget(), box);
            EXPECT_EQ(Control(QStringLiteral("ShowBoxLabel") + digit + suffix)->parentWidget(), box);
        }
    }
    EXPECT_EQ(FMain->findChildren<ComponentPanel *>().size(), 2);
}

TEST_F(ViewsTest, PanelShowsTheRecordsTextsAndNormalColoursAsPlainText)
{
    ComponentRecord device = MakeDevice({3, 2, 0, 10});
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
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel001"))->text(), QStringLiteral("Urządzenie 2"));
    EXPECT_EQ(TextColour(caption), BgrColor(device.Description[0]));
    EXPECT_EQ(Label(QStringLiteral("ValName2000"))->text(), QStringLiteral("Wartość 2:"));
    EXPECT_EQ(Label(QStringLiteral("ValValue1000"))->text(), QStringLiteral("--- [bar]"));
    EXPECT_EQ(Label(QStringLiteral("ValValue3000"))->text(), QStringLiteral("---,-- [bar]"));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValName1000"))), BgrColor(device.Description[0]));
    EXPECT_EQ(TextColour(Label(QStringLiteral("ValValue1000"))), BgrColor(device.ValueSmall[0]));
    for (QLabel *label : panel->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    QLabel *boxCaption = Label(QStringLiteral("ShowBoxLabel2000"));
    EXPECT_EQ(boxCaption->text(), QStringLiteral("<b>Kocioł</b> & co # Wartość 2"));
    EXPECT_EQ(boxCaption->textFormat(), Qt::PlainText);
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
    EXPECT_EQ(BgrColor(0xC1D6FF), QColor(0xFF, 0xD6, 0xC1));
}

TEST_F(ViewsTest, UpdateModeRestylesInPlaceWithoutMovingThePanel)
{
    UseDevices({MakeDevice({9, 2, 0, 10})});
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));
    QWidget *value1 = Control(QStringLiteral("ValValue1000"));
    panel->move(300, 200);
    const int tallHeight = panel->height();

    ComponentRecord edited = MakeDevice({3, 2, 0, 20});
    CopyStringToWideBuffer(edited.Name, QStringLiteral("Po edycji"));
    edited.Panel[0] = 0x112233;
    edited.Top = 5;
    edited.Left = 5;
    Project.Components[0] = edited;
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
    Control(QStringLiteral("ComponentPanel001"))->move(123, 45);
    SavePanelPositions();
    EXPECT_EQ(Project.Components[1].Left, 123);
    EXPECT_EQ(Project.Components[1].Top, 45);
    EXPECT_EQ(Project.Components[0].Left, 0);
}

// Grabs the panel at (5, 5) and lets it go with the pointer `by` further on.
void DragPanel(QWidget *panel, QPoint by, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint grab(5, 5);
    SendMouse(panel, QEvent::MouseButtonPress, grab, button, button);
    SendMouse(panel, QEvent::MouseMove, grab + by, Qt::NoButton, button);
    SendMouse(panel, QEvent::MouseButtonRelease, grab + by, button, Qt::NoButton);
}

TEST_F(ViewsTest, DraggedPanelKeepsItsPlaceInTheSavedProject)
{
    ComponentRecord device = MakeDevice({2, 1, 0, 5});
    device.Left = 100;
    device.Top = 80;
    UseDevices({device});
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Mapa"));
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));

    DragPanel(panel, QPoint(150, 60));
    EXPECT_EQ(panel->pos(), QPoint(250, 140));
    EXPECT_EQ(Project.Components[0].Left, 250);
    EXPECT_EQ(Project.Components[0].Top, 140);
    // The grabbed point stays on the map.
    DragPanel(panel, QPoint(-1000, -1000));
    EXPECT_EQ(panel->pos(), QPoint(-5, -5));
    DragPanel(panel, QPoint(405, 305));
    EXPECT_EQ(panel->pos(), QPoint(400, 300));
    DragPanel(panel, QPoint(10, 0), Qt::MiddleButton);
    EXPECT_EQ(panel->pos(), QPoint(400, 300));
    // A place the record has not seen yet is collected by the save.
    panel->move(410, 310);

    FMain->SaveProjectButtonClick();
    auto saved = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(QStringLiteral("Projects/Mapa/main.proj"), *saved),
              static_cast<long long>(sizeof(ProjectRecord)));
    EXPECT_EQ(saved->Components[0].Left, 410);
    EXPECT_EQ(saved->Components[0].Top, 310);
}

TEST_F(ViewsTest, WhileTransmissionRunsAPressMovesNothingButTheRightReleaseStores)
{
    UseDevices({MakeDevice({1, 0, 0, 0})});
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));
    panel->move(30, 30);
    FMain->Controls().StartStopTransmision->setChecked(true);
    DragPanel(panel, QPoint(50, 50));
    EXPECT_EQ(panel->pos(), QPoint(30, 30));
    EXPECT_EQ(Project.Components[0].Left, 0);
    SendMouse(panel, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Project.Components[0].Left, 30);
    EXPECT_EQ(Project.Components[0].Top, 30);
    FMain->Controls().StartStopTransmision->setChecked(false);
}

TEST_F(ViewsTest, DeviceMenuOpensOnThePanelWithItsPositionStored)
{
    UseDevices({MakeDevice({2, 1, 0, 0}, 1), MakeDevice({2, 1, 0, 0}, 2)});
    const ScopedMenu menu(FMain->PopupMenuComponent);
    QWidget *panel = Control(QStringLiteral("ComponentPanel001"));
    panel->move(321, 123);
    // Right on a label: the label has no menu of its own, the panel's opens.
    SendContextMenu(Control(QStringLiteral("ValValue1001")), QPoint(2, 2));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(FMain->PopupControlName, QStringLiteral("ComponentPanel001"));
    EXPECT_EQ(Project.Components[1].Left, 321);
    EXPECT_EQ(Project.Components[1].Top, 123);
    menu->close();
}

// A command of the menu that removes the panel the menu was opened on, run while the panel's own
// handler is still on the stack: the widget must outlive the handler.
TEST_F(ViewsTest, CommandRemovingThePanelUnderItsOwnHandlerIsSafe)
{
    UseDevices({MakeDevice({1, 0, 0, 0}, 1), MakeDevice({1, 0, 0, 0}, 2)});
    const ScopedMenu menu(FMain->PopupMenuComponent);
    QObject::connect(menu.get(), &QMenu::aboutToShow, [] {
        SavePanelPositions();
        DestroyComponentPanels();
        CreateAllComponentPanels();
    });
    SendContextMenu(Control(QStringLiteral("ComponentPanel000")), QPoint(3, 3));
    menu->close();
    FlushDeletes();
    EXPECT_EQ(FMain->findChildren<ComponentPanel *>().size(), 2);
    EXPECT_TRUE(Control(QStringLiteral("ComponentPanel000")));
}

} // namespace
} // namespace zorva::test

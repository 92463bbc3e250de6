/*
 * Checks the page of reading boxes: how wide a box is, where each one lies, which are hidden, and
 * whether a reading fits inside. Devices form the rows and values the columns, unless a value
 * names its own cell. UseDevices brings the boxes into place for a new set of devices. After a
 * direct change to Project, the tests call LayoutShowBoxes themselves, and geometry is read only
 * after that.
 */
#include "ViewsFixture.h"

#include "views/ComponentPanels.h"
#include "platform/ProgramFonts.h"
#include "views/ShowBoxes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

namespace zorva::test {
namespace {

TEST(ShowBoxWidth, FollowsTheOptionsList)
{
    // The list is not one even series. Index 0 to 12 grows by 20 from 220, so 12 gives 220 + 12 *
    // 20 = 460. Index 13 is a narrow 180, 14 starts again at 500, and 19 gives 600. An index past
    // the list gets 340, up to the largest 32-bit number.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 220},  {1, 240},  {12, 460}, {13, 180},
                                                   {14, 500}, {19, 600}, {20, 340}, {0xffffffff, 340}};
    for (const auto &[index, width] : cases)
        EXPECT_EQ(GetShowBoxWidth(index), width) << index;
}

// The value counts from 1 and the device from 0, as in the widget names: value 2 of device index 4
// is "ShowBox2004". The box must exist, because the result of the search is used directly.
QRect BoxGeometry(int value, int device)
{
    return Widgets()->Window->findChild<QWidget *>(ValueName("ShowBox", value, device))->geometry();
}

TEST_F(ViewsTest, BoxesFormAGridOfDevicesAndValues)
{
    ComponentRecord moved = MakeDevice({3, 0, 0, 0}, 4);
    moved.Show[2] = {1, 1}; // value 3 to the first cell
    ComponentRecord off = MakeDevice({3, 0, 0, 0}, 5);
    // Switching a value off hides its box but does not close the gap: value 3 stays in the third
    // column.
    off.ShowEnable[1] = 0;
    UseDevices({MakeDevice({2, 0, 0, 0}, 1), MakeDevice({2, 0, 0, 0}, 2), MakeDevice({2, 0, 0, 0}, 3), moved, off});

    EXPECT_EQ(BoxGeometry(1, 0), QRect(10, 10, 220, 90));
    // A column is the width plus a gap of 10 and a row is 90 plus 10, both starting at 10. Value 2
    // of device index 2 is therefore at x = 10 + 230 and y = 10 + 2 * 100.
    EXPECT_EQ(BoxGeometry(2, 2), QRect(240, 210, 220, 90));
    // A cell chosen by the user may already be taken, so this box lies exactly over value 1 of the
    // first device.
    EXPECT_EQ(BoxGeometry(3, 3), QRect(10, 10, 220, 90));
    EXPECT_EQ(BoxGeometry(3, 4), QRect(470, 410, 220, 90));
    EXPECT_TRUE(Control(QStringLiteral("ShowBox2004"))->isHidden());
    EXPECT_FALSE(Control(QStringLiteral("ShowBox3004"))->isHidden());
    EXPECT_TRUE(Control(QStringLiteral("ShowBox3000"))->isHidden()); // beyond the device's count
    EXPECT_EQ(Label(QStringLiteral("ShowVal1000"))->pos(), QPoint(10, 20));
    EXPECT_EQ(Label(QStringLiteral("ShowBoxLabel1000"))->pos(), QPoint(10, 8));
    // The scroll range ends 10 pixels past the last box.
    EXPECT_EQ(Views().ValueBox->widget()->size(), QSize(700, 510));
}

TEST_F(ViewsTest, LayoutScrollsBackAndTakesTheNewWidth)
{
    UseDevices({MakeDevice({9, 0, 0, 0}, 1), MakeDevice({9, 0, 0, 0}, 2)});
    ShowPage(Views().ValueBox);
    QCoreApplication::processEvents();
    Views().ValueBox->horizontalScrollBar()->setValue(500);
    // Without a real scroll offset the later checks for zero would prove nothing.
    ASSERT_GT(Views().ValueBox->horizontalScrollBar()->value(), 0);

    // Index 13 is the 180 pixel width, so columns are 190 apart and the ninth box starts at 8 *
    // 190 + 10 = 1530.
    Project.ValueShowWidth = 13;
    LayoutShowBoxes();
    EXPECT_EQ(Views().ValueBox->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(Views().ValueBox->verticalScrollBar()->value(), 0);
    EXPECT_EQ(BoxGeometry(9, 1), QRect(8 * 190 + 10, 110, 180, 90));
    ShowPage(Views().MapPanel);
}

TEST_F(ViewsTest, DeviceReducedToFewerValuesKeepsTheirBoxesHidden)
{
    UseDevices({MakeDevice({5, 0, 0, 0})});
    ComponentRecord reduced = MakeDevice({2, 0, 0, 0});
    Project.Components[0] = reduced;
    // The boxes beyond the new count still exist after the panel is created again, and the layout
    // that follows must not bring them back.
    CreateComponentPanel(reduced, 0, false);
    LayoutShowBoxes();
    for (int v = 1; v <= MaxValues; ++v)
        EXPECT_EQ(Control(ValueName("ShowBox", v, 0))->isHidden(), v > 2) << v;
}

// The boxes are sized for Tahoma: in its metric-compatible copy a reading such as "21,5 [°C]"
// fits the default box whole (in DejaVu it needs 217 of the 208 pixels and loses its bracket).
TEST_F(ViewsTest, TheDefaultBoxShowsAWholeReadingWithItsUnitInTheProgramsFont)
{
    // The measurement below means something only in this font, so another font stops the test
    // here.
    ASSERT_EQ(SansFamily(), QStringLiteral("Tahoma")) << "the set-up command installs fonts-wine";
    ComponentRecord device = MakeDevice({1}, 1);
    device.Dot[0] = 1;
    CopyStringToWideBuffer(device.Unit[0], QStringLiteral("°C"));
    UseDevices({device});
    SetReading(0, 0, 21.5f);
    ShowValue(0, 0);
    const QLabel *value = Label(QStringLiteral("ShowVal1000"));
    ASSERT_TRUE(value);
    ASSERT_EQ(value->text(), QStringLiteral("21,5 [°C]"));
    const QWidget *box = Control(QStringLiteral("ShowBox1000"));
    const int needed = value->fontMetrics().horizontalAdvance(value->text());
    // The label's own left offset counts against the box's width, so it is added to the width of
    // the text.
    EXPECT_LE(value->x() + needed, box->width()) << "the box cuts the reading";
}

} // namespace
} // namespace zorva::test

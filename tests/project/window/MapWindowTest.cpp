// What the main window adds to its map and its device panels: the drag of a panel and its place
// in the saved project, the device menu, the map's panning and menu, the map kept on its page as
// the window changes size, and the removal of a device.

#include "WindowFixture.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/MapArea.h"
#include "views/ValueDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

#include <cstring>
#include <memory>
#include <utility>

namespace zorva::test {
namespace {

using MapPanelsWindow = WindowViewsTest;

// Grabs the panel at (5, 5) and lets it go with the pointer `by` further on.
void DragPanel(QWidget *panel, QPoint by, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint grab(5, 5);
    SendMouse(panel, QEvent::MouseButtonPress, grab, button, button);
    // A move has no button of its own, so the held one is passed only as the state; on the release
    // it is the other way round.
    SendMouse(panel, QEvent::MouseMove, grab + by, Qt::NoButton, button);
    SendMouse(panel, QEvent::MouseButtonRelease, grab + by, button, Qt::NoButton);
}

TEST_F(MapPanelsWindow, DraggedPanelKeepsItsPlaceInTheSavedProject)
{
    ComponentRecord device = MakeDevice({2, 1, 0, 5});
    device.Left = 100;
    device.Top = 80;
    UseDevices({device});
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Mapa"));
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));

    // The device starts at (100, 80), so (150, 60) further on is (250, 140), both on screen and in
    // the record.
    DragPanel(panel, QPoint(150, 60));
    EXPECT_EQ(panel->pos(), QPoint(250, 140));
    EXPECT_EQ(Project.Components[0].Left, 250);
    EXPECT_EQ(Project.Components[0].Top, 140);
    // The grabbed point stays on the map.
    DragPanel(panel, QPoint(-1000, -1000));
    EXPECT_EQ(panel->pos(), QPoint(-5, -5));
    // Counts from the clamped place, not from where the pointer went: -5 + 405 = 400 and -5 + 305
    // = 300.
    DragPanel(panel, QPoint(405, 305));
    EXPECT_EQ(panel->pos(), QPoint(400, 300));
    DragPanel(panel, QPoint(10, 0), Qt::MiddleButton);
    EXPECT_EQ(panel->pos(), QPoint(400, 300));
    // A place the record has not seen yet is collected by the save.
    panel->move(410, 310);

    FMain->SaveProjectButtonClick();
    auto saved = std::make_unique<ProjectRecord>();
    // The read returns the number of bytes, so this also proves that a whole record was saved
    // before its fields are looked at.
    ASSERT_EQ(ReadProjectFile(QStringLiteral("Projects/Mapa/main.proj"), *saved),
              static_cast<long long>(sizeof(ProjectRecord)));
    EXPECT_EQ(saved->Components[0].Left, 410);
    EXPECT_EQ(saved->Components[0].Top, 310);
}

TEST_F(MapPanelsWindow, WhileTransmissionRunsAPressMovesNothingButTheRightReleaseStores)
{
    UseDevices({MakeDevice({1, 0, 0, 0})});
    QWidget *panel = Control(QStringLiteral("ComponentPanel000"));
    // Moves only the widget. The record still says 0, which is how the test can tell whether a
    // later event stored the position.
    panel->move(30, 30);
    // Sets the button's state without a click, so the panels see a running transmission while no
    // click handler is called.
    FMain->Controls().StartStopTransmision->setChecked(true);
    DragPanel(panel, QPoint(50, 50));
    EXPECT_EQ(panel->pos(), QPoint(30, 30));
    EXPECT_EQ(Project.Components[0].Left, 0);
    // The right release stores the place where the panel stands, (30, 30), without moving it.
    SendMouse(panel, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Project.Components[0].Left, 30);
    EXPECT_EQ(Project.Components[0].Top, 30);
    FMain->Controls().StartStopTransmision->setChecked(false);
}

TEST_F(MapPanelsWindow, DeviceMenuOpensOnThePanelWithItsPositionStored)
{
    UseDevices({MakeDevice({2, 1, 0, 0}, 1), MakeDevice({2, 1, 0, 0}, 2)});
    const ScopedMenu menu(FMain->PopupMenuComponent);
    QWidget *panel = Control(QStringLiteral("ComponentPanel001"));
    panel->move(321, 123);
    // Right on a label: the label has no menu of its own, the panel's opens.
    SendContextMenu(Control(QStringLiteral("ValValue1001")), QPoint(2, 2));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(FMain->PopupControlName, QStringLiteral("ComponentPanel001"));
    // The earlier move touched only the widget, so these values can have come only from opening
    // the menu.
    EXPECT_EQ(Project.Components[1].Left, 321);
    EXPECT_EQ(Project.Components[1].Top, 123);
    menu->close();
}

// A command of the menu that removes the panel the menu was opened on, run while the panel's own
// handler is still on the stack: the widget must outlive the handler.
TEST_F(MapPanelsWindow, CommandRemovingThePanelUnderItsOwnHandlerIsSafe)
{
    UseDevices({MakeDevice({1, 0, 0, 0}, 1), MakeDevice({1, 0, 0, 0}, 2)});
    const ScopedMenu menu(FMain->PopupMenuComponent);
    // aboutToShow fires while the menu is being opened from the panel's handler, so the panels are
    // replaced with that handler still running. The positions are saved first because the new
    // panels are built from the records.
    QObject::connect(menu.get(), &QMenu::aboutToShow, [] {
        SavePanelPositions();
        DestroyComponentPanels();
        CreateAllComponentPanels();
    });
    SendContextMenu(Control(QStringLiteral("ComponentPanel000")), QPoint(3, 3));
    menu->close();
    // Carries out the pending deletions, so that the count below covers the two new panels and not
    // old ones still waiting to go.
    FlushDeletes();
    EXPECT_EQ(FMain->findChildren<ComponentPanel *>().size(), 2);
    EXPECT_TRUE(Control(QStringLiteral("ComponentPanel000")));
}

// The map is made larger than the page it lies on, which leaves it room to be panned. Its position
// is relative to the page, so it is negative once the map is scrolled right or down.
class MapAreaWindow : public WindowViewsTest {
protected:
    void SetUp() override
    {
        WindowViewsTest::SetUp();
        UseMap(2000, 2000);
    }

    static QPoint MapPos() { return Views().MapPanel->pos(); }
    static QSize PageSize() { return Views().PageMapPanel->size(); }
};

TEST_F(MapAreaWindow, FormResizeClampsTheMapToItsPage)
{
    Views().MapPanel->move(-5000, -5000);
    FMain->FormResize();
    // The lowest position allowed is the page size less the map size. On a page 800 wide that is
    // 800 - 2000 = -1200, where the map's right edge meets the page's.
    EXPECT_EQ(MapPos(), QPoint(PageSize().width() - 2000, PageSize().height() - 2000));

    // The same bound holds for a map smaller than the page, but is now positive: on a page 800
    // wide the map ends up at 700, against the right edge.
    Project.bmp_x = 100;
    Project.bmp_y = 100;
    LoadMapBackground();
    FMain->FormResize();
    EXPECT_EQ(MapPos(), QPoint(PageSize().width() - 100, PageSize().height() - 100));
}

TEST_F(MapAreaWindow, MapShowingItsRightEdgeFollowsAWiderWindow)
{
    // Asks for far more than there is, so the map stops with its right edge on the page's.
    MoveMapPanel(-100000, 0);
    ASSERT_EQ(MapPos().x(), PageSize().width() - 2000);
    const QSize window = FMain->size();
    const int wide = PageSize().width() + 120;
    FMain->resize(window.width() + 120, window.height());
    // The page gets its new size only as events are processed, so the position cannot be checked
    // straight after the resize.
    ASSERT_TRUE(WaitFor([wide] { return PageSize().width() == wide; }));
    EXPECT_EQ(MapPos().x(), wide - 2000);

    const int left = MapPos().x();
    FMain->resize(window);
    ASSERT_TRUE(WaitFor([wide] { return PageSize().width() == wide - 120; }));
    // Narrowing does not move the map back. With a page 800 wide it goes from -1200 to -1080 as
    // the page grows to 920, and -1080 is still within bounds at 800.
    EXPECT_EQ(MapPos().x(), left);
}

TEST_F(MapAreaWindow, LeftDragOnTheBackgroundPansTheMap)
{
    QWidget *image = Views().MapPanelImage;
    SendMouse(image, QEvent::MouseButtonPress, {500, 400}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(FMain->MapClickX, 500);
    EXPECT_EQ(FMain->MapClickY, 400);
    SendMouse(image, QEvent::MouseMove, {450, 380}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(MapPos(), QPoint(-50, -20));
    // The pointer has stayed over the grabbed point; the image moved under it.
    SendMouse(image, QEvent::MouseMove, {460, 390}, Qt::NoButton, Qt::LeftButton);
    // Positions are relative to the image, so each move adds its distance from the pressed point
    // to where the map is now: 460 - 500 = -40 takes x from -50 to -90, and 390 - 400 = -10 takes
    // y from -20 to -30.
    EXPECT_EQ(MapPos(), QPoint(-90, -30));
    // A move of thousands of pixels stops at (0, 0), so no gap opens at the left or top.
    SendMouse(image, QEvent::MouseMove, {5000, 5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(MapPos(), QPoint(0, 0));
    SendMouse(image, QEvent::MouseButtonRelease, {5000, 5000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(FMain->MapPanning);
    // With the button up, the pointer passing over the image must not pan any more.
    SendMouse(image, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(MapPos(), QPoint(0, 0));
}

TEST_F(MapAreaWindow, RightClickOpensTheMapMenuWithoutPanningOrPlacing)
{
    const ScopedMenu menu(FMain->PopupMenuPanel);
    QWidget *image = Views().MapPanelImage;
    // This left click leaves (300, 200) as the remembered point. The right click at (40, 30) must
    // not overwrite it, which the checks of MapClickX and MapClickY confirm.
    SendMouse(image, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(image, QEvent::MouseButtonRelease, {300, 200}, Qt::LeftButton, Qt::NoButton);
    SendMouse(image, QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
    SendContextMenu(image, {40, 30});
    EXPECT_FALSE(FMain->MapPanning);
    SendMouse(image, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::RightButton);
    SendMouse(image, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(MapPos(), QPoint(0, 0));
    EXPECT_EQ(FMain->MapClickX, 300);
    EXPECT_EQ(FMain->MapClickY, 200);
    EXPECT_TRUE(menu->isVisible());
    // The menu opens at the pointer, so the click is converted from image to screen coordinates
    // for the comparison.
    EXPECT_EQ(menu->geometry().topLeft(), image->mapToGlobal(QPoint(40, 30)));
    menu->close();
}

// Three devices with readings 10, 20 and 30; device 0 in group 1, subgroup 2; device 2 in a
// delayed alarm II that has been raised.
class DeleteWindow : public MapAreaWindow {
protected:
    void SetUp() override
    {
        MapAreaWindow::SetUp();
        ComponentRecord first = MakeDevice({1, 1, 0, 0}, 1);
        first.Group = 1;
        first.SubGroup = 2;
        // Group numbers start at 1 and the arrays at 0: group 1 is counted in Groups[0], and
        // subgroup 2 in entry 1.
        Project.Groups[0].DeviceCount = 1;
        Project.Groups[0].SubGroupDeviceCount[1] = 1;
        ComponentRecord second = MakeDevice({1, 1, 0, 0}, 2);
        second.Left = 10;
        ComponentRecord third = MakeDevice({1, 1, 0, 0}, 3);
        // Only the third device's reading of 30 is over its limit of 25.
        third.Alarm2HI[0] = 25;
        third.Left = 20;
        UseDevices({first, second, third});
        Project.Alarm2Time = 5;
        for (uint32_t d = 0; d < 3; ++d) {
            SetReading(d, 0, 10.0f * static_cast<float>(d + 1));
            ShowValue(d, 0);
        }
        // The alarm waits for Alarm2Time, here 5, so five countdown steps are what it takes to
        // raise it.
        for (int second = 0; second < 5; ++second)
            CountDownAlarmDelays();
        // The raised value is drawn with the others at display rate.
        FMain->Dispatcher.DrawJudgedValues();
        // Every test of this class relies on the raised alarm; if it is missing, the test body is
        // not run.
        ASSERT_EQ(Label(QStringLiteral("ValValue1002"))->text(), QStringLiteral("30 [bar] [!2]"));
    }
};

TEST_F(DeleteWindow, DeletingTheFirstMovesTheOthersDownWithTheirRowsAndPlaces)
{
    // Moved on screen only. The deletion has to collect this place before it rebuilds the panels,
    // or the device would jump back to its recorded (10, 0).
    Control(QStringLiteral("ComponentPanel001"))->move(200, 100);
    FMain->DeleteComponent(0);

    EXPECT_EQ(Project.DeviceCount, 2u);
    EXPECT_EQ(Project.Groups[0].DeviceCount, 0u);
    EXPECT_EQ(Project.Groups[0].SubGroupDeviceCount[1], 0u);
    EXPECT_EQ(WideBufferToString(Project.Components[2].Name), QStringLiteral("Urządzenie 3")); // left as it was
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel000"))->text(), QStringLiteral("Urządzenie 2"));
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel001"))->text(), QStringLiteral("Urządzenie 3"));
    // Places travel with the devices: the second one is now panel 000 at (200, 100), and the third
    // is panel 001 at its own (20, 0).
    EXPECT_EQ(Control(QStringLiteral("ComponentPanel000"))->pos(), QPoint(200, 100));
    EXPECT_EQ(Control(QStringLiteral("ComponentPanel001"))->pos(), QPoint(20, 0));
    EXPECT_FALSE(Control(QStringLiteral("ComponentPanel002")));
    EXPECT_FALSE(Control(QStringLiteral("ShowBox1002")));

    // Each shows its own reading and alarm: the raised alarm II came along without a new delay.
    ShowValue(0, 0);
    ShowValue(1, 0);
    EXPECT_EQ(Label(QStringLiteral("ValValue1000"))->text(), QStringLiteral("20 [bar]"));
    EXPECT_EQ(Label(QStringLiteral("ValValue1001"))->text(), QStringLiteral("30 [bar] [!2]"));
    EXPECT_EQ(Label(QStringLiteral("ShowVal1001"))->text(), QStringLiteral("30 [bar] [!2]"));
    // Entry 2 of the panel colours is the one for alarm II.
    EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel001"))), BgrColor(Project.Components[1].Panel[2]));
    // Lets the pending events run before the alarm indicator's colour is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Background(Views().AlarmVal), QColor(Qt::red));
    // The row left free at the end is emptied, so a device added there later does not start with
    // the reading and alarm of the one that moved down.
    EXPECT_EQ(CurrentValues[2][0].load(), NoValue);
    EXPECT_EQ(GetAlarmState(2, 0), StateNormal);
}

TEST_F(DeleteWindow, DeletingTheAlarmedLastDeviceMovesNoRecordAndClearsTheIndicator)
{
    // A byte copy of the first two records. Removing the last device has nothing to move down, so
    // they must come out identical.
    ComponentRecord before[2];
    std::memcpy(before, Project.Components, sizeof before);
    FMain->DeleteComponent(2);
    EXPECT_EQ(Project.DeviceCount, 2u);
    EXPECT_EQ(std::memcmp(before, Project.Components, sizeof before), 0);
    EXPECT_EQ(Project.Groups[0].DeviceCount, 1u);
    // The deleted device held the only alarm, so the indicator goes back to the window's base
    // colour.
    EXPECT_EQ(Background(Views().AlarmVal), FMain->palette().color(QPalette::Base));

    // Index 2 now equals the device count and is past the end, so the call must leave the project
    // unchanged.
    FMain->DeleteComponent(2); // no such device
    EXPECT_EQ(Project.DeviceCount, 2u);
}

TEST_F(DeleteWindow, SwappedDevicesTakeTheirReadingsAndAlarmsAlong)
{
    std::swap(Project.Components[0], Project.Components[2]);
    // Readings and alarm states are kept apart from the records, by device index. Swapping the
    // records alone would leave the reading of 30 and its alarm II with the wrong device.
    SwapDeviceRuntimeRows(0, 2);
    EXPECT_EQ(CurrentValues[0][0].load(), 30.0f);
    EXPECT_EQ(CurrentValues[2][0].load(), 10.0f);
    EXPECT_EQ(GetAlarmState(0, 0), StateAlarm2);
    EXPECT_EQ(GetAlarmState(2, 0), StateNormal);
}

} // namespace
} // namespace zorva::test

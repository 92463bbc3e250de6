#include "ViewsFixture.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/MapArea.h"
#include "views/ValueDisplay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <cstring>
#include <utility>

namespace zorva::test {
namespace {

TEST(MapClamp, KeepsTheMapOverItsPage)
{
    struct Case {
        QPoint proposed;
        QSize map;
        QPoint placed;
    };
    const QSize page(757, 673);
    const Case cases[] = {
        {{100, 50}, {2000, 2000}, {0, 0}},         {{-5000, -5000}, {2000, 2000}, {-1243, -1327}},
        {{-10, -20}, {2000, 2000}, {-10, -20}},    {{0, 0}, {100, 100}, {657, 573}},
        {{-500, -500}, {100, 100}, {657, 573}},    {{-100, 10}, {757, 1000}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClampMapPosition(c.proposed, page, c.map), c.placed) << c.proposed.x() << "," << c.proposed.y();
}

class MapAreaTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        Project.bmp_x = 2000;
        Project.bmp_y = 2000;
        LoadMapBackground();
        FMain->Controls().MapPanel->move(0, 0);
    }

    static QPoint MapPos() { return FMain->Controls().MapPanel->pos(); }
    static QSize PageSize() { return FMain->Controls().PageMapPanel->size(); }
};

TEST_F(MapAreaTest, FormResizeClampsTheMapToItsPage)
{
    FMain->Controls().MapPanel->move(-5000, -5000);
    FMain->FormResize();
    EXPECT_EQ(MapPos(), QPoint(PageSize().width() - 2000, PageSize().height() - 2000));

    Project.bmp_x = 100;
    Project.bmp_y = 100;
    LoadMapBackground();
    FMain->FormResize();
    EXPECT_EQ(MapPos(), QPoint(PageSize().width() - 100, PageSize().height() - 100));
}

TEST_F(MapAreaTest, MapShowingItsRightEdgeFollowsAWiderWindow)
{
    MoveMapPanel(-100000, 0);
    ASSERT_EQ(MapPos().x(), PageSize().width() - 2000);
    const QSize window = FMain->size();
    const int wide = PageSize().width() + 120;
    FMain->resize(window.width() + 120, window.height());
    ASSERT_TRUE(WaitFor([wide] { return PageSize().width() == wide; }));
    EXPECT_EQ(MapPos().x(), wide - 2000);

    const int left = MapPos().x();
    FMain->resize(window);
    ASSERT_TRUE(WaitFor([wide] { return PageSize().width() == wide - 120; }));
    EXPECT_EQ(MapPos().x(), left);
}

TEST_F(MapAreaTest, LeftDragOnTheBackgroundPansTheMap)
{
    QWidget *image = FMain->Controls().MapPanelImage;
    SendMouse(image, QEvent::MouseButtonPress, {500, 400}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(FMain->MapClickX, 500);
    EXPECT_EQ(FMain->MapClickY, 400);
    SendMouse(image, QEvent::MouseMove, {450, 380}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(MapPos(), QPoint(-50, -20));
    // The pointer has stayed over the grabbed point; the image moved under it.
    SendMouse(image, QEvent::MouseMove, {460, 390}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(MapPos(), QPoint(-90, -30));
    SendMouse(image, QEvent::MouseMove, {5000, 5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(MapPos(), QPoint(0, 0));
    SendMouse(image, QEvent::MouseButtonRelease, {5000, 5000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(FMain->MapPanning);
    SendMouse(image, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(MapPos(), QPoint(0, 0));
}

TEST_F(MapAreaTest, RightClickOpensTheMapMenuWithoutPanningOrPlacing)
{
    const ScopedMenu menu(FMain->PopupMenuPanel);
    QWidget *image = FMain->Controls().MapPanelImage;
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
    EXPECT_EQ(menu->geometry().topLeft(), image->mapToGlobal(QPoint(40, 30)));
    menu->close();
}

TEST_F(MapAreaTest, BackgroundComesFromTheProjectFolderOrNowhere)
{
    auto useProject = [](const char *name, uint32_t useBitmap) {
        CopyStringToWideBuffer(Project.ProjectName, QString::fromUtf8(name));
        Project.UseBitmap = useBitmap;
        LoadMapBackground();
        return FMain->Controls().MapPanelImage->pixmap();
    };
    QDir().mkpath(QStringLiteral("Projects/Tlo/Bitmap"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QStringLiteral("Projects/Tlo/Bitmap/background.bmp"), "BMP"));
    QDir().mkpath(QStringLiteral("Projects/Zly/Bitmap"));
    WriteWholeFile(QStringLiteral("Projects/Zly/Bitmap/background.bmp"), QByteArray("BM not a bitmap"));
    Project.bmp_x = 800;
    Project.bmp_y = 600;

    EXPECT_EQ(useProject("Tlo", 1).size(), QSize(300, 200));
    EXPECT_EQ(FMain->Controls().MapPanel->size(), QSize(800, 600));
    EXPECT_EQ(FMain->Controls().MapPanelImage->geometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(useProject("Tlo", 0).isNull());
    useProject("Tlo", 1);
    EXPECT_TRUE(useProject("Inny", 1).isNull()); // not the picture of the project before
    useProject("Tlo", 1);
    EXPECT_TRUE(useProject("Zly", 1).isNull());
    EXPECT_TRUE(useProject("..", 1).isNull());
    EXPECT_EQ(FMain->Controls().MapPanel->size(), QSize(800, 600));
}

// Three devices with readings 10, 20 and 30; device 0 in group 1, subgroup 2; device 2 in a
// delayed alarm II that has been raised.
class DeleteTest : public MapAreaTest {
protected:
    void SetUp() override
    {
        MapAreaTest::SetUp();
        ComponentRecord first = MakeDevice({1, 1, 0, 0}, 1);
        first.Group = 1;
        first.SubGroup = 2;
        Project.Groups[0].DeviceCount = 1;
        Project.Groups[0].SubGroupDeviceCount[1] = 1;
        ComponentRecord second = MakeDevice({1, 1, 0, 0}, 2);
        second.Left = 10;
        ComponentRecord third = MakeDevice({1, 1, 0, 0}, 3);
        third.Alarm2HI[0] = 25;
        third.Left = 20;
        UseDevices({first, second, third});
        Project.Alarm2Time = 5;
        for (uint32_t d = 0; d < 3; ++d) {
            SetReading(d, 0, 10.0f * static_cast<float>(d + 1));
            ShowValue(d, 0);
        }
        for (int second = 0; second < 5; ++second)
            CountDownAlarmDelays();
        ASSERT_EQ(Label(QStringLiteral("ValValue1002"))->text(), QStringLiteral("30 [bar] [!2]"));
    }
};

TEST_F(DeleteTest, DeletingTheFirstMovesTheOthersDownWithTheirRowsAndPlaces)
{
    Control(QStringLiteral("ComponentPanel001"))->move(200, 100);
    FMain->DeleteComponent(0);

    EXPECT_EQ(Project.DeviceCount, 2u);
    EXPECT_EQ(Project.Groups[0].DeviceCount, 0u);
    EXPECT_EQ(Project.Groups[0].SubGroupDeviceCount[1], 0u);
    EXPECT_EQ(WideBufferToString(Project.Components[2].Name), QStringLiteral("Urządzenie 3")); // left as it was
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel000"))->text(), QStringLiteral("Urządzenie 2"));
    EXPECT_EQ(Label(QStringLiteral("ComponentLabel001"))->text(), QStringLiteral("Urządzenie 3"));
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
    EXPECT_EQ(Background(Control(QStringLiteral("ComponentPanel001"))), BgrColor(Project.Components[1].Panel[2]));
    QCoreApplication::processEvents();
    EXPECT_EQ(Background(FMain->Controls().AlarmVal), QColor(Qt::red));
    EXPECT_EQ(CurrentValues[2][0].load(), NoValue);
    EXPECT_EQ(GetAlarmState(2, 0), StateNormal);
}

TEST_F(DeleteTest, DeletingTheAlarmedLastDeviceMovesNoRecordAndClearsTheIndicator)
{
    ComponentRecord before[2];
    std::memcpy(before, Project.Components, sizeof before);
    FMain->DeleteComponent(2);
    EXPECT_EQ(Project.DeviceCount, 2u);
    EXPECT_EQ(std::memcmp(before, Project.Components, sizeof before), 0);
    EXPECT_EQ(Project.Groups[0].DeviceCount, 1u);
    EXPECT_EQ(Background(FMain->Controls().AlarmVal), FMain->palette().color(QPalette::Base));

    FMain->DeleteComponent(2); // no such device
    EXPECT_EQ(Project.DeviceCount, 2u);
}

TEST_F(DeleteTest, SwappedDevicesTakeTheirReadingsAndAlarmsAlong)
{
    std::swap(Project.Components[0], Project.Components[2]);
    SwapDeviceRuntimeRows(0, 2);
    EXPECT_EQ(CurrentValues[0][0].load(), 30.0f);
    EXPECT_EQ(CurrentValues[2][0].load(), 10.0f);
    EXPECT_EQ(GetAlarmState(0, 0), StateAlarm2);
    EXPECT_EQ(GetAlarmState(2, 0), StateNormal);
}

TEST_F(ViewsTest, MapWithPanelsLooksRight)
{
    // The device editor's colours for a new device.
    auto device = [](DeviceShape shape, int n, int left, int top) {
        ComponentRecord d = MakeDevice(shape, n);
        const uint32_t description[] = {0xFFFFFF, 0xC1D6FF, 0xB7B7FF, 0xFFDFBF};
        const uint32_t big[] = {0x000000, 0x4080FF, 0x0000FF, 0xFF8000};
        for (uint32_t s = 0; s < DisplayStateCount; ++s) {
            d.Panel[s] = 0x000000;
            d.Description[s] = d.ValueSmall[s] = description[s];
            d.ValueBig[s] = big[s];
        }
        d.Left = left;
        d.Top = top;
        return d;
    };
    ComponentRecord boiler = device({3, 2, 1, 14}, 1, 20, 20);
    CopyStringToWideBuffer(boiler.Comment, QStringLiteral("hala 2"));
    boiler.Alarm1HI[1] = 70;
    UseDevices({boiler, device({4, 1, 0, 18}, 2, 260, 20), device({2, 0, 3, 10}, 3, 20, 330)});
    Project.Components[2].Panel[0] = 0x604020;
    CreateComponentPanel(Project.Components[2], 2, false);
    const float readings[][4] = {{21.5f, 75.25f, 3.0f}, {1.0f, 2.5f, NoValue, 4.0f}, {230.0f, 0.5f}};
    for (uint32_t d = 0; d < 3; ++d) {
        for (uint32_t v = 0; v < Project.Components[d].Count; ++v) {
            SetReading(d, v, readings[d][v]);
            ShowValue(d, v);
        }
    }
    FMain->Controls().ButtonMap->click();
    QCoreApplication::processEvents();
    const QImage shot = FMain->grab().toImage();
    if (const QByteArray path = qgetenv("ZORVA_VIEWS_GRAB"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));

    QWidget *panel = Control(QStringLiteral("ComponentPanel002"));
    const QPoint corner = panel->mapTo(FMain, QPoint(panel->width() - 2, panel->height() - 2));
    EXPECT_EQ(shot.pixelColor(corner), BgrColor(0x604020));
    EXPECT_EQ(Label(QStringLiteral("ValValue2000"))->text(), QStringLiteral("75,3 [bar] [!1]"));
    EXPECT_EQ(Background(FMain->Controls().AlarmCom), QColor(Qt::red)); // the missing reading, painted above
}

} // namespace
} // namespace zorva::test

/*
 * Checks where the map may lie over its page, which background picture a project gets, and how a
 * map with device panels is drawn. The clamp test is plain arithmetic, while the others run on the
 * real widgets through ViewsTest. They follow one path: fill the global Project, call the loader
 * or panel builder, then read the widgets back. Project has to be filled first, because the loader
 * and builder take their settings from it.
 */
#include "ViewsFixture.h"

#include "views/ComponentPanels.h"
#include "views/MapArea.h"
#include "views/ValueDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

namespace zorva::test {
namespace {

TEST(MapClamp, KeepsTheMapOverItsPage)
{
    // The expected place is, per axis, min(proposed, 0) raised to at least page minus map. For x
    // with the 2000 wide map the lower bound is 757 - 2000 = -1243, so -5000 becomes -1243 and 100
    // becomes 0. A map smaller than the page has a positive bound, 757 - 100 = 657, which wins for
    // every proposal and puts the map against the right and bottom edges.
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
        UseMap(2000, 2000);
    }
};

TEST_F(MapAreaTest, BackgroundComesFromTheProjectFolderOrNowhere)
{
    auto useProject = [](const char *name, uint32_t useBitmap) {
        CopyStringToWideBuffer(Project.ProjectName, QString::fromUtf8(name));
        Project.UseBitmap = useBitmap;
        LoadMapBackground();
        return Views().MapPanelImage->pixmap();
    };
    QDir().mkpath(QStringLiteral("Projects/Tlo/Bitmap"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QStringLiteral("Projects/Tlo/Bitmap/background.bmp"), "BMP"));
    QDir().mkpath(QStringLiteral("Projects/Zly/Bitmap"));
    // This file exists but cannot be decoded, so it covers a failed load as distinct from a
    // missing file.
    WriteWholeFile(QStringLiteral("Projects/Zly/Bitmap/background.bmp"), QByteArray("BM not a bitmap"));
    // The panel takes its size from these fields and not from the picture: the 300 by 200 bitmap
    // ends up on an 800 by 600 panel.
    Project.bmp_x = 800;
    Project.bmp_y = 600;

    EXPECT_EQ(useProject("Tlo", 1).size(), QSize(300, 200));
    EXPECT_EQ(Views().MapPanel->size(), QSize(800, 600));
    EXPECT_EQ(Views().MapPanelImage->geometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(useProject("Tlo", 0).isNull());
    // Loading the good picture again before each failing project matters: a null pixmap then
    // proves that the old picture was removed, not merely that none was ever set.
    useProject("Tlo", 1);
    EXPECT_TRUE(useProject("Inny", 1).isNull()); // not the picture of the project before
    useProject("Tlo", 1);
    EXPECT_TRUE(useProject("Zly", 1).isNull());
    EXPECT_TRUE(useProject("..", 1).isNull());
    EXPECT_EQ(Views().MapPanel->size(), QSize(800, 600));
}

TEST_F(ViewsTest, MapWithPanelsLooksRight)
{
    // The device editor's colours for a new device.
    auto device = [](DeviceShape shape, int n, int left, int top) {
        ComponentRecord d = MakeDevice(shape, n);
        // Both colour arrays are indexed by display state and hold four entries, so
        // DisplayStateCount must not exceed four.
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
    // The reading of 75.25 given to this value below is above 70, which is what puts the [!1]
    // marker in its text.
    boiler.Alarm1HI[1] = 70;
    UseDevices({boiler, device({4, 1, 0, 18}, 2, 260, 20), device({2, 0, 3, 10}, 3, 20, 330)});
    // The colour is changed after UseDevices has built the panels, so this panel has to be created
    // again to take it.
    Project.Components[2].Panel[0] = 0x604020;
    CreateComponentPanel(Project.Components[2], 2, false);
    // Short rows are filled with zeros, and the loop reads just Count entries of each: three, four
    // and two.
    const float readings[][4] = {{21.5f, 75.25f, 3.0f}, {1.0f, 2.5f, NoValue, 4.0f}, {230.0f, 0.5f}};
    for (uint32_t d = 0; d < 3; ++d) {
        for (uint32_t v = 0; v < Project.Components[d].Count; ++v) {
            SetReading(d, v, readings[d][v]);
            ShowValue(d, v);
        }
    }
    ShowPage(Views().MapPanel);
    QCoreApplication::processEvents();
    const QImage shot = Views().Window->grab().toImage();
    if (const QByteArray path = qgetenv("ZORVA_VIEWS_GRAB"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));

    QWidget *panel = Control(QStringLiteral("ComponentPanel002"));
    // The grab covers the whole window, so the point near the panel's bottom right corner is
    // translated to window coordinates before its pixel is read.
    const QPoint corner = panel->mapTo(Views().Window, QPoint(panel->width() - 2, panel->height() - 2));
    EXPECT_EQ(shot.pixelColor(corner), BgrColor(0x604020));
    EXPECT_EQ(Label(QStringLiteral("ValValue2000"))->text(), QStringLiteral("75,3 [bar] [!1]"));
    EXPECT_EQ(Background(Views().AlarmCom), QColor(Qt::red)); // the missing reading, painted above
}

} // namespace
} // namespace zorva::test

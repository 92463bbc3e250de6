#include "ViewsFixture.h"

#include "SmallDisk.h"

#include "views/Charts.h"
#include "views/MinMaxReset.h"
#include "views/Tables.h"
#include "views/chart/ChartPainter.h"
#include "views/chart/LineDashes.h"
#include "views/chart/PlotLibrary.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace zorva::test {
namespace {

QDateTime Time(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second));
}

// Pixels of exactly this colour inside the rectangle.
int CountColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return count;
}

class ChartsTest : public ViewsTest {
protected:
    static TimeChart &Chart() { return *Views().Chart; }
    static QCustomPlot *Plot() { return Views().Chart->Plot(); }
    static QListView *Legend() { return Views().Chart->Legend(); }
    static QDateTime AxisTime(double key) { return QCPAxisTickerDateTime::keyToDateTime(key); }
    static std::pair<QDateTime, QDateTime> Window()
    {
        const QCPRange range = Plot()->xAxis->range();
        return {AxisTime(range.lower), AxisTime(range.upper)};
    }
    static void Step(const QDateTime &time)
    {
        AddOnlineBufferRow(ToDateTimeValue(time));
        RefreshChart(Chart());
    }
    static const ChartLine *Line(uint32_t device, uint32_t value) { return ChartSeriesOf(Chart(), device, value); }
    static QVector<QPointF> Points(uint32_t device, uint32_t value) { return ChartPointsOf(Chart(), device, value); }
    static qsizetype LineCount() { return Chart().Store().LineCount(); }
    static QVariant LegendData(int row, int role) { return Legend()->model()->index(row, 0).data(role); }
    void ShowChartPage()
    {
        ShowPage(Views().Chart);
        ASSERT_TRUE(Views().Chart->isVisible());
        QCoreApplication::processEvents();
    }
    // A user's click on the check box of a legend row.
    static void ClickLegendCheckBox(int row)
    {
        QListView *legend = Legend();
        QStyleOptionViewItem option;
        option.initFrom(legend);
        option.rect = legend->visualRect(legend->model()->index(row, 0));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                          QStyleOptionViewItem::HasDecoration;
        const QPoint at =
            legend->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, legend).center();
        SendMouse(legend->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(legend->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // One device of two values, both lines `size` wide: value 1 solid red, value 2 blue of `blueType`.
    void UseRedAndBlueLines(uint32_t size, uint32_t blueType)
    {
        ComponentRecord device = MakeDevice({2}, 1);
        device.ChartColor[0] = 0x0000FF; // blue-green-red
        device.ChartColor[1] = 0xFF0000;
        device.ChartSize[0] = size;
        device.ChartSize[1] = size;
        device.ChartType[1] = blueType;
        UseDevices({device});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
    }
    // Pixels of the line's colour the plot shows once pending redraws are done.
    static int DrawnPixels(const QColor &colour)
    {
        QCoreApplication::processEvents();
        const QImage image = Plot()->grab().toImage();
        return CountColour(image, image.rect(), colour);
    }
};

TEST_F(ChartsTest, OneLinePerValueWithItsNameAndColourInTheLegend)
{
    ComponentRecord boiler = MakeDevice({2}, 1);
    CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
    CopyStringToWideBuffer(boiler.ValueName[0], QStringLiteral("Temperatura"));
    boiler.ChartColor[0] = 0x0000FF; // red, blue-green-red
    boiler.ChartColor[1] = 0xFF0000;
    UseDevices({boiler, MakeDevice({3}, 2)});
    SetupCharts(Chart(), Project);

    EXPECT_EQ(LineCount(), 5);
    const ChartLine *first = Line(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("Kocioł # Temperatura [bar]"));
    EXPECT_EQ(first->pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(Line(0, 1)->pen.color(), QColor(0, 0, 255));
    EXPECT_EQ(Line(1, 2)->name, QStringLiteral("Urządzenie 2 # Wartość 3 [bar]"));
    EXPECT_EQ(Line(1, 3), nullptr);
    EXPECT_EQ(Line(2, 0), nullptr);

    // One legend row per line in device and value order, written in its line's colour, checked.
    ASSERT_EQ(Legend()->model()->rowCount(), 5);
    EXPECT_EQ(LegendData(0, Qt::DisplayRole).toString(), QStringLiteral("Kocioł # Temperatura [bar]"));
    EXPECT_EQ(LegendData(0, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(LegendData(0, Qt::DecorationRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(LegendData(1, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(LegendData(4, Qt::DisplayRole).toString(), QStringLiteral("Urządzenie 2 # Wartość 3 [bar]"));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(LegendData(row, Qt::CheckStateRole).toInt(), Qt::Checked) << row;
    // The legend is the list below the plot, not one drawn inside it.
    EXPECT_FALSE(Plot()->legend->visible());
}

TEST_F(ChartsTest, LineWidthAndStyleFollowTheValueSettings)
{
    struct Case {
        uint32_t size;
        uint32_t type;
        int width;
        Qt::PenStyle style;
    };
    const Case cases[] = {
        {0, 0, 1, Qt::SolidLine},  {1, 1, 2, Qt::DotLine},     {2, 2, 3, Qt::DashLine},
        {3, 3, 4, Qt::DashDotLine}, {8, 4, 9, Qt::SolidLine}, // type 4 is not offered by the editor
        {12, 99, 9, Qt::SolidLine}, // out of range: the widest line, solid
    };
    ComponentRecord device = MakeDevice({6}, 1);
    for (uint32_t v = 0; v < 6; ++v) {
        device.ChartSize[v] = cases[v].size;
        device.ChartType[v] = cases[v].type;
    }
    UseDevices({device});
    SetupCharts(Chart(), Project);
    for (uint32_t v = 0; v < 6; ++v) {
        const ChartLine *line = Line(0, v);
        ASSERT_TRUE(line) << v;
        EXPECT_EQ(line->pen.width(), cases[v].width) << v;
        EXPECT_EQ(line->pen.style(), cases[v].style) << v;
    }
}

// A wide dotted line shows its gaps along the whole line.
TEST_F(ChartsTest, WideLinesAreDrawnWithTheirDots)
{
    Project.ChartSize = 200;
    UseRedAndBlueLines(2, 1);
    for (int s = 0; s < 200; s += 10) {
        SetReading(0, 0, s % 20 == 0 ? 140.0f : 170.0f);
        SetReading(0, 1, s % 20 == 0 ? -20.0f : 10.0f);
        AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s)));
    }
    ShowChartPage();
    RefreshChart(Chart());
    const int solid = DrawnPixels(QColor(255, 0, 0));
    const int dotted = DrawnPixels(QColor(0, 0, 255));
    EXPECT_GT(solid, 19 * 40 * 3); // nineteen segments of some 40 pixels, three pixels wide
    EXPECT_LT(dotted, solid * 3 / 4);
    EXPECT_GT(dotted, solid / 4);
}

TEST_F(ChartsTest, RebuildDropsTheLinesItRemovesWithTheirPoints)
{
    UseDevices({MakeDevice({3}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    SetReading(0, 0, 5.0f);
    Step(Time(10, 0, 0));
    ASSERT_TRUE(Line(0, 2));
    ASSERT_EQ(Points(0, 0).size(), 1);
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    EXPECT_EQ(LineCount(), 1);
    EXPECT_EQ(Legend()->model()->rowCount(), 1);
    EXPECT_EQ(Line(0, 2), nullptr);
    EXPECT_EQ(Points(0, 0).size(), 0);
    EXPECT_EQ(StoredChartSteps(Chart()), 0);
}

TEST_F(ChartsTest, WindowStaysFromTheFirstStepUntilFullThenFollows)
{
    Project.ChartSize = 3600;
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    const QDateTime built = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(Window().first.secsTo(built)), 2);
    EXPECT_EQ(Window().first.secsTo(Window().second), 3600);
    EXPECT_EQ(Plot()->yAxis->range().lower, -100.0);
    EXPECT_EQ(Plot()->yAxis->range().upper, 200.0);

    // Readings that turn at every step: each one stays a point of the line.
    SetReading(0, 0, 1.0f);
    Step(Time(10, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 0), Time(11, 0, 0)));
    SetReading(0, 0, 50.0f);
    Step(Time(10, 59, 59));
    SetReading(0, 0, 1.0f);
    Step(Time(11, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 0), Time(11, 0, 0)));
    SetReading(0, 0, 50.0f);
    Step(Time(11, 0, 30));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 30), Time(11, 0, 30)));
    // The first step has left the window and is dropped with its point.
    EXPECT_EQ(StoredChartSteps(Chart()), 3);
    EXPECT_EQ(Points(0, 0).size(), 3);
    EXPECT_EQ(AxisTime(Points(0, 0)[0].x()), Time(10, 59, 59));
}

TEST_F(ChartsTest, StoreHoldsOnlyTheWindowOverLongRuns)
{
    Project.ChartSize = 600;
    UseDevices({MakeDevice({2}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    const QDateTime start = Time(0, 0, 0);
    for (int s = 0; s < 3 * 3600; s += 10) {
        SetReading(0, 0, s % 20 == 0 ? 5.0f : 50.0f);
        AddOnlineBufferRow(ToDateTimeValue(start.addSecs(s)));
    }
    EXPECT_EQ(StoredChartSteps(Chart()), 61);
    RefreshChart(Chart());
    EXPECT_EQ(Points(0, 0).size(), 61);
    EXPECT_EQ(Points(0, 1).size(), 0); // never read: no points
}

// A full hour of steps on a narrower plot: at most two points per pixel column, and the extremes
// of every column are kept, so the line looks the same.
TEST_F(ChartsTest, ManyStepsAreThinnedToThePlotWidth)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    const QDateTime start = Time(10, 0, 0);
    for (int s = 0; s < 3600; ++s) {
        SetReading(0, 0, s % 7 == 0 ? 150.0f : static_cast<float>(s % 5));
        AddOnlineBufferRow(ToDateTimeValue(start.addSecs(s)));
    }
    RefreshChart(Chart());
    const QVector<QPointF> points = Points(0, 0);
    const int columns = std::max(Plot()->axisRect()->width(), Plot()->width());
    ASSERT_LT(2 * columns, 3600);
    EXPECT_LE(points.size(), 2 * columns);
    EXPECT_GT(points.size(), columns / 2);
    double low = 1000.0;
    double high = -1000.0;
    double previous = 0.0;
    for (const QPointF &p : points) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
        EXPECT_GT(p.x(), previous);
        previous = p.x();
    }
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 150.0);
}

// A steady or evenly changing reading draws the same line from the points where it turns. The
// line is thinned in stretches of 32 columns, each on its own, so the ends of a stretch are kept too:
// the 100 steps here span two at most.
TEST_F(ChartsTest, StraightRunsKeepOnlyTheirEnds)
{
    struct Case {
        const char *name;
        std::function<float(int)> reading;
        QList<double> kept; // the values of the points where the line turns
    };
    QList<double> zigzag;
    for (int s = 0; s < 100; ++s)
        zigzag.append(s % 2 == 0 ? 0.0 : 100.0);
    const Case cases[] = {
        {"steady", [](int) { return 20.0f; }, {20.0, 20.0}},
        {"rising", [](int s) { return static_cast<float>(s); }, {0.0, 99.0}},
        {"up then down", [](int s) { return static_cast<float>(s <= 50 ? s : 100 - s); }, {0.0, 50.0, 1.0}},
        {"a step", [](int s) { return s < 50 ? 10.0f : 150.0f; }, {10.0, 10.0, 150.0, 150.0}},
        {"turning at every step", [](int s) { return s % 2 == 0 ? 0.0f : 100.0f; }, zigzag},
    };
    // Half a pixel of the plot as shown.
    ShowChartPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UseDevices({MakeDevice({1}, 1)});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
        for (int s = 0; s < 100; ++s) {
            SetReading(0, 0, c.reading(s));
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s)));
        }
        RefreshChart(Chart());
        const QVector<QPointF> points = Points(0, 0);
        // Each point kept is the reading of its step; the turning points are kept, in order.
        qsizetype turning = 0;
        for (const QPointF &p : points) {
            const int step = static_cast<int>(Time(10, 0, 0).secsTo(AxisTime(p.x())));
            EXPECT_EQ(p.y(), c.reading(step)) << "step " << step;
            if (turning < c.kept.size() && p.y() == c.kept[turning])
                ++turning;
        }
        EXPECT_EQ(turning, c.kept.size());
        EXPECT_LE(points.size(), c.kept.size() + 2);
        ASSERT_FALSE(points.isEmpty());
        EXPECT_EQ(AxisTime(points.front().x()), Time(10, 0, 0));
        EXPECT_EQ(AxisTime(points.back().x()), Time(10, 1, 39));
    }
}

TEST_F(ChartsTest, ReadingsAreHeldInsideTheValueAxisAndMissingOnesMakeNoPoint)
{
    UseDevices({MakeDevice({4}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    SetReading(0, 0, 250.0f);
    SetReading(0, 1, -150.0f);
    SetReading(0, 2, std::numeric_limits<float>::quiet_NaN());
    SetReading(0, 3, NoValue);
    Step(Time(10, 0, 0));
    ASSERT_EQ(Points(0, 0).size(), 1);
    EXPECT_EQ(Points(0, 0)[0].y(), 200.0);
    EXPECT_EQ(Points(0, 1)[0].y(), -100.0);
    EXPECT_EQ(Points(0, 2).size(), 0);
    EXPECT_EQ(Points(0, 3).size(), 0);
    EXPECT_EQ(GridCell(Views().ProjectTable, 2, 1), QStringLiteral("250 [bar]"));
}

TEST_F(ChartsTest, ResetClearsThePointsAndRestartsTheWindow)
{
    Project.ChartDays = 1;
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    SetReading(0, 0, 1.0f);
    Step(Time(10, 0, 0));
    m_dialogs.Answer(DialogResult::Yes);
    ResetChartCommand(Chart());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Czy na pewno chcesz zresetować wykres?"));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Resetuj wykres"));
    EXPECT_EQ(Points(0, 0).size(), 0);
    EXPECT_EQ(StoredChartSteps(Chart()), 0);
    // Until the next step the window is ChartSize wide, without the days.
    EXPECT_EQ(Window().first.secsTo(Window().second), 3600);
    Step(Time(12, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(12, 0, 0), Time(12, 0, 0).addSecs(86400 + 3600)));
    EXPECT_EQ(Points(0, 0).size(), 1);
}

TEST_F(ChartsTest, TimeAxisFormats)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QStringList expected = {"05-03-24\n14:07:09", "05-03-24\n14:07", "05-03\n14:07", "05-03-24",
                                  "05-03 \\ 14",        "05-03 \\ 14:07", "14:07:09",     "14:07"};
    for (uint32_t label = 0; label < 9; ++label)
        EXPECT_EQ(t.toString(ChartTimeFormat(label)), expected[static_cast<int>(label < 8 ? label : 0)]) << label;
    Project.ChartXLabel = 6;
    SetupCharts(Chart(), Project);
    const auto ticker = Plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->dateTimeFormat(), QStringLiteral("hh:mm:ss"));
}

// A refresh after a step paints only the columns that changed, and the picture is the one that
// drawing every line afresh gives: with the window moving on and dropping buckets, lines of every
// width and style, a line with a gap in its readings and one whose readings stop.
TEST_F(ChartsTest, ARefreshAfterStepsDrawsWhatAWholeDrawingDraws)
{
    struct Case {
        const char *name;
        uint32_t window; // ChartSize, seconds
        int steps;
        int every; // seconds between steps
    };
    const Case cases[] = {
        {"a minute's window: moving on and dropping at each step", 60, 150, 1},
        {"ten minutes' window filling: steps a pixel apart", 600, 400, 1},
        {"an hour's window, a step every 37 s", 3600, 140, 37},
    };
    ShowChartPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project.ChartSize = c.window;
        ComponentRecord device = MakeDevice({9}, 1);
        for (uint32_t v = 0; v < 9; ++v) {
            device.ChartColor[v] = 0x1F0000u * (v + 1) + 0x3300u * (v % 3) + 0x40u * v;
            device.ChartSize[v] = v;
            device.ChartType[v] = v % 4;
        }
        UseDevices({device});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
        const int width = Plot()->axisRect()->width();
        int partial = 0;
        for (int s = 0; s < c.steps; ++s) {
            for (uint32_t v = 0; v < 9; ++v) {
                const bool gap = v == 2 && s >= 40 && s < 90;
                const bool stopped = v == 5 && s >= 60;
                SetReading(0, v,
                           gap || stopped ? NoValue
                                          : static_cast<float>(v * 25.0 + 40.0 * std::sin((s + v * 11) / 9.0) +
                                                               (s % 5 == 0 ? 30.0 : 0.0)));
            }
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s * c.every)));
            RefreshChart(Chart());
            if (s < 2 || s % 3 != 0)
                continue;
            partial += Chart().LastDrawnColumns() < width ? 1 : 0;
            const QImage stepped = Plot()->grab().toImage();
            // Hiding and showing a line draws every line afresh.
            ClickLegendCheckBox(8);
            ClickLegendCheckBox(8);
            ASSERT_EQ(Chart().LastDrawnColumns(), width);
            ASSERT_EQ(Plot()->grab().toImage(), stepped) << "step " << s;
        }
        EXPECT_GT(partial, c.steps / 6);
    }
}

TEST_F(ChartsTest, LegendCheckBoxHidesAndShowsItsLine)
{
    UseRedAndBlueLines(2, 0);
    for (int s = 0; s < 30; ++s) {
        SetReading(0, 0, 50.0f);
        SetReading(0, 1, 120.0f);
        AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, s)));
    }
    ShowChartPage();
    // The legend lies below the plot.
    EXPECT_GE(Legend()->geometry().top(), Plot()->geometry().bottom());
    RefreshChart(Chart());
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    ASSERT_GT(DrawnPixels(red), 0);
    ASSERT_GT(DrawnPixels(blue), 0);

    ClickLegendCheckBox(0);
    EXPECT_FALSE(Line(0, 0)->visible);
    EXPECT_EQ(LegendData(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(DrawnPixels(red), 0);
    EXPECT_GT(DrawnPixels(blue), 0);

    ClickLegendCheckBox(0);
    EXPECT_TRUE(Line(0, 0)->visible);
    EXPECT_EQ(LegendData(0, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_GT(DrawnPixels(red), 0);

    // The choice is not kept over a rebuild: every line is shown again.
    ClickLegendCheckBox(1);
    ASSERT_FALSE(Line(0, 1)->visible);
    SetupCharts(Chart(), Project);
    EXPECT_TRUE(Line(0, 1)->visible);
    EXPECT_EQ(LegendData(1, Qt::CheckStateRole).toInt(), Qt::Checked);
}

// The bitmap is taken from the chart's own page or from any other view: both show the lines of
// the store and the legend, at the chart's size.
TEST_F(ChartsTest, SavesTheChartAsBitmap)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "chart shown" : "chart not shown");
        ComponentRecord device = MakeDevice({2}, 1);
        device.ChartColor[0] = 0x0000FF;
        device.ChartColor[1] = 0x00FF00;
        device.ChartSize[0] = 2;
        UseDevices({device});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
        if (shown)
            ShowChartPage();
        for (int s = 0; s < 30; ++s) {
            SetReading(0, 0, static_cast<float>(s * 5));
            SetReading(0, 1, static_cast<float>(100 - s * 3));
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, s)));
        }
        const QString path = m_work.file(QStringLiteral("online_data.bmp"));
        ASSERT_TRUE(SaveChartBitmap(Chart(), path));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("bmp"));
        EXPECT_EQ(reader.size(), Views().Chart->size());
        ASSERT_FALSE(reader.size().isEmpty());
        const QImage image = reader.read();
        const QColor red(255, 0, 0);
        EXPECT_GT(CountColour(image, Plot()->geometry(), red), 0);
        // The legend's symbols.
        EXPECT_GT(CountColour(image, Legend()->geometry(), red), 0);
        EXPECT_GT(CountColour(image, Legend()->geometry(), QColor(0, 255, 0)), 0);
    }
}

// The lines are drawn from the last one on, in strips of columns on several threads: a later line
// still covers an earlier one across the whole width.
TEST_F(ChartsTest, LaterLinesCoverEarlierOnesAcrossTheWidth)
{
    Project.ChartSize = 30;
    std::vector<ComponentRecord> devices;
    for (int d = 0; d < 20; ++d) {
        ComponentRecord device = MakeDevice({9}, d + 1);
        for (uint32_t v = 0; v < 9; ++v)
            device.ChartColor[v] = 0x0000FF; // red
        devices.push_back(device);
    }
    devices.back().ChartColor[8] = 0xFF0000; // the last line blue
    Project.DeviceCount = static_cast<uint32_t>(devices.size());
    for (size_t d = 0; d < devices.size(); ++d)
        Project.Components[d] = devices[d];
    SetupCharts(Chart(), Project);
    SetupProjectTables();
    for (int s = 0; s <= 30; ++s) {
        for (uint32_t d = 0; d < 20; ++d)
            for (uint32_t v = 0; v < 9; ++v)
                SetReading(d, v, s % 2 == 0 ? 20.0f : 80.0f);
        AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, s)));
    }
    ShowChartPage();
    RefreshChart(Chart());
    QCoreApplication::processEvents();
    const QImage image = Plot()->grab().toImage();
    const QRect area = Plot()->axisRect()->rect();
    // Blue in every tenth of the width, red nowhere.
    for (int tenth = 0; tenth < 10; ++tenth) {
        const QRect part(area.left() + area.width() * tenth / 10, area.top(), area.width() / 10, area.height());
        EXPECT_GT(CountColour(image, part, QColor(0, 0, 255)), 0) << tenth;
    }
    EXPECT_EQ(CountColour(image, image.rect(), QColor(255, 0, 0)), 0);
}

// A steady reading draws a flat line as many rows thick as its width, with gaps along it when
// dotted or dashed.
TEST_F(ChartsTest, FlatLinesAsWideAsTheirWidthWithTheGapsOfTheirStyle)
{
    struct Case {
        uint32_t size;
        uint32_t type;
        int rows;
        bool gaps;
    };
    const Case cases[] = {
        {0, 0, 1, false}, {1, 0, 2, false}, {4, 0, 5, false}, {8, 0, 9, false},
        {0, 1, 1, true},  {2, 1, 3, true},  {8, 2, 9, true},  {8, 3, 9, true},
    };
    Project.ChartSize = 600;
    ShowChartPage();
    const QColor red(255, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width index " << c.size << ", style " << c.type);
        ComponentRecord device = MakeDevice({1}, 1);
        device.ChartColor[0] = 0x0000FF;
        device.ChartSize[0] = c.size;
        device.ChartType[0] = c.type;
        UseDevices({device});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
        for (int s = 0; s <= 600; s += 5) {
            SetReading(0, 0, 50.0f);
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s)));
        }
        RefreshChart(Chart());
        QCoreApplication::processEvents();
        const QImage image = Plot()->grab().toImage();
        int thickest = 0;
        int first = image.width();
        int last = -1;
        int drawn = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int rows = CountColour(image, QRect(x, 0, 1, image.height()), red);
            thickest = std::max(thickest, rows);
            if (rows > 0) {
                first = std::min(first, x);
                last = x;
                ++drawn;
            }
        }
        EXPECT_EQ(thickest, c.rows);
        ASSERT_GT(last - first, 200);
        if (c.gaps)
            EXPECT_LT(drawn, (last - first + 1) * 9 / 10);
        else
            EXPECT_EQ(drawn, last - first + 1);
    }
}

// A dashed line whose start lies under a later line shows, where it comes out, the dashes it has
// when drawn alone: the pattern runs on under the part that is hidden.
TEST_F(ChartsTest, ADashedLineKeepsItsDashesWhereALaterLineStopsCoveringIt)
{
    Project.ChartSize = 600;
    ShowChartPage();
    const QColor red(255, 0, 0);
    // The picture right of `from` seconds, the blue line covering the red one until `until`.
    const auto draw = [&](int until, int from) {
        // Red 1 px and dashed, blue solid and 9 px wide.
        ComponentRecord device = MakeDevice({2}, 1);
        device.ChartColor[0] = 0x0000FF; // blue-green-red
        device.ChartColor[1] = 0xFF0000;
        device.ChartType[0] = 2;
        device.ChartSize[1] = 8;
        UseDevices({device});
        SetupCharts(Chart(), Project);
        SetupProjectTables();
        for (int s = 0; s <= 600; s += 5) {
            SetReading(0, 0, 50.0f);
            SetReading(0, 1, s < until ? 50.0f : 150.0f);
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s)));
        }
        RefreshChart(Chart());
        QCoreApplication::processEvents();
        const QImage image = Plot()->grab().toImage();
        const QRect area = Plot()->axisRect()->rect();
        const int left = area.left() + area.width() * from / 600;
        return image.copy(QRect(left, area.top(), area.right() - left, area.height()));
    };
    for (int until = 200; until < 400; until += 15) {
        SCOPED_TRACE(testing::Message() << "covered until " << until << " s");
        const QImage alone = draw(0, until + 5);
        ASSERT_GT(CountColour(alone, alone.rect(), red), 0);
        ASSERT_LT(CountColour(alone, alone.rect(), red), alone.width() * 9 / 10);
        EXPECT_EQ(draw(until, until + 5), alone);
    }
}

TEST_F(ChartsTest, SaveFailsOnAnUnwritablePath)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    EXPECT_FALSE(SaveChartBitmap(Chart(), m_work.file(QStringLiteral("missing/folder/online_data.bmp"))));
}

// A picture that does not fit on a full disk leaves the earlier picture of the name whole.
TEST_F(ChartsTest, APictureThatDoesNotFitLeavesTheEarlierOne)
{
    // Room for a whole picture of the chart, once the filler is gone.
    SmallDisk disk(m_work.file(QStringLiteral("disk")), 32 * 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts(Chart(), Project);
    const QString path = m_work.file(QStringLiteral("disk/online_data.bmp"));
    const QByteArray earlier(8 * SmallDisk::PageSize, 'e');
    WriteWholeFile(path, earlier);

    disk.Fill(SmallDisk::PageSize);
    EXPECT_FALSE(SaveChartBitmap(Chart(), path));
    EXPECT_EQ(ReadWholeFile(path), earlier);
    EXPECT_EQ(QDir(m_work.file(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "online_data.bmp"}));

    disk.Free();
    ASSERT_TRUE(SaveChartBitmap(Chart(), path));
    EXPECT_EQ(QImageReader(path).format(), QByteArray("bmp"));
}

// The whole picture passes over the blocks of a line that later lines cover, yet paints what drawing
// every segment of every line does: lines over the same range one over the other, lines with gaps,
// flat and stopped ones, peaks, hidden ones, every width and style; in a window of many buckets a
// column and in one of buckets wider than a column. And rising lines a pixel apart whose readings
// stray a little from straight, which thinning draws as long segments that pass their readings by
// up to half a pixel, each line leaving a row or so of the one before it open.
TEST(ChartsTestWholeDrawing, PassingOverCoveredBlocksPaintsWhatEverySegmentPaints)
{
    struct Case {
        const char *name;
        int steps;
        double every; // seconds between steps
        bool ramps;
    };
    const Case cases[] = {{"many buckets a column", 6000, 1.0, false},
                          {"buckets wider than a column", 90, 1.0, false},
                          {"rising lines a pixel apart", 6000, 1.0, true}};
    constexpr int Lines = 72;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartStore store(Lines, -100.0f, 200.0f, 1024);
        std::vector<float> readings(Lines);
        for (int s = 0; s < c.steps; ++s) {
            for (int i = 0; i < Lines; ++i) {
                const float level = -60.0f + 3.5f * static_cast<float>(i % 40);
                float &r = readings[static_cast<size_t>(i)];
                if (c.ramps) {
                    r = -50.0f + 1.2f * static_cast<float>(i % 12) + 150.0f * static_cast<float>(s) / c.steps +
                        0.25f * static_cast<float>((s * 7 + i * 3) % 3 - 1);
                    continue;
                }
                switch (i % 6) {
                case 0: r = static_cast<float>((s * 7 + i * 13) % 250) - 50.0f; break;
                case 1: r = level + 12.0f * std::sin(static_cast<float>(s + i * 50) / 300.0f) + (s * 37 + i) % 7; break;
                case 2: r = level; break;
                case 3: r = s > c.steps / 3 && s < c.steps / 2 ? NoValue : level + (s * 11 + i) % 23; break;
                case 4: r = level + ((s + i * 97) % 500 == 0 ? 90.0f : 0.0f); break;
                default: r = s < c.steps / 3 ? level - static_cast<float>(s % 40) : NoValue; break;
                }
            }
            store.AddStep(1.0e6 + s * c.every, readings);
        }
        PixelGrid grid;
        grid.width = 401;
        grid.height = 251;
        const double from = 1.0e6;
        const double to = 1.0e6 + (c.steps - 1) * c.every;
        grid.scale = (grid.width - 1) / (to - from);
        grid.base = static_cast<int64_t>(std::floor(from * grid.scale + 0.5));
        grid.low = -100.0;
        grid.high = 200.0;
        grid.yScale = (grid.height - 1) / 300.0;
        grid.everyBucket = store.BucketCount() <= 2 * static_cast<qsizetype>(grid.width);
        std::vector<ChartLine> lines(Lines);
        std::vector<Stroke> strokes;
        const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DotLine, Qt::DashLine, Qt::DashDotLine};
        for (int i = 0; i < Lines; ++i) {
            ChartLine &line = lines[static_cast<size_t>(i)];
            line.pen = QPen(QColor::fromRgb(0x203040u + 0x0B0705u * static_cast<uint32_t>(i)), 1 + i % 9,
                            styles[(i / 3) % 4]);
            line.visible = i % 11 != 5;
            strokes.push_back(StrokeOf(line.pen, 1.0));
        }
        const std::vector<ChartStore::ColumnRun> runs = RunsOf(store, grid);
        const RunBlocks blocks(runs);
        ChartThreads threads;
        QImage everySegment(grid.width, grid.height, QImage::Format_ARGB32_Premultiplied);
        std::vector<std::vector<PixelPoint>> batch;
        PaintColumns(threads, batch, everySegment, 0, grid.width, lines, strokes,
                     [&](size_t i, std::vector<PixelPoint> &points) {
                         QVector<QPointF> shown;
                         BlockStarts starts;
                         BlockPoints(store, static_cast<qsizetype>(i), runs, blocks, 0, blocks.block.size(), grid,
                                     shown, &starts);
                         AddPixels(shown, 0, grid, points);
                         AlongInBlocks(points, 0, points.size(), starts, grid, strokes[i].period);
                     });
        QImage whole(grid.width, grid.height, QImage::Format_ARGB32_Premultiplied);
        std::vector<size_t> found(Lines);
        EXPECT_EQ(PaintWhole(threads, whole, store, lines, strokes, grid, runs, blocks,
                             [&](size_t i, const std::vector<LineBlock> &b) { found[i] = b.size(); }),
                  grid.width);
        EXPECT_EQ(whole, everySegment);
        for (int i = 0; i < Lines; ++i)
            EXPECT_EQ(found[static_cast<size_t>(i)] > 0, lines[static_cast<size_t>(i)].visible) << "line " << i;
    }
}

// A dashed line one segment long across many columns shows its pattern from where the pattern stands
// at its first point: a column is drawn where the stretch of the line within it meets a dash.
TEST(ChartsTestWholeDrawing, ADashedSegmentAcrossColumnsDrawsItsPatternFromWhereItStands)
{
    constexpr int Width = 48;
    constexpr float Start = 0.5f;
    constexpr float End = 44.5f;
    constexpr int Row = 5;
    for (const Qt::PenStyle style : {Qt::DotLine, Qt::DashLine, Qt::DashDotLine}) {
        // Where the pattern stands at the first point: never on a dash's end at a column's edge.
        for (const float along : {0.25f, 2.75f, 7.25f}) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", along " << along);
            std::vector<ChartLine> lines(1);
            lines[0].pen = QPen(QColor(255, 0, 0), 1, style);
            const std::vector<Stroke> strokes{StrokeOf(lines[0].pen, 1.0)};
            ChartThreads threads;
            QImage picture(Width, 12, QImage::Format_ARGB32_Premultiplied);
            std::vector<std::vector<PixelPoint>> batch;
            PaintColumns(threads, batch, picture, 0, Width, lines, strokes,
                         [&](size_t, std::vector<PixelPoint> &points) {
                             points = {{Start, Row + 0.5f, along}, {End, Row + 0.5f, along + (End - Start)}};
                         });
            const std::vector<double> &pattern = strokes[0].pattern;
            for (int c = 0; c < Width; ++c) {
                // How far along the line the column's stretch of it lies.
                const double from = along + std::max<double>(c, Start) - Start;
                const double to = along + std::min<double>(c + 1, End) - Start;
                bool dash = false;
                double at = 0.0;
                for (size_t part = 0; c < End && at <= to; part = (part + 1) % pattern.size()) {
                    if (part % 2 == 0 && at <= to && at + pattern[part] >= from)
                        dash = true;
                    at += pattern[part];
                }
                EXPECT_EQ(picture.pixel(c, Row) != 0, dash) << "column " << c;
            }
        }
    }
}

// A dashed line one pixel wide finds its columns' rows from the same cut as its pieces, and draws
// what finding every column's rows first draws: lines that turn within a column and run across
// several, on places that fall on the pixels' edges and between them, over a picture that earlier
// lines have covered in part, steep pieces across long covered runs among them, in every dashed
// style.
TEST(ChartsTestWholeDrawing, AThinDashedLineDrawsWhatFindingItsRowsFirstDraws)
{
    constexpr int Width = 64;
    constexpr int Height = 80;
    uint32_t seed = 20261218u;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto between = [&](float from, float to) {
        return from + (to - from) * static_cast<float>(next() % 100000u) / 100000.0f;
    };
    QImage general(Width, Height, QImage::Format_ARGB32_Premultiplied);
    general.fill(0u);
    QImage thin = general;
    const QImage blank = general;
    const qsizetype stride = general.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    PixelWords generalWords(reinterpret_cast<uint32_t *>(general.bits()), stride, Height, 0, Width);
    PixelWords thinWords(reinterpret_cast<uint32_t *>(thin.bits()), stride, Height, 0, Width);
    const auto drawBoth = [&](const std::vector<PixelPoint> &points, const Stroke &stroke) {
        RowCoverage generalRows(0, Width);
        RowCoverage thinRows(0, Width);
        LineDashes generalDashes;
        LineDashes thinDashes;
        ASSERT_TRUE(generalRows.Find(points, 1, generalWords));
        generalDashes.Draw(points, stroke, generalRows, generalWords);
        ASSERT_TRUE(thinRows.Span(points, 1, thinWords));
        thinDashes.DrawThin(points, stroke, thinRows, thinWords);
        ASSERT_EQ(thin, general);
    };
    // A segment whose place on the first column's edge, 11 less 2^-22, is 11 as a float: the centre
    // line's rows there end at row 10, its piece's at row 11. With row 10 covered, the column shows
    // nothing of the line.
    generalWords.Cover(0, 10, 10, 0xff808080u);
    thinWords.Cover(0, 10, 10, 0xff808080u);
    drawBoth({{0.5f, 10.5f, 0.0f}, {2.5f, 12.5f - 0x1p-20f, 2.8f}},
             StrokeOf(QPen(QColor(255, 0, 0), 1, Qt::DashLine), 1.0));
    EXPECT_EQ(general.pixel(0, 11), 0u);
    EXPECT_NE(general.pixel(1, 11), 0u);
    // Earlier lines: runs of rows here and there, some of them long.
    for (int k = 0; k < 80; ++k) {
        const int column = static_cast<int>(next() % Width);
        const int top = static_cast<int>(next() % Height);
        const int bottom = std::min(Height - 1, top + static_cast<int>(next() % (k % 4 == 0 ? 56u : 16u)));
        generalWords.Cover(column, top, bottom, 0xff808080u);
        thinWords.Cover(column, top, bottom, 0xff808080u);
    }
    const Qt::PenStyle styles[] = {Qt::DotLine, Qt::DashLine, Qt::DashDotLine};
    for (int line = 0; line < 150; ++line) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        const Stroke stroke = StrokeOf(
            QPen(QColor::fromRgb(0x102030u + 0x010305u * static_cast<uint32_t>(line)), 1, styles[line % 3]), 1.0);
        // Every third line on places in quarters of a pixel, which put its cuts on the edges.
        const bool quarters = line % 3 == 2;
        const auto place = [&](float value) { return quarters ? std::round(value * 4.0f) / 4.0f : value; };
        std::vector<PixelPoint> points;
        float x = place(between(-3.0f, 4.0f));
        float y = place(between(0.0f, Height));
        float along = between(0.0f, 20.0f);
        while (x < Width + 3) {
            points.push_back({x, y, along});
            const float stepX = place(next() % 3u == 0 ? between(1.0f, 6.0f) : between(0.0f, 0.9f));
            // Every fourth line steep enough to cross a long run for several periods of its pattern
            // within one column.
            const float reach = line % 4 == 1 ? 60.0f : 14.0f;
            const float stepY = place(between(-reach, reach));
            const float nextY = std::clamp(y + stepY, -2.0f, Height + 2.0f);
            along += std::sqrt(stepX * stepX + (nextY - y) * (nextY - y));
            x += stepX;
            y = nextY;
        }
        drawBoth(points, stroke);
        if (testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_NE(general, blank);
}

// The point store on its own: a few buckets so that merging shows, one line.
class ChartStoreTest : public ::testing::Test {
protected:
    struct Step {
        double time;
        float reading;
    };
    static constexpr float None = std::numeric_limits<float>::quiet_NaN();

    // Steps at 0, 1, 2, ... seconds with the readings the function gives.
    static std::vector<Step> Steps(int count, const std::function<float(int)> &reading)
    {
        std::vector<Step> steps;
        for (int t = 0; t < count; ++t)
            steps.push_back({static_cast<double>(t), reading(t)});
        return steps;
    }
    static void Feed(ChartStore &store, const std::vector<Step> &steps)
    {
        for (const Step &step : steps)
            store.AddStep(step.time, std::span<const float>(&step.reading, 1));
    }
    static QVector<QPointF> Points(const ChartStore &store, double from, double to, int columns)
    {
        QVector<QPointF> points;
        // The columns of the window [from, to], as the chart draws them.
        const double scale = columns / (to > from ? to - from : 1.0);
        store.AppendLinePoints(0, store.GridRuns(scale, -from * scale, columns - 1, store.BucketCount() <= 2 * columns),
                               points);
        return points;
    }
    static QList<double> Values(const QVector<QPointF> &points)
    {
        QList<double> values;
        for (const QPointF &p : points)
            values.append(p.y());
        return values;
    }
};

TEST_F(ChartStoreTest, PointsByColumn)
{
    struct Case {
        const char *name;
        qsizetype capacity;
        std::vector<Step> steps;
        double from;
        double to;
        int columns;
        QList<double> values; // of the points, in time order
    };
    const Case cases[] = {
        {"every step while there is room", 8, {{0, 1}, {1, 5}, {2, 3}}, 0, 2, 100, {1, 5, 3}},
        // 64 steps into 8 buckets: each bucket holds 8 steps, each column four buckets.
        {"a peak and a dip inside merged buckets", 8,
         Steps(64, [](int t) { return t == 37 ? 90.0f : t == 50 ? -5.0f : 10.0f; }), 0, 64, 2, {10, 90, -5}},
        {"the whole window in one column", 8,
         Steps(64, [](int t) { return t == 37 ? 90.0f : t == 50 ? -5.0f : 10.0f; }), 0, 64, 1, {90, -5}},
        {"a high before a low in one merged bucket", 8,
         Steps(64, [](int t) { return t == 20 ? 100.0f : t == 21 ? 0.0f : 50.0f; }), 0, 64, 1, {100, 0}},
        {"a low before a high in one merged bucket", 8,
         Steps(64, [](int t) { return t == 20 ? 0.0f : t == 21 ? 100.0f : 50.0f; }), 0, 64, 1, {0, 100}},
        {"missing readings leave a gap", 8,
         Steps(10, [](int t) { return t >= 3 && t <= 6 ? (t % 2 ? None : NoValue) : 10.0f + t; }), 0, 9, 10,
         {10, 11, 12, 17, 18, 19}},
        {"a gap stays a gap when buckets merge", 4,
         Steps(16, [](int t) { return t >= 4 && t < 12 ? None : static_cast<float>(t); }), 0, 16, 4, {0, 3, 12, 15}},
        {"never read: no points", 4, Steps(40, [](int) { return None; }), 0, 40, 4, {}},
        {"readings held inside the value axis", 8,
         {{0, 250}, {1, -150}, {2, std::numeric_limits<float>::infinity()},
          {3, -std::numeric_limits<float>::infinity()}, {4, 50}},
         0, 4, 100, {200, -100, 200, -100, 50}},
        {"a clock set back puts the step in its place", 8, {{10, 1}, {20, 2}, {15, 3}}, 10, 20, 100, {1, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartStore store(1, -100.0f, 200.0f, c.capacity);
        Feed(store, c.steps);
        EXPECT_LE(store.BucketCount(), c.capacity);
        EXPECT_EQ(store.StepCount(), static_cast<qint64>(c.steps.size()));
        const QVector<QPointF> points = Points(store, c.from, c.to, c.columns);
        EXPECT_EQ(Values(points), c.values);
        for (qsizetype k = 1; k < points.size(); ++k)
            EXPECT_LT(points[k - 1].x(), points[k].x()) << k;
    }
}

// A line's cells lie in memory blocks of 512 slots, in a ring that the sliding window moves round:
// a column's buckets that reach over a block's end, or over the ring's, give the same points as
// the readings themselves.
TEST_F(ChartStoreTest, PointsOfColumnsAcrossTheMemoryBlocksAndTheRingsEnd)
{
    const auto reading = [](int t, int line) {
        const uint32_t noise = (static_cast<uint32_t>(t) * 2654435761u) ^ static_cast<uint32_t>(line) * 40503u;
        return static_cast<float>(noise % 1000) / 10.0f - 20.0f * static_cast<float>(line);
    };
    for (const int total : {1300, 1507, 1733}) {
        SCOPED_TRACE(total);
        ChartStore store(3, -100.0f, 200.0f, 1024);
        for (int t = 0; t < total; ++t) {
            const float readings[3] = {reading(t, 0), reading(t, 1), reading(t, 2)};
            store.AddStep(t, readings);
            store.DropBefore(t - 1000);
        }
        // A bucket a second in the slot of its second, eight seconds a column, the columns half of one
        // off the slots' blocks.
        const int first = static_cast<int>(store.FirstTime());
        QVector<QPointF> expected;
        for (int column = (first + 4) / 8; column * 8 - 4 < total; ++column) {
            int low = std::max(column * 8 - 4, first);
            int high = low;
            for (int t = low; t < std::min(column * 8 + 4, total); ++t) {
                low = reading(t, 1) < reading(low, 1) ? t : low;
                high = reading(t, 1) > reading(high, 1) ? t : high;
            }
            expected.append(QPointF(std::min(low, high), reading(std::min(low, high), 1)));
            if (low != high)
                expected.append(QPointF(std::max(low, high), reading(std::max(low, high), 1)));
        }
        QVector<QPointF> points;
        store.AppendLinePoints(1, store.GridRuns(0.125, 0.5, total, false), points);
        EXPECT_EQ(points, expected);
    }
}

TEST_F(ChartStoreTest, TheWindowSlidingDropsOlderBuckets)
{
    struct Case {
        const char *name;
        qsizetype capacity;
        int steps;
        double cut;
        qint64 stepsLeft;
        double firstTime; // of the first point left
    };
    const Case cases[] = {
        {"one step per bucket", 64, 10, 5, 5, 5},
        // Buckets of four seconds: the one holding the cut stays whole.
        {"merged buckets", 4, 16, 6, 12, 4},
        {"everything", 4, 16, 100, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartStore store(1, -100.0f, 200.0f, c.capacity);
        Feed(store, Steps(c.steps, [](int t) { return static_cast<float>(t); }));
        store.DropBefore(c.cut);
        EXPECT_EQ(store.StepCount(), c.stepsLeft);
        const QVector<QPointF> points = Points(store, 0, c.steps, 1000);
        if (c.firstTime < 0) {
            EXPECT_TRUE(points.isEmpty());
            EXPECT_EQ(store.BucketCount(), 0);
        } else {
            ASSERT_FALSE(points.isEmpty());
            EXPECT_EQ(points.front().x(), c.firstTime);
            EXPECT_EQ(points.back().x(), c.steps - 1);
        }
    }
}

// Eleven days of steps a second through a sliding window: the store keeps between half and all of
// its buckets, whatever the length, and so finer than any screen.
TEST_F(ChartStoreTest, ALongWindowStaysWithinTheCapacity)
{
    ChartStore store(1, -100.0f, 200.0f);
    const double window = 11 * 86400.0 + 3600.0;
    qsizetype most = 0;
    for (int t = 0; t < 12 * 86400; ++t) {
        const float reading = t == 5 * 86400 + 17 ? 199.0f : static_cast<float>(t % 100);
        store.AddStep(t, std::span<const float>(&reading, 1));
        store.DropBefore(t - window);
        most = std::max(most, store.BucketCount());
    }
    EXPECT_LE(most, ChartStore::DefaultCapacity);
    EXPECT_GE(store.BucketCount(), ChartStore::DefaultCapacity / 2);
    EXPECT_LE(store.MemoryBytes(), ChartStore::DefaultCapacity * 64);
    // Still in the window: the single high reading shows at a wide screen's width.
    const QList<double> values = Values(Points(store, 12 * 86400 - window, 12 * 86400, 3840));
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 199.0);
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0.0);
}

// A store made for its window never merges on a recording step: steps a second through three
// windows' time leave the bucket width as it was made.
TEST_F(ChartStoreTest, AStoreForItsWindowNeedsNoMerging)
{
    struct Case {
        double seconds;
        qsizetype capacity;
        double width;
    };
    const Case cases[] = {
        {0, 2, 1}, {600, 1024, 1}, {3600, 4096, 1}, {20000, 8192, 4}, {11 * 86400 + 3600, 8192, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        ChartStore store = ChartStore::ForWindow(1, -100.0f, 200.0f, c.seconds);
        EXPECT_EQ(store.Capacity(), c.capacity);
        EXPECT_EQ(store.BucketWidth(), c.width);
        if (c.seconds > 100000)
            continue; // the table's figures are enough for the longest window
        for (int t = 0; t < 3 * c.seconds + 10; ++t) {
            const float reading = static_cast<float>(t % 7);
            store.AddStep(t, std::span<const float>(&reading, 1));
            store.DropBefore(t - c.seconds);
        }
        EXPECT_EQ(store.BucketWidth(), c.width);
        EXPECT_LE(store.BucketCount(), c.capacity);
    }
}

TEST_F(ChartStoreTest, ClearEmptiesAndStartsAfresh)
{
    ChartStore store(1, -100.0f, 200.0f, 4);
    Feed(store, Steps(64, [](int t) { return static_cast<float>(t); }));
    ASSERT_GT(store.BucketWidth(), 1.0);
    store.Clear();
    EXPECT_EQ(store.BucketCount(), 0);
    EXPECT_EQ(store.StepCount(), 0);
    EXPECT_EQ(store.MemoryBytes(), 0);
    EXPECT_TRUE(Points(store, 0, 64, 10).isEmpty());
    Feed(store, {{100, 7}, {101, 8}});
    EXPECT_EQ(store.BucketWidth(), 1.0);
    EXPECT_EQ(Values(Points(store, 100, 101, 100)), QList<double>({7, 8}));
}

} // namespace
} // namespace zorva::test

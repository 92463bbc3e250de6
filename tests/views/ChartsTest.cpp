#include "ViewsFixture.h"

#include "views/Charts.h"
#include "views/MinMaxReset.h"
#include "views/PlotLibrary.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <functional>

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
    static QCustomPlot *Plot() { return FMain->Chart->Plot(); }
    static QListView *Legend() { return FMain->Chart->Legend(); }
    static QDateTime AxisTime(double key) { return QCPAxisTickerDateTime::keyToDateTime(key); }
    static std::pair<QDateTime, QDateTime> Window()
    {
        const QCPRange range = Plot()->xAxis->range();
        return {AxisTime(range.lower), AxisTime(range.upper)};
    }
    static void Step(const QDateTime &time)
    {
        AddOnlineBufferRow(ToDateTimeValue(time));
        RefreshChart();
    }
    static QVariant LegendData(int row, int role) { return Legend()->model()->index(row, 0).data(role); }
    static void ShowChartPage()
    {
        FMain->ButtonChart->click();
        ASSERT_TRUE(WaitFor([] { return FMain->Chart->isVisible(); }));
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
        SetupCharts();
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
    SetupCharts();

    EXPECT_EQ(Plot()->graphCount(), 5);
    QCPGraph *first = ChartSeriesOf(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), QStringLiteral("Kocioł # Temperatura [bar]"));
    EXPECT_EQ(first->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(ChartSeriesOf(0, 1)->pen().color(), QColor(0, 0, 255));
    EXPECT_EQ(ChartSeriesOf(1, 2)->name(), QStringLiteral("Urządzenie 2 # Wartość 3 [bar]"));
    EXPECT_EQ(ChartSeriesOf(1, 3), nullptr);
    EXPECT_EQ(ChartSeriesOf(2, 0), nullptr);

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
    SetupCharts();
    for (uint32_t v = 0; v < 6; ++v) {
        const QCPGraph *line = ChartSeriesOf(0, v);
        ASSERT_TRUE(line) << v;
        EXPECT_EQ(line->pen().width(), cases[v].width) << v;
        EXPECT_EQ(line->pen().style(), cases[v].style) << v;
    }
}

// Wide lines are drawn one segment at a time: a dotted one must still show its gaps along the whole line.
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
    RefreshChart();
    const int solid = DrawnPixels(QColor(255, 0, 0));
    const int dotted = DrawnPixels(QColor(0, 0, 255));
    EXPECT_GT(solid, 19 * 40 * 3); // nineteen segments of some 40 pixels, three pixels wide
    EXPECT_LT(dotted, solid * 3 / 4);
    EXPECT_GT(dotted, solid / 4);
}

TEST_F(ChartsTest, RebuildFreesTheLinesItRemoves)
{
    UseDevices({MakeDevice({3}, 1)});
    SetupCharts();
    const QPointer<QCPGraph> old = ChartSeriesOf(0, 2);
    ASSERT_FALSE(old.isNull());
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(Plot()->graphCount(), 1);
    EXPECT_EQ(Legend()->model()->rowCount(), 1);
    EXPECT_EQ(ChartSeriesOf(0, 2), nullptr);
}

TEST_F(ChartsTest, WindowStaysFromTheFirstStepUntilFullThenFollows)
{
    Project.ChartSize = 3600;
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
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
    EXPECT_EQ(StoredChartSteps(), 3);
    EXPECT_EQ(ChartSeriesOf(0, 0)->dataCount(), 3);
    EXPECT_EQ(AxisTime(ChartSeriesOf(0, 0)->data()->at(0)->key), Time(10, 59, 59));
}

TEST_F(ChartsTest, StoreHoldsOnlyTheWindowOverLongRuns)
{
    Project.ChartSize = 600;
    UseDevices({MakeDevice({2}, 1)});
    SetupCharts();
    SetupProjectTables();
    const QDateTime start = Time(0, 0, 0);
    for (int s = 0; s < 3 * 3600; s += 10) {
        SetReading(0, 0, s % 20 == 0 ? 5.0f : 50.0f);
        AddOnlineBufferRow(ToDateTimeValue(start.addSecs(s)));
    }
    EXPECT_EQ(StoredChartSteps(), 61);
    RefreshChart();
    EXPECT_EQ(ChartSeriesOf(0, 0)->dataCount(), 61);
    EXPECT_EQ(ChartSeriesOf(0, 1)->dataCount(), 0); // never read: no points
}

// A full hour of steps on a narrower plot: at most two points per pixel column, and the extremes
// of every column are kept, so the line looks the same.
TEST_F(ChartsTest, ManyStepsAreThinnedToThePlotWidth)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    SetupProjectTables();
    const QDateTime start = Time(10, 0, 0);
    for (int s = 0; s < 3600; ++s) {
        SetReading(0, 0, s % 7 == 0 ? 150.0f : static_cast<float>(s % 5));
        AddOnlineBufferRow(ToDateTimeValue(start.addSecs(s)));
    }
    RefreshChart();
    const QCPGraph *line = ChartSeriesOf(0, 0);
    const int columns = std::max(Plot()->axisRect()->width(), Plot()->width());
    ASSERT_LT(2 * columns, 3600);
    EXPECT_LE(line->dataCount(), 2 * columns);
    EXPECT_GT(line->dataCount(), columns / 2);
    double low = 1000.0;
    double high = -1000.0;
    double previous = 0.0;
    for (const QCPGraphData &p : *line->data()) {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
        EXPECT_GT(p.key, previous);
        previous = p.key;
    }
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 150.0);
}

// A steady or evenly changing reading draws the same line from the points where it turns.
TEST_F(ChartsTest, StraightRunsKeepOnlyTheirEnds)
{
    struct Case {
        const char *name;
        std::function<float(int)> reading;
        QList<double> kept; // the values of the points the line keeps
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
        SetupCharts();
        SetupProjectTables();
        for (int s = 0; s < 100; ++s) {
            SetReading(0, 0, c.reading(s));
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, 0).addSecs(s)));
        }
        RefreshChart();
        const QCPGraph *line = ChartSeriesOf(0, 0);
        QList<double> values;
        for (const QCPGraphData &p : *line->data())
            values.append(p.value);
        EXPECT_EQ(values, c.kept);
        EXPECT_EQ(AxisTime(line->data()->constBegin()->key), Time(10, 0, 0));
        EXPECT_EQ(AxisTime((line->data()->constEnd() - 1)->key), Time(10, 1, 39));
    }
}

TEST_F(ChartsTest, ReadingsAreHeldInsideTheValueAxisAndMissingOnesMakeNoPoint)
{
    UseDevices({MakeDevice({4}, 1)});
    SetupCharts();
    SetupProjectTables();
    SetReading(0, 0, 250.0f);
    SetReading(0, 1, -150.0f);
    SetReading(0, 2, std::numeric_limits<float>::quiet_NaN());
    SetReading(0, 3, NoValue);
    Step(Time(10, 0, 0));
    ASSERT_EQ(ChartSeriesOf(0, 0)->dataCount(), 1);
    EXPECT_EQ(ChartSeriesOf(0, 0)->data()->at(0)->value, 200.0);
    EXPECT_EQ(ChartSeriesOf(0, 1)->data()->at(0)->value, -100.0);
    EXPECT_EQ(ChartSeriesOf(0, 2)->dataCount(), 0);
    EXPECT_EQ(ChartSeriesOf(0, 3)->dataCount(), 0);
    EXPECT_EQ(GridCell(FMain->ProjectTable, 2, 1), QStringLiteral("250 [bar]"));
}

TEST_F(ChartsTest, ChartOffShowsItsMessageAndTakesNoPoints)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    Project.UseChart = 0;
    SetupCharts();
    SetupProjectTables();
    SetReading(0, 0, 1.0f);
    Step(Time(10, 0, 0));
    EXPECT_FALSE(FMain->Chart->isVisibleTo(FMain));
    auto *caption = FMain->PageChartPanel->findChild<QLabel *>(QStringLiteral("PageChartPanelCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Wykres nieaktywny. Sprawdź Opcje->Ustawienia->Aktywność wykresu dla "
                                              "widoku „Przebiegi pomiarów\"."));
    EXPECT_EQ(StoredChartSteps(), 0);
    // The lines of the last build stay.
    EXPECT_EQ(Plot()->graphCount(), 1);

    // The chart's reset does nothing at all while the chart is off.
    ASSERT_TRUE(FMain->PopupMenuChart);
    QAction *reset = FMain->PopupMenuChart->findChild<QAction *>(QStringLiteral("MenuItem1"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->text(), QStringLiteral("Resetuj wykres"));
    reset->trigger();
    EXPECT_TRUE(m_dialogs.Calls().empty());

    Project.UseChart = 1;
    SetupCharts();
    EXPECT_FALSE(FMain->Chart->isHidden());
    EXPECT_TRUE(caption->isHidden());
}

TEST_F(ChartsTest, ResetClearsThePointsAndRestartsTheWindow)
{
    Project.ChartDays = 1;
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    SetupProjectTables();
    SetReading(0, 0, 1.0f);
    Step(Time(10, 0, 0));
    m_dialogs.Answer(DialogResult::Yes);
    ResetChartCommand();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, QStringLiteral("Czy na pewno chcesz zresetować wykres?"));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Resetuj wykres"));
    EXPECT_EQ(ChartSeriesOf(0, 0)->dataCount(), 0);
    EXPECT_EQ(StoredChartSteps(), 0);
    // Until the next step the window is ChartSize wide, without the days.
    EXPECT_EQ(Window().first.secsTo(Window().second), 3600);
    Step(Time(12, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(12, 0, 0), Time(12, 0, 0).addSecs(86400 + 3600)));
    EXPECT_EQ(ChartSeriesOf(0, 0)->dataCount(), 1);
}

TEST_F(ChartsTest, TimeAxisFormats)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QStringList expected = {"05-03-24\n14:07:09", "05-03-24\n14:07", "05-03\n14:07", "05-03-24",
                                  "05-03 \\ 14",        "05-03 \\ 14:07", "14:07:09",     "14:07"};
    for (uint32_t label = 0; label < 9; ++label)
        EXPECT_EQ(t.toString(ChartTimeFormat(label)), expected[static_cast<int>(label < 8 ? label : 0)]) << label;
    Project.ChartXLabel = 6;
    SetupCharts();
    const auto ticker = Plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->dateTimeFormat(), QStringLiteral("hh:mm:ss"));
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
    RefreshChart();
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    ASSERT_GT(DrawnPixels(red), 0);
    ASSERT_GT(DrawnPixels(blue), 0);

    ClickLegendCheckBox(0);
    EXPECT_FALSE(ChartSeriesOf(0, 0)->visible());
    EXPECT_EQ(LegendData(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(DrawnPixels(red), 0);
    EXPECT_GT(DrawnPixels(blue), 0);

    ClickLegendCheckBox(0);
    EXPECT_TRUE(ChartSeriesOf(0, 0)->visible());
    EXPECT_EQ(LegendData(0, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_GT(DrawnPixels(red), 0);

    // The choice is not kept over a rebuild: every line is shown again.
    ClickLegendCheckBox(1);
    ASSERT_FALSE(ChartSeriesOf(0, 1)->visible());
    SetupCharts();
    EXPECT_TRUE(ChartSeriesOf(0, 1)->visible());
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
        SetupCharts();
        SetupProjectTables();
        if (shown)
            ShowChartPage();
        for (int s = 0; s < 30; ++s) {
            SetReading(0, 0, static_cast<float>(s * 5));
            SetReading(0, 1, static_cast<float>(100 - s * 3));
            AddOnlineBufferRow(ToDateTimeValue(Time(10, 0, s)));
        }
        const QString path = m_work.file(QStringLiteral("online_data.bmp"));
        ASSERT_TRUE(SaveChartBitmap(path));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("bmp"));
        EXPECT_EQ(reader.size(), FMain->Chart->size());
        ASSERT_FALSE(reader.size().isEmpty());
        const QImage image = reader.read();
        const QColor red(255, 0, 0);
        EXPECT_GT(CountColour(image, Plot()->geometry(), red), 0);
        // The legend's symbols.
        EXPECT_GT(CountColour(image, Legend()->geometry(), red), 0);
        EXPECT_GT(CountColour(image, Legend()->geometry(), QColor(0, 255, 0)), 0);
    }
}

TEST_F(ChartsTest, SaveFailsOnAnUnwritablePath)
{
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    EXPECT_FALSE(SaveChartBitmap(m_work.file(QStringLiteral("missing/folder/online_data.bmp"))));
}

} // namespace
} // namespace zorva::test

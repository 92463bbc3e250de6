#include "ViewsFixture.h"

#include "views/Charts.h"
#include "views/MinMaxReset.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QImageReader>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPointer>
#include <QValueAxis>

namespace zorva::test {
namespace {

QDateTime Time(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second));
}

class ChartsTest : public ViewsTest {
protected:
    static QDateTimeAxis *TimeAxis()
    {
        const auto axes = FMain->Chart->chart()->axes(Qt::Horizontal);
        return axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.first());
    }
    static QValueAxis *ValueAxis()
    {
        const auto axes = FMain->Chart->chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
    }
    static void Step(const QDateTime &time)
    {
        AddOnlineBufferRow(ToDateTimeValue(time));
        RefreshChart();
    }
    static std::pair<QDateTime, QDateTime> Window()
    {
        return {TimeAxis()->min(), TimeAxis()->max()};
    }
};

TEST_F(ChartsTest, OneSeriesPerValueWithItsColourWidthAndStyle)
{
    ComponentRecord boiler = MakeDevice({2}, 1);
    CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
    CopyStringToWideBuffer(boiler.ValueName[0], QStringLiteral("Temperatura"));
    boiler.ChartColor[0] = 0x0000FF; // red, blue-green-red
    boiler.ChartColor[1] = 0xFF0000;
    boiler.ChartSize[0] = 8;
    boiler.ChartType[0] = 2;
    boiler.ChartType[1] = 4; // not offered by the editor: solid
    UseDevices({boiler, MakeDevice({3}, 2)});
    SetupCharts();

    EXPECT_EQ(FMain->Chart->chart()->series().size(), 5);
    QLineSeries *first = ChartSeriesOf(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), QStringLiteral("Kocioł # Temperatura [bar]"));
    EXPECT_EQ(first->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(first->pen().width(), 9);
    EXPECT_EQ(first->pen().style(), Qt::DashLine);
    EXPECT_EQ(ChartSeriesOf(0, 1)->pen().color(), QColor(0, 0, 255));
    EXPECT_EQ(ChartSeriesOf(0, 1)->pen().style(), Qt::SolidLine);
    EXPECT_EQ(ChartSeriesOf(0, 1)->pen().width(), 1);
    EXPECT_EQ(ChartSeriesOf(1, 3), nullptr);

    // The legend writes each entry in its line's colour.
    const auto markers = FMain->Chart->chart()->legend()->markers(first);
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.first()->labelBrush().color(), QColor(255, 0, 0));
    EXPECT_EQ(FMain->Chart->chart()->legend()->alignment(), Qt::AlignBottom);
}

TEST_F(ChartsTest, RebuildFreesTheSeriesItRemoves)
{
    UseDevices({MakeDevice({3}, 1)});
    SetupCharts();
    const QPointer<QLineSeries> old = ChartSeriesOf(0, 2);
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(FMain->Chart->chart()->series().size(), 1);
}

TEST_F(ChartsTest, WindowStaysFromTheFirstStepUntilFullThenFollows)
{
    Project.ChartSize = 3600;
    UseDevices({MakeDevice({1}, 1)});
    SetupCharts();
    SetupProjectTables();
    const QDateTime built = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(TimeAxis()->min().secsTo(built)), 2);
    EXPECT_EQ(TimeAxis()->min().secsTo(TimeAxis()->max()), 3600);
    EXPECT_EQ(ValueAxis()->min(), -100.0);
    EXPECT_EQ(ValueAxis()->max(), 200.0);

    SetReading(0, 0, 1.0f);
    Step(Time(10, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 0), Time(11, 0, 0)));
    Step(Time(10, 59, 59));
    Step(Time(11, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 0), Time(11, 0, 0)));
    Step(Time(11, 0, 30));
    EXPECT_EQ(Window(), std::make_pair(Time(10, 0, 30), Time(11, 0, 30)));
    // The first step has left the window and is dropped with its point.
    EXPECT_EQ(StoredChartSteps(), 3);
    EXPECT_EQ(ChartSeriesOf(0, 0)->count(), 3);
}

TEST_F(ChartsTest, StoreHoldsOnlyTheWindowOverLongRuns)
{
    Project.ChartSize = 600;
    UseDevices({MakeDevice({2}, 1)});
    SetupCharts();
    SetupProjectTables();
    SetReading(0, 0, 5.0f);
    const QDateTime start = Time(0, 0, 0);
    for (int s = 0; s < 3 * 3600; s += 10)
        AddOnlineBufferRow(ToDateTimeValue(start.addSecs(s)));
    EXPECT_EQ(StoredChartSteps(), 61);
    RefreshChart();
    EXPECT_EQ(ChartSeriesOf(0, 0)->count(), 61);
    EXPECT_EQ(ChartSeriesOf(0, 1)->count(), 0); // never read: no points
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
    const QLineSeries *series = ChartSeriesOf(0, 0);
    const int columns = std::max(static_cast<int>(FMain->Chart->chart()->plotArea().width()), FMain->Chart->width());
    ASSERT_LT(2 * columns, 3600);
    EXPECT_LE(series->count(), 2 * columns);
    EXPECT_GT(series->count(), columns / 2);
    double low = 1000.0;
    double high = -1000.0;
    for (const QPointF &p : series->points()) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 150.0);
}

TEST_F(ChartsTest, ReadingsAreHeldInsideTheValueAxis)
{
    UseDevices({MakeDevice({3}, 1)});
    SetupCharts();
    SetupProjectTables();
    SetReading(0, 0, 250.0f);
    SetReading(0, 1, -150.0f);
    SetReading(0, 2, std::numeric_limits<float>::quiet_NaN());
    Step(Time(10, 0, 0));
    ASSERT_EQ(ChartSeriesOf(0, 0)->count(), 1);
    EXPECT_EQ(ChartSeriesOf(0, 0)->at(0).y(), 200.0);
    EXPECT_EQ(ChartSeriesOf(0, 1)->at(0).y(), -100.0);
    EXPECT_EQ(ChartSeriesOf(0, 2)->count(), 0);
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

    // The chart's reset does nothing at all while the chart is off.
    FMain->PopupMenuChart->findChild<QAction *>(QStringLiteral("MenuItem1"))->trigger();
    EXPECT_TRUE(m_dialogs.Calls().empty());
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
    EXPECT_EQ(ChartSeriesOf(0, 0)->count(), 0);
    // Until the next step the window is ChartSize wide, without the days.
    EXPECT_EQ(TimeAxis()->min().secsTo(TimeAxis()->max()), 3600);
    Step(Time(12, 0, 0));
    EXPECT_EQ(Window(), std::make_pair(Time(12, 0, 0), Time(12, 0, 0).addSecs(86400 + 3600)));
}

TEST_F(ChartsTest, TimeAxisFormats)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QStringList expected = {"05-03-24<br>14:07:09", "05-03-24<br>14:07", "05-03<br>14:07", "05-03-24",
                                  "05-03 \\ 14",        "05-03 \\ 14:07", "14:07:09",     "14:07"};
    for (uint32_t label = 0; label < 9; ++label)
        EXPECT_EQ(t.toString(ChartTimeFormat(label)), expected[static_cast<int>(label < 8 ? label : 0)]) << label;
    Project.ChartXLabel = 6;
    SetupCharts();
    EXPECT_EQ(TimeAxis()->format(), QStringLiteral("hh:mm:ss"));
}

TEST_F(ChartsTest, SavesTheChartAsBitmap)
{
    UseDevices({MakeDevice({2}, 1)});
    SetupCharts();
    SetupProjectTables();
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
    EXPECT_FALSE(reader.size().isEmpty());
}

} // namespace
} // namespace zorva::test

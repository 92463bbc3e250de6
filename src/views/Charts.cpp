#include "views/Charts.h"

#include "project/Main.h"
#include "project/Myproject.h"
#include "views/ComponentPanels.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace zorva {

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr float NoPoint = std::numeric_limits<float>::quiet_NaN();

// Refreshes the series when the chart is shown or resized, and after steps while it is shown.
class ChartWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct ChartState {
    QPointer<QChart> Chart; // the chart these series and axes belong to
    QDateTimeAxis *AxisX = nullptr;
    QValueAxis *AxisY = nullptr;
    QPointer<QTimer> RefreshTimer;
    qint64 LastRefreshMs = 0;
    bool Dirty = false;

    std::vector<QLineSeries *> Series;
    int Index[MaxDevices][MaxValues];

    // One column per recording step inside the window: its time (milliseconds since the epoch, the
    // axis's unit) and each series' reading, NaN where the step brought no point.
    std::deque<double> Times;
    std::vector<std::deque<float>> Values;

    DateTimeValue WindowStart = 0.0;
    bool WindowRestart = true;
    double AxisMin = 0.0;
    double AxisMax = 0.0;
};

ChartState &State()
{
    static ChartState state;
    return state;
}

double ToAxisTime(DateTimeValue time)
{
    const QDateTime dateTime = FromDateTimeValue(time);
    return dateTime.isValid() ? static_cast<double>(dateTime.toMSecsSinceEpoch()) : 0.0;
}

QDateTime FromAxisTime(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs));
}

Qt::PenStyle LineStyle(uint32_t type)
{
    switch (type) {
    case 1:
        return Qt::DotLine;
    case 2:
        return Qt::DashLine;
    case 3:
        return Qt::DashDotLine;
    default:
        return Qt::SolidLine;
    }
}

void ClearIndex(ChartState &s)
{
    for (auto &row : s.Index)
        std::fill(std::begin(row), std::end(row), -1);
}

void SetWindow(ChartState &s, DateTimeValue from, DateTimeValue to)
{
    s.AxisMin = ToAxisTime(from);
    s.AxisMax = ToAxisTime(to);
}

void ClearStore(ChartState &s)
{
    s.Times.clear();
    for (auto &values : s.Values)
        values.clear();
}

// Keeps only the steps the window still shows.
void DropOlderThan(ChartState &s, double msecs)
{
    while (!s.Times.empty() && s.Times.front() < msecs) {
        s.Times.pop_front();
        for (auto &values : s.Values)
            values.pop_front();
    }
}

void MakeChartMenu(TFMain &main)
{
    if (main.PopupMenuChart)
        return;
    main.PopupMenuChart = new QMenu(main.Chart);
    main.PopupMenuChart->setObjectName(QStringLiteral("PopupMenuChart"));
    QAction *reset = main.PopupMenuChart->addAction(QStringLiteral("Resetuj wykres"));
    reset->setObjectName(QStringLiteral("MenuItem1"));
    QObject::connect(reset, &QAction::triggered, &main, [&main] { main.MenuItem1Click(); });
}

// The chart of the main window, set up once per chart view.
ChartState *Ready()
{
    if (!FMain || !FMain->Chart)
        return nullptr;
    ChartState &s = State();
    QChart *chart = FMain->Chart->chart();
    if (s.Chart == chart)
        return &s;
    // A new chart view: nothing of the old one is valid any more.
    s = ChartState{};
    s.Chart = chart;
    ClearIndex(s);
    chart->setTitle(QString());
    chart->setDropShadowEnabled(false);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setBackgroundVisible(false);
    s.AxisX = new QDateTimeAxis(chart);
    s.AxisY = new QValueAxis(chart);
    chart->addAxis(s.AxisX, Qt::AlignBottom);
    chart->addAxis(s.AxisY, Qt::AlignLeft);
    s.RefreshTimer = new QTimer(FMain->Chart);
    s.RefreshTimer->setSingleShot(true);
    QObject::connect(s.RefreshTimer, &QTimer::timeout, FMain->Chart, [] { RefreshChart(); });
    FMain->Chart->installEventFilter(new ChartWatcher(FMain->Chart));
    MakeChartMenu(*FMain);
    return &s;
}

bool ChartShown()
{
    return FMain && FMain->Chart && FMain->Chart->isVisible();
}

// While the chart is shown the series follow the store, at most half of the main thread's time
// going to it; a hidden chart is refreshed when it is shown.
void ScheduleRefresh(ChartState &s)
{
    s.Dirty = true;
    if (!ChartShown() || !s.RefreshTimer || s.RefreshTimer->isActive())
        return;
    s.RefreshTimer->start(static_cast<int>(std::min<qint64>(s.LastRefreshMs, 5000)));
}

bool ChartWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
        ChartState &s = State();
        if (FMain && watched == FMain->Chart && s.Chart == FMain->Chart->chart())
            ScheduleRefresh(s);
    }
    return QObject::eventFilter(watched, event);
}

// A series' points inside the window; with more steps than twice the plot's width, the lowest and
// the highest point of each pixel column, in time order, which draws the same line.
QList<QPointF> ThinnedPoints(const ChartState &s, const std::deque<float> &values, int columns)
{
    QList<QPointF> points;
    const size_t n = s.Times.size();
    if (n <= 2 * static_cast<size_t>(columns)) {
        points.reserve(static_cast<qsizetype>(n));
        for (size_t k = 0; k < n; ++k) {
            if (!std::isnan(values[k]))
                points.append(QPointF(s.Times[k], values[k]));
        }
        return points;
    }
    points.reserve(2 * columns);
    const double span = s.AxisMax > s.AxisMin ? s.AxisMax - s.AxisMin : 1.0;
    int column = -1;
    size_t low = 0;
    size_t high = 0;
    const auto flush = [&] {
        if (column < 0)
            return;
        const size_t first = std::min(low, high);
        const size_t second = std::max(low, high);
        points.append(QPointF(s.Times[first], values[first]));
        if (second != first)
            points.append(QPointF(s.Times[second], values[second]));
    };
    for (size_t k = 0; k < n; ++k) {
        if (std::isnan(values[k]))
            continue;
        const int c = std::clamp(static_cast<int>((s.Times[k] - s.AxisMin) * columns / span), 0, columns - 1);
        if (c != column) {
            flush();
            column = c;
            low = high = k;
            continue;
        }
        if (values[k] < values[low])
            low = k;
        if (values[k] > values[high])
            high = k;
    }
    flush();
    return points;
}

void StyleLegend(QChart &chart)
{
    for (QLegendMarker *marker : chart.legend()->markers()) {
        auto *series = qobject_cast<QLineSeries *>(marker->series());
        if (!series)
            continue;
        marker->setLabelBrush(series->color());
        marker->setPen(Qt::NoPen);
        // The legend entry shows and hides its line; the choice is not kept over a rebuild.
        QObject::connect(marker, &QLegendMarker::clicked, marker, [marker, series] {
            series->setVisible(!series->isVisible());
            marker->setVisible(true);
            QColor colour = series->color();
            colour.setAlphaF(series->isVisible() ? 1.0f : 0.35f);
            marker->setLabelBrush(colour);
        });
    }
}

QLineSeries *MakeSeries(const ComponentRecord &c, uint32_t v)
{
    auto *series = new QLineSeries;
    series->setName(WideBufferToString(c.Name) + QStringLiteral(" # ") + WideBufferToString(c.ValueName[v]) +
                    QStringLiteral(" [") + WideBufferToString(c.Unit[v]) + u']');
    QPen pen(BgrColor(c.ChartColor[v]));
    pen.setWidth(static_cast<int>(std::min<uint32_t>(c.ChartSize[v], 8)) + 1);
    pen.setStyle(LineStyle(c.ChartType[v]));
    series->setPen(pen);
    return series;
}

QLabel *ChartPageCaption()
{
    QWidget *page = FMain->PageChartPanel;
    if (auto *label = page->findChild<QLabel *>(QStringLiteral("PageChartPanelCaption"), Qt::FindDirectChildrenOnly))
        return label;
    auto *label = new QLabel(page);
    label->setObjectName(QStringLiteral("PageChartPanelCaption"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (page->layout())
        page->layout()->addWidget(label);
    return label;
}

} // namespace

// The axis draws its labels as rich text: a line break is "<br>".
QString ChartTimeFormat(uint32_t label)
{
    static const std::array<QString, 8> formats = {
        QStringLiteral("dd-MM-yy<br>hh:mm:ss"), QStringLiteral("dd-MM-yy<br>hh:mm"), QStringLiteral("dd-MM<br>hh:mm"),
        QStringLiteral("dd-MM-yy"),           QStringLiteral("dd-MM \\ hh"),      QStringLiteral("dd-MM \\ hh:mm"),
        QStringLiteral("hh:mm:ss"),           QStringLiteral("hh:mm"),
    };
    return formats[label < formats.size() ? label : 0];
}

void SetupCharts()
{
    ChartState *s = Ready();
    if (!s)
        return;
    QLabel *caption = ChartPageCaption();
    if (!Project.UseChart) {
        FMain->Chart->setVisible(false);
        caption->setText(QStringLiteral("Wykres nieaktywny. Sprawdź Opcje->Ustawienia->Aktywność wykresu dla "
                                        "widoku „Przebiegi pomiarów\"."));
        caption->setVisible(true);
        return;
    }
    FMain->Chart->setVisible(true);
    caption->clear();
    caption->setVisible(false);
    const DateTimeValue now = NowDateTimeValue();

    // The chart deletes the series it removes.
    s->Chart->removeAllSeries();
    s->Series.clear();
    s->Values.clear();
    s->Times.clear();
    ClearIndex(*s);
    s->AxisX->setFormat(ChartTimeFormat(Project.ChartXLabel));

    const uint32_t deviceCount = std::min<uint32_t>(Project.DeviceCount, MaxDevices);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &c = Project.Components[d];
        for (uint32_t v = 0; v < std::min<uint32_t>(c.Count, MaxValues); ++v) {
            QLineSeries *series = MakeSeries(c, v);
            s->Chart->addSeries(series);
            series->attachAxis(s->AxisX);
            series->attachAxis(s->AxisY);
            s->Index[d][v] = static_cast<int>(s->Series.size());
            s->Series.push_back(series);
        }
    }
    s->Values.resize(s->Series.size());
    StyleLegend(*s->Chart);

    s->WindowStart = 0.0;
    s->WindowRestart = true;
    s->AxisY->setRange(Project.ChartYMin, Project.ChartYMax);
    SetWindow(*s, now, now + Project.ChartSize / SecondsPerDay + Project.ChartDays);
    RefreshChart();
}

void ResetCharts()
{
    ChartState *s = Ready();
    if (!s)
        return;
    const DateTimeValue now = NowDateTimeValue();
    s->WindowStart = 0.0;
    s->WindowRestart = true;
    ClearStore(*s);
    // Until the next step the window has the width of ChartSize alone.
    SetWindow(*s, now, now + Project.ChartSize / SecondsPerDay);
    RefreshChart();
}

void AddChartStep(DateTimeValue time, const std::function<float(uint32_t device, uint32_t value)> &reading)
{
    ChartState *s = Ready();
    if (!s)
        return;
    s->Times.push_back(ToAxisTime(time));
    const float low = Project.ChartYMin;
    const float high = Project.ChartYMax;
    for (uint32_t d = 0; d < MaxDevices; ++d) {
        for (uint32_t v = 0; v < MaxValues; ++v) {
            const int i = s->Index[d][v];
            if (i < 0)
                continue;
            float y = reading(d, v);
            if (y == NoValue || std::isnan(y)) {
                y = NoPoint;
            } else {
                if (y < low)
                    y = low;
                if (y > high)
                    y = high;
            }
            s->Values[static_cast<size_t>(i)].push_back(y);
        }
    }

    if (s->WindowRestart) {
        s->WindowStart = time;
        s->WindowRestart = false;
    }
    const double width = Project.ChartSize / SecondsPerDay + Project.ChartDays;
    if (time <= s->WindowStart + width)
        SetWindow(*s, s->WindowStart, s->WindowStart + width);
    else
        SetWindow(*s, time - width, time);
    DropOlderThan(*s, s->AxisMin);
    ScheduleRefresh(*s);
}

void RefreshChart()
{
    ChartState *s = Ready();
    if (!s)
        return;
    QElapsedTimer timer;
    timer.start();
    s->AxisX->setRange(FromAxisTime(s->AxisMin), FromAxisTime(s->AxisMax));
    const int plotWidth = static_cast<int>(s->Chart->plotArea().width());
    const int columns = std::max(plotWidth > 0 ? plotWidth : FMain->Chart->width(), 1);
    for (size_t i = 0; i < s->Series.size(); ++i)
        s->Series[i]->replace(ThinnedPoints(*s, s->Values[i], columns));
    s->Dirty = false;
    s->LastRefreshMs = timer.elapsed();
}

bool SaveChartBitmap(const QString &path)
{
    if (!FMain || !FMain->Chart)
        return false;
    RefreshChart();
    const QPixmap picture = FMain->Chart->grab();
    return !picture.isNull() && picture.save(path, "BMP");
}

QLineSeries *ChartSeriesOf(uint32_t device, uint32_t value)
{
    ChartState *s = Ready();
    if (!s || device >= MaxDevices || value >= MaxValues || s->Index[device][value] < 0)
        return nullptr;
    return s->Series[static_cast<size_t>(s->Index[device][value])];
}

qsizetype StoredChartSteps()
{
    const ChartState *s = Ready();
    return s ? static_cast<qsizetype>(s->Times.size()) : 0;
}

} // namespace zorva

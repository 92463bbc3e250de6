#include "ViewsFixture.h"

#include "platform/DateTimeValue.h"
#include "platform/ProgramFonts.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/ProjectTree.h"
#include "views/StatusBar.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>
#include <vector>

namespace zorva::test {

namespace {

template <typename Widget>
Widget *Named(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *Indicator(QWidget *parent, const char *name, const QColor &colour)
{
    auto *label = Named<QLabel>(parent, name);
    label->setFixedSize(44, 44);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

} // namespace

// The frame's controls that the views reach, at the frame's sizes: the tree at the left, the six
// pages on top of each other beside it, the alarm indicators at the right, the status bar below.
class ViewsWindow : public QWidget {
public:
    ViewsWindow()
    {
        resize(980, 754);
        v.Window = this;
        v.ProjectTree = Named<ProjectTreeView>(this, "ProjectTree");
        v.ProjectTree->setFixedWidth(153);
        v.ProjectTree->setHeaderHidden(true);

        auto *pages = new QWidget(this);
        auto *stack = new QGridLayout(pages);
        stack->setContentsMargins(0, 0, 0, 0);
        v.PageMapPanel = Named<QFrame>(pages, "PageMapPanel");
        v.PageMapPanel->setAutoFillBackground(true);
        QPalette mapPalette = v.PageMapPanel->palette();
        mapPalette.setColor(QPalette::Window, QColor(0xf1, 0xf6, 0xf6));
        v.PageMapPanel->setPalette(mapPalette);
        v.MapPanel = Named<DeviceMap>(v.PageMapPanel, "MapPanel");
        v.MapPanel->setGeometry(0, 0, 3000, 3000);
        v.MapPanel->setAutoFillBackground(true);
        v.MapPanel->setPalette(mapPalette);
        v.MapPanelImage = Named<QLabel>(v.MapPanel, "MapPanelImage");
        v.MapPanelImage->setGeometry(0, 0, 3000, 3000);
        v.MapPanelImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pages.push_back(v.PageMapPanel);

        v.ValueBox = Named<QScrollArea>(pages, "ValueBox");
        v.ValueBox->setPalette(mapPalette);
        AddPage(pages, v.ValueBox);
        v.ProjectTable = Named<QTableView>(pages, "ProjectTable");
        AddPage(pages, v.ProjectTable);
        v.Chart = Named<TimeChart>(pages, "Chart");
        v.Chart->SetBackground(palette().color(QPalette::Base));
        v.PageChartPanel = AddPage(pages, v.Chart);
        auto *chartCaption = Named<QLabel>(v.PageChartPanel, "PageChartPanelCaption");
        chartCaption->setWordWrap(true);
        chartCaption->setVisible(false);
        v.PageChartPanel->layout()->addWidget(chartCaption);
        v.Chart->SetCaption(chartCaption);
        v.AlarmTable = Named<QTableView>(pages, "AlarmTable");
        AddPage(pages, v.AlarmTable);
        v.ProjectTableView = Named<QTableView>(pages, "ProjectTableView");
        AddPage(pages, v.ProjectTableView);
        for (QFrame *page : m_pages)
            stack->addWidget(page, 0, 0);

        auto *indicators = new QVBoxLayout;
        const QColor window = palette().color(QPalette::Base);
        v.AlarmCom = Indicator(this, "AlarmCom", window);
        v.AlarmVal = Indicator(this, "AlarmVal", window);
        v.AlarmXXX = Indicator(this, "AlarmXXX", QColor(0xc0, 0xc0, 0xc0));
        for (QLabel *indicator : {v.AlarmCom, v.AlarmVal, v.AlarmXXX})
            indicators->addWidget(indicator);
        indicators->addStretch(1);

        v.StatusBar = Named<StatusPanels>(this, "StatusBar");
        v.ImageTrans = Named<QLabel>(v.StatusBar, "ImageTrans");
        v.ImageSaveOnline = Named<QLabel>(v.StatusBar, "ImageSaveOnline");
        v.TransPB = Named<TransProgressBar>(v.StatusBar, "TransPB");
        v.TransmissionOn = &m_transmissionOn;

        auto *middle = new QHBoxLayout;
        middle->setContentsMargins(0, 0, 0, 0);
        middle->addWidget(v.ProjectTree);
        middle->addWidget(pages, 1);
        middle->addLayout(indicators);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(middle, 1);
        layout->addWidget(v.StatusBar);
        ShowPage(v.MapPanel);

        SetViewWidgets(&v);
        // The hand-offs through which the alarms and the event log reach the views.
        SetAlarmRedraws({[](uint32_t device, uint32_t value) { RefreshValueDisplay(device, value, false); },
                         [] { UpdateAlarmIndicators(); }});
        SetEventSink([](const EventRecord &event) {
            InsertAlarmTableRow(event.Date, event.Clock, event.DeviceName, event.ValueName, event.Text);
        });
    }

    ~ViewsWindow() override
    {
        SetEventSink({});
        SetAlarmRedraws({});
        SetViewWidgets(nullptr);
    }

    void ShowPage(const QWidget *view)
    {
        for (QFrame *page : m_pages)
            page->setVisible(page == view || page->isAncestorOf(view));
    }

    ViewWidgets v;

private:
    QFrame *AddPage(QWidget *parent, QWidget *content)
    {
        auto *page = new QFrame(parent);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        m_pages.push_back(page);
        return page;
    }

    std::vector<QFrame *> m_pages;
    std::atomic<bool> m_transmissionOn{false};
};

ViewsTest::ViewsTest() = default;

ViewsTest::~ViewsTest() = default;

void ViewsTest::SetUp()
{
    // The program's own fonts and time zone, as its start loads them.
    LoadProgramFonts();
    KeepLocalTimeZoneLoaded();
    m_window = std::make_unique<ViewsWindow>();
    m_window->show();
    ResetViewState();
    SetupProjectTables();
    SetupAlarmTable();
    QCoreApplication::processEvents();
}

void ViewsTest::TearDown()
{
    ClearViews();
    m_window.reset();
}

void ViewsTest::ShowPage(const QWidget *view)
{
    m_window->ShowPage(view);
}

} // namespace zorva::test

#include "project/Main.h"

#include "views/ComponentPanels.h"
#include "views/MapArea.h"
#include "views/ProjectTree.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

namespace zorva {

namespace {

// Hands the map image's mouse events to the main window's handlers and keeps the map inside its
// page whenever the page changes size (the page is laid out after the window's own resize).
class MapEventFilter : public QObject {
public:
    // The page is kept apart from the window: its events go on while the window is destroyed.
    explicit MapEventFilter(TFMain &main)
        : QObject(&main)
        , m_main(main)
        , m_page(main.Controls().PageMapPanel)
        , m_map(main.Controls().MapPanel)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_page) {
            if (event->type() == QEvent::Resize)
                MoveMapPanel(m_map->x(), m_map->y());
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = mouse->position().toPoint();
            m_main.MapPanelImageMouseDown(mouse->button(), at.x(), at.y());
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_main.MapPanelImageMouseMove(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = mouse->position().toPoint();
            m_main.MapPanelImageMouseUp(mouse->button(), at.x(), at.y());
            return true;
        }
        case QEvent::ContextMenu:
            m_main.MapPanelImageContextPopup(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            return false;
        }
    }

private:
    TFMain &m_main;
    const QObject *m_page;
    const QWidget *m_map;
};

} // namespace

void TFMain::ButtonMapClick()
{
    PageMapPanel->setVisible(ButtonMap->isChecked());
    PageAlarmPanel->setVisible(ButtonAlarm->isChecked());
    PageChartPanel->setVisible(ButtonChart->isChecked());
    PageShowPanel->setVisible(ButtonShow->isChecked());
    PageTablePanel->setVisible(ButtonTable->isChecked());
    PageTableViewPanel->setVisible(ButtonTableView->isChecked());
}

void TFMain::ShowTreeButtonClick()
{
    ProjectTree->setVisible(ShowTreeButton->isChecked());
    if (ProjectTree->isVisibleTo(this))
        BuildProjectTree();
    FormResize();
}

void TFMain::FormResize()
{
    BindMapHandlers();
    MoveMapPanel(MapPanel->x(), MapPanel->y());
}

void TFMain::BindMapHandlers()
{
    if (MapEvents)
        return;
    MapEvents = new MapEventFilter(*this);
    MapPanelImage->installEventFilter(MapEvents);
    PageMapPanel->installEventFilter(MapEvents);
}

void TFMain::MapPanelImageMouseDown(Qt::MouseButton button, int x, int y)
{
    // The right button opens the map's menu: a new device goes where the last left press was.
    if (button != Qt::LeftButton)
        return;
    MapClickX = x;
    MapClickY = y;
    MapPanStartX = x;
    MapPanStartY = y;
    MapPanning = true;
}

void TFMain::MapPanelImageMouseMove(int x, int y)
{
    // The image moves with the map, so the grabbed point stays under the pointer.
    if (MapPanning)
        MoveMapPanel(MapPanel->x() + (x - MapPanStartX), MapPanel->y() + (y - MapPanStartY));
}

void TFMain::MapPanelImageMouseUp(Qt::MouseButton button, int, int)
{
    if (button == Qt::LeftButton)
        MapPanning = false;
}

void TFMain::MapPanelImageContextPopup(const QPoint &globalPos)
{
    if (PopupMenuPanel)
        PopupMenuPanel->popup(globalPos);
}

void TFMain::ComponentMouseDown(QWidget *sender, Qt::MouseButton button)
{
    // Panels move only while transmission is stopped.
    if (button != Qt::LeftButton || StartStopTransmision->isChecked())
        return;
    if (auto *panel = dynamic_cast<ComponentPanel *>(sender))
        panel->BeginSystemMove();
}

void TFMain::ComponentMouseUp(QWidget *sender, Qt::MouseButton button)
{
    if (button == Qt::RightButton && sender)
        StorePanelPosition(*sender);
}

void TFMain::ComponentContextPopup(QWidget *sender, const QPoint &globalPos)
{
    if (!sender)
        return;
    // The menu opens on the press, before the release that stores the position: its commands
    // (copy) read the position from the record.
    StorePanelPosition(*sender);
    PopupControlName = sender->objectName();
    if (PopupMenuComponent)
        PopupMenuComponent->popup(globalPos);
}

} // namespace zorva

#include "views/MapArea.h"

#include "record/Myproject.h"
#include "views/ComponentPanels.h"
#include "views/ViewWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace zorva {

namespace {

// The options dialog's limits of the map size.
constexpr uint32_t MinMapSize = 100;
constexpr uint32_t MaxMapSize = 9999;

} // namespace

QPoint ClampMapPosition(QPoint proposed, QSize page, QSize map)
{
    int left = std::min(proposed.x(), 0);
    int top = std::min(proposed.y(), 0);
    left = std::max(left, page.width() - map.width());
    top = std::max(top, page.height() - map.height());
    return {left, top};
}

void MoveMapPanel(int left, int top)
{
    ViewWidgets *w = Widgets();
    if (!w)
        return;
    w->MapPanel->move(ClampMapPosition({left, top}, w->PageMapPanel->size(), w->MapPanel->size()));
}

void LoadMapBackground()
{
    ViewWidgets *w = Widgets();
    if (!w)
        return;
    const int width = static_cast<int>(std::clamp(Project.bmp_x, MinMapSize, MaxMapSize));
    const int height = static_cast<int>(std::clamp(Project.bmp_y, MinMapSize, MaxMapSize));
    w->MapPanel->resize(width, height);
    w->MapPanelImage->setGeometry(0, 0, width, height);

    // A missing or unreadable file leaves the map without a picture, never with the one of the
    // project shown before.
    QPixmap picture;
    const QString name = WideBufferToString(Project.ProjectName);
    if (Project.UseBitmap != 0 && IsSafeProjectName(name))
        picture.load(ProjectFolderPath(name) + QStringLiteral("/Bitmap/background.bmp"));
    w->MapPanelImage->setPixmap(picture);
}

} // namespace zorva

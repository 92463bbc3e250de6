#include "views/MapArea.h"

#include "project/Main.h"
#include "project/Myproject.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"
#include "views/ValueDisplay.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace zorva {

namespace {

// The options dialog's limits of the map size.
constexpr uint32_t MinMapSize = 100;
constexpr uint32_t MaxMapSize = 9999;

void LowerCount(uint32_t &count)
{
    if (count > 0)
        --count;
}

void RemoveFromGroup(const ComponentRecord &component)
{
    if (component.Group == 0 || component.Group > MaxGroups)
        return;
    GroupRecord &group = Project.Groups[component.Group - 1];
    LowerCount(group.DeviceCount);
    if (component.SubGroup != 0 && component.SubGroup <= MaxSubGroups)
        LowerCount(group.SubGroupDeviceCount[component.SubGroup - 1]);
}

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
    if (!FMain)
        return;
    FMain->MapPanel->move(ClampMapPosition({left, top}, FMain->PageMapPanel->size(), FMain->MapPanel->size()));
}

void LoadMapBackground()
{
    if (!FMain)
        return;
    const int width = static_cast<int>(std::clamp(Project.bmp_x, MinMapSize, MaxMapSize));
    const int height = static_cast<int>(std::clamp(Project.bmp_y, MinMapSize, MaxMapSize));
    FMain->MapPanel->resize(width, height);
    FMain->MapPanelImage->setGeometry(0, 0, width, height);

    // A missing or unreadable file leaves the map without a picture, never with the one of the
    // project shown before.
    QPixmap picture;
    const QString name = WideBufferToString(Project.ProjectName);
    if (Project.UseBitmap != 0 && IsSafeProjectName(name))
        picture.load(ProjectFolderPath(name) + QStringLiteral("/Bitmap/background.bmp"));
    FMain->MapPanelImage->setPixmap(picture);
}

void DeleteComponent(uint32_t index)
{
    const uint32_t devices = std::min<uint32_t>(Project.DeviceCount, MaxDevices);
    if (index >= devices)
        return;
    SavePanelPositions();
    DestroyComponentPanels();
    DestroyShowBoxes();

    RemoveFromGroup(Project.Components[index]);
    // The last place keeps the bytes of the former last device; it lies outside the project now.
    std::memmove(&Project.Components[index], &Project.Components[index + 1],
                 sizeof(ComponentRecord) * (devices - 1 - index));
    Project.DeviceCount = devices - 1;
    MoveDeviceRowsOnDelete(index);

    CreateAllComponentPanels();
    BuildProjectTree();
    LayoutShowBoxes();
    SetupCharts(*FMain->Chart, Project);
    SetupProjectTables();
    // The removed device's alarms are gone with its rows.
    UpdateAlarmIndicators();
}

} // namespace zorva

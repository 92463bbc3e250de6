/*
 * Shows or hides the main window's pages and its project tree according to which buttons are
 * checked.
 */
#include "project/Main.h"

#include "views/ProjectTree.h"

#include <QFrame>
#include <QToolButton>
#include <QTreeWidget>

namespace zorva {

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
    // BuildProjectTree passes over a hidden tree, so its nodes may be out of date by the time it
    // is shown again.
    if (ProjectTree->isVisibleTo(this))
        BuildProjectTree();
    FormResize();
}

// Keeping the map inside its page comes with the map's work.
void TFMain::FormResize()
{
}

} // namespace zorva

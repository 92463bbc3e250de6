#include "config/Options.h"

#include "config/GroupControls.h"
#include "views/StatusBar.h"

#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zorva {

TFOptions::TFOptions(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Opcje projektu"), QSize(640, 560))
    , PageControl2(new QTabWidget(this))
    , TabSheet1(new QWidget)
    , GroupNameTable(new QTableWidget(0, 2))
{
    setObjectName(QStringLiteral("FOptions"));
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    GroupNameTable->setObjectName(QStringLiteral("GroupNameTable"));
    PageControl2->addTab(TabSheet1, QStringLiteral("Ustawienia"));
    PageControl2->addTab(GroupNameTable, QStringLiteral("Grupy i podgrupy"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl2);

    // The group codes are written once; the editor's list follows the grid from now on.
    GroupNameTable->horizontalHeader()->setVisible(false);
    GroupNameTable->verticalHeader()->setVisible(false);
    BuildGroupNameGrid(GroupNameTable);
    UpdateMainCaption();
}

// The controls of every setting come with the options dialog's work.
void LoadOptionsForm()
{
}

} // namespace zorva

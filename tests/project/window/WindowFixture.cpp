/*
 * Starts the program and resets the view state before a window test, clears the views afterwards,
 * and sends context menu events or swaps in a menu.
 */
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QCoreApplication>

namespace zorva::test {

void WindowViewsTest::SetUp()
{
    ASSERT_TRUE(StartProgram());
    ResetViewState();
}

void WindowViewsTest::TearDown()
{
    ClearViews();
}

void SendContextMenu(QWidget *widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

ScopedMenu::ScopedMenu(QMenu *&slot)
    : m_slot(slot)
    , m_previous(slot)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(QStringLiteral("Info..."));
    slot = m_menu.get();
}

ScopedMenu::~ScopedMenu()
{
    // The body runs before m_menu is destroyed, so the slot does not keep a deleted menu.
    m_slot = m_previous;
}

} // namespace zorva::test

#pragma once

// The views in the program's main window, started offscreen as the frame tests start it: for the
// tests of what the window adds to its views (its handlers of the map and the panels, its menus,
// its buttons, its transmission hooks). The controls are found by their names on the main window,
// as a user's tools would.

#include "FrameFixture.h"
#include "ViewControls.h"

#include "project/Main.h"
#include "project/MainForms.h"

#include <QMenu>
#include <QPoint>
#include <QToolButton>

#include <memory>

namespace zorva::test {

class WindowViewsTest : public FrameTest, protected ViewControls {
protected:
    void SetUp() override;
    void TearDown() override;
};

void SendContextMenu(QWidget *widget, QPoint at);

// Puts a menu of the test's in the main window's place for it, for the test's lifetime.
class ScopedMenu {
public:
    explicit ScopedMenu(QMenu *&slot);
    ~ScopedMenu();
    ScopedMenu(const ScopedMenu &) = delete;
    ScopedMenu &operator=(const ScopedMenu &) = delete;
    QMenu *operator->() const { return m_menu.get(); }
    QMenu *get() const { return m_menu.get(); }

private:
    QMenu *&m_slot;
    QMenu *m_previous;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace zorva::test

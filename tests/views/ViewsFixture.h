#pragma once

// The views on their own: the widgets they draw into, built as the program's frame builds them, in
// a window of the test's own with the frame's hand-offs to the views installed; a project of
// devices built by the tests. No main window, no transmission, no forms.

#include "TestSupport.h"
#include "ViewControls.h"

#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>

class QWidget;

namespace zorva::test {

class ViewsWindow;

class ViewsTest : public ::testing::Test, protected ViewControls {
protected:
    ViewsTest();
    ~ViewsTest() override;
    void SetUp() override;
    void TearDown() override;

    // Shows the page that holds the view and hides the others, as the view buttons do.
    void ShowPage(const QWidget *view);

    ScopedWorkFolder m_work;
    ScriptedDialogs m_dialogs;

private:
    std::unique_ptr<ViewsWindow> m_window;
};

} // namespace zorva::test

#pragma once

// The report dialog driven as a user drives it: "Zapisz" pressed, then the result awaited (the CSV
// files are written on the I/O worker) and its message box read from the scripted dialogs.

#include "FrameFixture.h"

#include "project/MainForms.h"
#include "project/Raport.h"

#include <QPushButton>

namespace zorva::test {

class ReportTest : public FrameTest {
protected:
    // Presses "Zapisz" and waits for the report's message; false when none came in time.
    bool Generate()
    {
        const size_t before = m_dialogs.Calls().size();
        FReport->SaveOptions->click();
        return WaitFor([&] { return !FReport->Generating() && m_dialogs.Calls().size() > before; }, 20000);
    }

    // The one message box of the report: the text, its caption, one OK button, no owner.
    void ExpectMessage(const char *text, DialogIcon icon)
    {
        ASSERT_EQ(m_dialogs.Calls().size(), 1u);
        const DialogCall &call = m_dialogs.Calls()[0];
        EXPECT_EQ(call.text, QString::fromUtf8(text));
        EXPECT_EQ(call.caption, QStringLiteral("Generowanie raportu"));
        EXPECT_EQ(call.buttons, DialogButtons::Ok);
        EXPECT_EQ(call.icon, icon);
        EXPECT_EQ(call.owner, nullptr);
    }
};

} // namespace zorva::test

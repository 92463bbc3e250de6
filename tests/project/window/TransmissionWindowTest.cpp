// The main window's transmission hooks into its views: a value the timer thread gives up is
// redrawn on the main thread, and only while its connection lasts.

#include "WindowFixture.h"

#include "comm/RunningTransmission.h"
#include "views/ComponentPanels.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

namespace zorva::test {
namespace {

class ValueDisplayWindow : public WindowViewsTest {
protected:
    void SetUp() override
    {
        WindowViewsTest::SetUp();
        UseDevices({MakeDevice({3, 1, 0, 0}, 1), MakeDevice({3, 1, 0, 0}, 2)});
    }

    static QString Text(uint32_t device, uint32_t value)
    {
        return Label(ValueControlName(u"ValValue", value + 1, device))->text();
    }
};

// The timer thread's redraw of a given-up value, as the running transmission posts it.
TEST_F(ValueDisplayWindow, RedrawAskedForOnAnotherThreadRunsOnTheMainThread)
{
    SetReading(0, 0, 8);
    FMain->Transmission->StartTimer();
    std::thread([] { FMain->Transmission->ValueGivenUp(0, 0); }).join();
    EXPECT_EQ(Text(0, 0), QStringLiteral("--- [bar]"));
    EXPECT_TRUE(WaitFor([this] { return Text(0, 0) == QStringLiteral("8 [bar]"); }));
    FMain->Transmission->StopTimer();
}

TEST_F(ValueDisplayWindow, RedrawOfAConnectionThatHasEndedIsDropped)
{
    SetReading(0, 0, 8);
    SetReading(1, 0, NoValue);
    FMain->Transmission->StartTimer();
    std::thread([] { FMain->Transmission->ValueGivenUp(0, 0); }).join();
    // The transmission stops before the main thread gets to the drawing.
    FMain->DisconnectSlots();
    ShowValue(1, 0); // a later redraw on the main thread still draws
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(0, 0), QStringLiteral("--- [bar]"));
    EXPECT_EQ(Text(1, 0), QStringLiteral("--- [bar] [!c]"));
}

} // namespace
} // namespace zorva::test

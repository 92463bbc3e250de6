/*
 * Checks the information window of a device: the lines made from its record, readings, extremes
 * and counters, and the window that displays them. ComponentInfoLines is tested on its own with a
 * fixed time, while the window test calls ShowComponentInfo first and then BuildComponentInfoText,
 * which fills the memo only while the window is visible.
 */
#include "ViewsFixture.h"

#include "comm/Transmision.h"
#include "views/Info.h"
#include "views/MinMax.h"
#include "views/MinMaxReset.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

namespace zorva::test {
namespace {

class InfoTest : public ViewsTest {
protected:
    // The base SetUp comes first because the project and the main window are used right after it.
    // Extremes and counters are reset so that readings from an earlier test cannot turn up in the
    // expected text.
    void SetUp() override
    {
        ViewsTest::SetUp();
        ComponentRecord d = MakeDevice({3}, 1);
        CopyStringToWideBuffer(d.Comment, QStringLiteral("przy kotle"));
        UseDevices({d});
        Project.TableViewMinMax = 1;
        ResetAllMinMax();
        ClearStatistics();
        // Owned by the window, as the program's forms are by the main window.
        m_info = new TFInfo(Views().Window);
    }
    // The window is only closed, not deleted, since its Qt parent deletes it. Closing comes before
    // the base TearDown, while m_info is certain to be still there.
    void TearDown() override
    {
        ResetAllMinMax();
        ClearStatistics();
        m_info->close();
        ViewsTest::TearDown();
    }

    TFInfo *m_info = nullptr;
};

// One-digit day, month, minute and second show the zero padding, and 5 March tells day and month
// apart in 05.03.2024.
const DateTimeValue Now = ToDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));

TEST_F(InfoTest, ListsEveryValueWithItsMinAndMax)
{
    SetReading(0, 2, 25.5f);
    // The first reading becomes both extremes at 13:00. The second, 21.0, lowers only the minimum,
    // so the maximum must keep its earlier time.
    UpdateMinMax(25.5f, 0, 2, ToDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(13, 0, 0))));
    UpdateMinMax(21.0f, 0, 2, ToDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(13, 30, 0))));
    Project.trans_statistic = 0;
    // Four heading lines and four for each of three values make 16. Index 2 is the third value,
    // whose two decimals turn 25.5 into 25,50; the other two have no reading and show
    // placeholders.
    EXPECT_EQ(ComponentInfoLines(0, Now), (QStringList{
                                              "URZĄDZENIE:   Urządzenie 1",
                                              "KOMENTRZA:   przy kotle",
                                              "WYGENEROWANO: 05.03.2024 @ 14:07:09",
                                              "",
                                              "NAZWA:   Wartość 1",
                                              "WARTOŚĆ: ---",
                                              "    MAX: -",
                                              "    MIN: -",
                                              "NAZWA:   Wartość 2",
                                              "WARTOŚĆ: ---,-",
                                              "    MAX: -",
                                              "    MIN: -",
                                              "NAZWA:   Wartość 3",
                                              "WARTOŚĆ: 25,50",
                                              "    MAX: 25,50  05.03.2024 @ 13:00:00",
                                              "    MIN: 21,00  05.03.2024 @ 13:30:00",
                                          }));
}

TEST_F(InfoTest, StatisticsAddTheCommunicationBlock)
{
    Project.trans_statistic = 1;
    // The counters all differ, so two exchanged lines would be noticed. They also add up: 9
    // correct and 1 bad make 10 received, and 2 timeouts make 12 sent.
    Statistics.Sent[0] = 12;
    Statistics.Received[0] = 10;
    Statistics.Correct[0] = 9;
    Statistics.BadFrames[0] = 1;
    Statistics.Timeouts[0] = 2;
    const QStringList lines = ComponentInfoLines(0, Now);
    // Stops here on a wrong length. The block is appended after the usual 16 lines, with an empty
    // line and a heading before the five counters.
    ASSERT_EQ(lines.size(), 16 + 7);
    EXPECT_EQ(lines.mid(16), (QStringList{"", "KOMUNIKACJA: ", "    WYSŁANE:      12", "    ODEBRANE:     10",
                                          "        POPRAWNE: 9", "        BŁĘDNE:   1", "        TIMEOUT:  2"}));
}

TEST_F(InfoTest, WindowShowsTheDeviceBesideTheMainWindow)
{
    ShowComponentInfo(*m_info, 0);
    BuildComponentInfoText(*m_info, 0);
    ASSERT_TRUE(m_info->isVisible());
    EXPECT_FALSE(m_info->isModal());
    EXPECT_EQ(m_info->windowTitle(), QStringLiteral("Urządzenie 1"));
    auto *memo = m_info->findChild<QPlainTextEdit *>(QStringLiteral("Info"));
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isReadOnly());
    // Each line is one text block, so 16 also shows that no empty line is added at the end.
    EXPECT_EQ(memo->document()->blockCount(), 16);
    EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("URZĄDZENIE:   Urządzenie 1\n")));

    // click() runs the connected slots before it returns, so the window can be checked at once
    // without an event loop.
    m_info->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    EXPECT_FALSE(m_info->isVisible());
    // Hidden, the text is not rebuilt.
    BuildComponentInfoText(*m_info, 0);
    EXPECT_EQ(memo->document()->blockCount(), 16);
}

} // namespace
} // namespace zorva::test

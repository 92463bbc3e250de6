/*
 * Drives the terminal window of the running program: lines go in through AddTerminalLine(), from
 * the main thread or another, and are read back from the text of the slot's page. Slots count from
 * 0, with EthSlot the last, while the names a user sees count from 1. The window has to be shown
 * before a line is written, or the line is lost, so the fixture opens it first. Lines from other
 * threads arrive through the event queue, which must run before a page is read. The tests cover
 * order, the line limit, clearing, scrolling and saving to a file.
 */
#include "FrameFixture.h"

#include "project/Terminal.h"
#include "project/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QFileInfo>
#include <QTabWidget>
#include <QToolButton>

#include <thread>

namespace zorva::test {
namespace {

class TerminalWindow : public FrameTest {
protected:
    // The button toggles the window, so one press shows it and the next hides it.
    void SetUp() override
    {
        ASSERT_TRUE(StartProgram());
        FMain->Controls().ShowTerminalButton->click();
        ASSERT_TRUE(FTerminal->isVisible());
    }

    QStringList Lines(uint32_t slot)
    {
        // Delivers the lines that other threads have queued; without it they would be missing from
        // the text.
        QCoreApplication::processEvents();
        const QString text = FTerminal->TransMemos[slot]->toPlainText();
        // split() turns an empty text into one empty string, so an empty page would otherwise
        // count as one line.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    // The text of a line after its time stamp ("dd.MM.yyyy HH:mm:ss: ").
    static QString Text(const QString &line) { return line.mid(21); }
};

// The three name tables are indexed by slot. The button numbers do not follow the pages, so each
// button is looked up within its own page, where one placed on another page would not be found.
TEST_F(TerminalWindow, PagesAndButtonsHaveTheirNames)
{
    const char *const pages[] = {"com_slot1", "com_slot2", "com_slot3", "com_slot4", "com_slot5", "eth_slot1"};
    const char *const clear[] = {"BitBtn2", "BitBtn3", "BitBtn6", "BitBtn4", "BitBtn5", "BitBtn1"};
    const char *const save[] = {"BitBtn12", "BitBtn11", "BitBtn10", "BitBtn9", "BitBtn8", "BitBtn7"};
    const QTabWidget *tabs = FTerminal->findChild<QTabWidget *>(QStringLiteral("TerminalPage"));
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), SlotCount);
    for (int k = 0; k < SlotCount; ++k) {
        EXPECT_EQ(tabs->widget(k)->objectName(), QLatin1String(pages[k]));
        EXPECT_EQ(tabs->tabText(k), k == EthSlot ? QStringLiteral("Ethernet Slot") : QStringLiteral("COM Slot %1").arg(k + 1));
        auto *memo = tabs->widget(k)->findChild<QPlainTextEdit *>(QStringLiteral("TransMemo%1").arg(k + 1));
        ASSERT_TRUE(memo);
        EXPECT_TRUE(memo->isReadOnly());
        // QFontInfo tells the font really used, which may differ from the one asked for.
        EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
        EXPECT_EQ(tabs->widget(k)->findChild<QPushButton *>(QLatin1String(clear[k]))->text(), QStringLiteral("Wyczyść"));
        EXPECT_EQ(tabs->widget(k)->findChild<QPushButton *>(QLatin1String(save[k]))->text(), QStringLiteral("Zapisz"));
    }
}

TEST_F(TerminalWindow, LinesComeOnlyWhileShownAndInTheOrderWritten)
{
    AddTerminalLine(QStringLiteral("a"), 2);
    // Lines of another thread come through the main thread's queue, ahead of later ones of its own.
    std::thread([] {
        for (int i = 0; i < 100; ++i)
            AddTerminalLine(QStringLiteral("t%1").arg(i), 2);
    }).join();
    AddTerminalLine(QStringLiteral("b"), 2);

    // join() ends the thread before "b" is written, so the order is fixed: "a" at 0, "t0" to "t99"
    // at 1 to 100, "b" at 101, 102 lines in all.
    QStringList lines = Lines(2);
    ASSERT_EQ(lines.size(), 102);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: a$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(Text(lines[1]), QStringLiteral("t0"));
    EXPECT_EQ(Text(lines[100]), QStringLiteral("t99"));
    EXPECT_EQ(Text(lines[101]), QStringLiteral("b"));

    // Hidden: lost, from either thread; the lines before stay.
    FMain->Controls().ShowTerminalButton->click();
    ASSERT_FALSE(FTerminal->isVisible());
    AddTerminalLine(QStringLiteral("lost"), 2);
    // The test runs the event queue only in Lines(), after the window is shown again. A line
    // judged on delivery could then slip in, so it has to be dropped by the state at the time of
    // writing.
    std::thread([] { AddTerminalLine(QStringLiteral("lost too"), 2); }).join();
    FMain->Controls().ShowTerminalButton->click();
    lines = Lines(2);
    EXPECT_EQ(lines.size(), 102);
    EXPECT_EQ(Text(lines.last()), QStringLiteral("b"));
}

TEST_F(TerminalWindow, APageKeepsItsLastLines)
{
    for (int i = 0; i < TFTerminal::MaxLines + 10; ++i)
        AddTerminalLine(QString::number(i), EthSlot);

    const QStringList lines = Lines(EthSlot);
    ASSERT_EQ(lines.size(), TFTerminal::MaxLines);
    EXPECT_EQ(Text(lines.first()), QStringLiteral("10"));
    EXPECT_EQ(Text(lines.last()), QString::number(TFTerminal::MaxLines + 9));
}

// BitBtn2 is the clear button of slot 0; the line on slot 3 shows that the other page is
// untouched.
TEST_F(TerminalWindow, ClearEmptiesOnlyItsPage)
{
    AddTerminalLine(QStringLiteral("x"), 0);
    AddTerminalLine(QStringLiteral("y"), 3);

    FTerminal->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();

    EXPECT_TRUE(Lines(0).isEmpty());
    EXPECT_EQ(Lines(3).size(), 1);
}

TEST_F(TerminalWindow, EveryPageOpensAtItsLeftEdgeAndAScrolledPageKeepsItsPlace)
{
    QTabWidget *tabs = FTerminal->TerminalPage;
    tabs->setCurrentIndex(0);
    // The scroll bar's value is 0 at the left edge.
    const auto column = [](uint32_t slot) { return FTerminal->TransMemos[slot]->horizontalScrollBar()->value(); };
    // Lines far wider than a page, on the page shown and on a hidden one.
    const QString wide = QStringLiteral("RX [045]: ") + QStringLiteral("0x00 ").repeated(45);
    // Each call adds 80 lines to both pages, short and wide in turn, the wide ones over 230
    // characters before their time stamp.
    const auto addLines = [&wide] {
        for (int i = 0; i < 40; ++i) {
            AddTerminalLine(QStringLiteral("Czas transmisji (sekwencja): 40ms"), 0);
            AddTerminalLine(wide, 0);
            AddTerminalLine(QStringLiteral("Czas transmisji (sekwencja): 40ms"), EthSlot);
            AddTerminalLine(wide, EthSlot);
        }
        QCoreApplication::processEvents();
    };
    addLines();
    // The Ethernet page got its lines while hidden and is shown here for the first time; page 0 is
    // then visited again to see that switching did not move it.
    for (const uint32_t slot : {uint32_t(0), uint32_t(EthSlot), uint32_t(0)}) {
        tabs->setCurrentIndex(int(slot));
        QCoreApplication::processEvents();
        // Without room to scroll, the value would be 0 whatever the window did.
        EXPECT_GT(FTerminal->TransMemos[slot]->horizontalScrollBar()->maximum(), 0) << slot;
        EXPECT_EQ(column(slot), 0) << slot;
    }

    // The user scrolls the Ethernet page to the right, by a click into its scroll bar.
    tabs->setCurrentIndex(EthSlot);
    QCoreApplication::processEvents();
    QScrollBar *bar = FTerminal->TransMemos[EthSlot]->horizontalScrollBar();
    // A real click near the right end runs the bar's own user action, which setValue() would pass
    // by.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 30, bar->height() / 2));
    QCoreApplication::processEvents();
    const int scrolled = column(EthSlot);
    // Were the page still at 0, the comparisons below would prove nothing.
    ASSERT_GT(scrolled, 0);
    // The place has to survive both new lines and a change of page, and page 0 keeps its own: it
    // stays at the left edge.
    addLines();
    EXPECT_EQ(column(EthSlot), scrolled);
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(column(0), 0);
    tabs->setCurrentIndex(EthSlot);
    QCoreApplication::processEvents();
    EXPECT_EQ(column(EthSlot), scrolled);
}

// The name is made from the arguments alone, so no program is started. Seconds are cut, not
// rounded: 09:05:59 gives 0905. Slot 0 becomes "slot1", and EthSlot "slot6".
TEST(TerminalFileName, CarriesTheMinuteAndTheSlot)
{
    const QDateTime time(QDate(2026, 12, 14), QTime(9, 5, 59));
    EXPECT_EQ(TFTerminal::SaveFileName(0, time), QStringLiteral("20261214_0905_slot1.txt"));
    EXPECT_EQ(TFTerminal::SaveFileName(EthSlot, time), QStringLiteral("20261214_0905_slot6.txt"));
}

// The file name goes down to the minute only, so a second save within it meets the file of the
// first.
TEST_F(TerminalWindow, ASaveReplacesTheFileOfTheSameMinute)
{
    const QString folder = ProjectFolderPath(WideBufferToString(Project.ProjectName)) + QStringLiteral("/DataTransmission");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto saveEthPage = [&folder] {
        // The minute may turn during the click, so the name is worked out from the times before
        // and after it, and the later one is read when the earlier does not exist.
        const QDateTime before = QDateTime::currentDateTime();
        FTerminal->findChild<QPushButton *>(QStringLiteral("BitBtn7"))->click();
        const QString name = TFTerminal::SaveFileName(EthSlot, before);
        const QString other = TFTerminal::SaveFileName(EthSlot, QDateTime::currentDateTime());
        return ReadWholeFile(folder + QLatin1Char('/') + (QFileInfo::exists(folder + QLatin1Char('/') + name) ? name : other));
    };

    // An empty page is saved without a line end or any other byte.
    EXPECT_EQ(saveEthPage(), QByteArray());
    AddTerminalLine(QStringLiteral("Błąd CRC"), EthSlot);
    const QByteArray saved = saveEthPage();
    // The file is in Windows-1250 (ł B3, ą B9) with CR LF line ends. The literal is split after B9
    // because the "d" that follows would be read as another hex digit.
    EXPECT_TRUE(saved.endsWith(": B\xB3\xB9" "d CRC\r\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("\r\n"), 1);
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

} // namespace
} // namespace zorva::test

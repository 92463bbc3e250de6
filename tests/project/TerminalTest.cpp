#include "FrameFixture.h"

#include "project/Terminal.h"
#include "project/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTabWidget>
#include <QToolButton>

#include <thread>

namespace zorva::test {
namespace {

class TerminalWindow : public FrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartProgram());
        FMain->Controls().ShowTerminalButton->click();
        ASSERT_TRUE(FTerminal->isVisible());
    }

    QStringList Lines(uint32_t slot)
    {
        QCoreApplication::processEvents();
        const QString text = FTerminal->TransMemos[slot]->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    // The text of a line after its time stamp ("dd.MM.yyyy HH:mm:ss: ").
    static QString Text(const QString &line) { return line.mid(21); }
};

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

TEST_F(TerminalWindow, ClearEmptiesOnlyItsPage)
{
    AddTerminalLine(QStringLiteral("x"), 0);
    AddTerminalLine(QStringLiteral("y"), 3);

    FTerminal->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();

    EXPECT_TRUE(Lines(0).isEmpty());
    EXPECT_EQ(Lines(3).size(), 1);
}

TEST(TerminalFileName, CarriesTheMinuteAndTheSlot)
{
    const QDateTime time(QDate(2026, 12, 14), QTime(9, 5, 59));
    EXPECT_EQ(TFTerminal::SaveFileName(0, time), QStringLiteral("20261214_0905_slot1.txt"));
    EXPECT_EQ(TFTerminal::SaveFileName(EthSlot, time), QStringLiteral("20261214_0905_slot6.txt"));
}

TEST_F(TerminalWindow, ASaveReplacesTheFileOfTheSameMinute)
{
    const QString folder = ProjectFolderPath(WideBufferToString(Project.ProjectName)) + QStringLiteral("/DataTransmission");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto saveEthPage = [&folder] {
        const QDateTime before = QDateTime::currentDateTime();
        FTerminal->findChild<QPushButton *>(QStringLiteral("BitBtn7"))->click();
        const QString name = TFTerminal::SaveFileName(EthSlot, before);
        const QString other = TFTerminal::SaveFileName(EthSlot, QDateTime::currentDateTime());
        return ReadWholeFile(folder + QLatin1Char('/') + (QFileInfo::exists(folder + QLatin1Char('/') + name) ? name : other));
    };

    EXPECT_EQ(saveEthPage(), QByteArray());
    AddTerminalLine(QStringLiteral("Błąd CRC"), EthSlot);
    const QByteArray saved = saveEthPage();
    EXPECT_TRUE(saved.endsWith(": B\xB3\xB9" "d CRC\r\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("\r\n"), 1);
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

} // namespace
} // namespace zorva::test

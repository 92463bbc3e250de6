/*
 * Drives the options dialog in a started program and checks what a save does to the dialog, the
 * live Project record and the project files on disk. Each test starts from the fixture's two
 * files, edits dialog fields, and calls the click handlers directly. A save either applies
 * everything and hides the dialog, or leaves it open with the record and files as they were.
 * Message boxes are answered through m_dialogs, so an answer has to be queued before the click
 * that asks for it.
 */
#include "FrameFixture.h"

#include "config/Mycomponent.h"
#include "config/Options.h"
#include "project/Main.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

const QString HallFile = QStringLiteral("Projects/Hala/main.proj");
const QString OtherFile = QStringLiteral("Projects/Inna/main.proj");

// A short read is a non-fatal failure here, so the caller still gets a record and its own checks
// run too.
std::unique_ptr<ProjectRecord> ReadBack(const QString &path)
{
    auto record = std::make_unique<ProjectRecord>();
    EXPECT_EQ(ReadProjectFile(path, *record), static_cast<long long>(sizeof(ProjectRecord)));
    return record;
}

// The only project "Hala", opened at start, and beside it the file of another project "Inna".
class OptionsSave : public FrameTest {
protected:
    void SetUp() override
    {
        // This has to be on disk before StartProgram, which opens it. The folder of "Inna" is made
        // only afterwards, so the start finds a single project and shows no start dialog.
        WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [](ProjectRecord &r) {
            CopyStringToWideBuffer(r.Groups[1].Name, QStringLiteral("Kotłownia"));
            r.BufferSize = 250;
        });
        ASSERT_TRUE(StartProgram());
        ASSERT_FALSE(StartDialogShown());
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Inna")));
        ASSERT_TRUE(QFile::copy(HallFile, OtherFile));
        otherBefore = ReadWholeFile(OtherFile);
    }

    // Bytes of the "Inna" file before a test touches anything, the baseline for saves that must
    // leave it alone.
    QByteArray otherBefore;
};

TEST_F(OptionsSave, OpeningAProjectLoadsTheDialogAndTheEditorsGroupList)
{
    EXPECT_EQ(FOptions->ProjectName->text(), QStringLiteral("Hala"));
    EXPECT_EQ(FOptions->BufferSize->text(), QStringLiteral("250"));
    // Groups[1] is shown as group 02. Group 01 begins at index 1 and takes 21 entries, so 02:00 is
    // at 1 + 21 = 22.
    EXPECT_EQ(FComponent->ComponentGroupSubGroup->itemText(22), QStringLiteral("02:00 - Kotłownia"));
}

TEST_F(OptionsSave, TheOptionsButtonShowsTheFirstPageWithAnEmptyLog)
{
    // Leftovers that opening the dialog must discard: the 7 has to turn back into the project's
    // 250.
    FOptions->BufferSize->setText(QStringLiteral("7"));
    FOptions->PageControl2->setCurrentWidget(FOptions->TabExport);
    FOptions->DBMemo->setPlainText(QStringLiteral("stary wpis"));
    bool seen = false;
    // Queued before the click because the modal dialog blocks it: the check runs inside the
    // dialog's own event loop and then closes it, which lets the click return.
    QTimer::singleShot(0, FOptions, [&seen] {
        seen = true;
        EXPECT_TRUE(FOptions->isModal());
        EXPECT_EQ(FOptions->PageControl2->currentWidget(), FOptions->TabSheet1);
        EXPECT_TRUE(FOptions->DBMemo->toPlainText().isEmpty());
        EXPECT_EQ(FOptions->BufferSize->text(), QStringLiteral("250"));
        FOptions->BitBtn1Click();
    });
    FMain->OptionstButtonClick();
    EXPECT_TRUE(seen);
}

TEST_F(OptionsSave, SaveAppliesAndWritesTheProjectFile)
{
    FOptions->show();
    FOptions->BufferSize->setText(QStringLiteral("300"));
    // Row 1 holds the name of group 01, whose list entry is at index 1.
    FOptions->GroupNameTable->item(1, 1)->setText(QStringLiteral("Hala główna"));
    FOptions->SaveOptionsClick();
    EXPECT_FALSE(FOptions->isVisible());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(Project.BufferSize, 300u);
    EXPECT_EQ(ReadBack(HallFile)->BufferSize, 300u);
    EXPECT_EQ(FComponent->ComponentGroupSubGroup->itemText(1), QStringLiteral("01:00 - Hala główna"));
    EXPECT_EQ(ReadWholeFile(OtherFile), otherBefore);
}

TEST_F(OptionsSave, ARefusedSaveKeepsTheDialogOpenAndChangesNothing)
{
    const QByteArray hallBefore = ReadWholeFile(HallFile);
    const auto before = std::make_unique<ProjectRecord>(Project);
    FOptions->show();
    FOptions->BufferSize->setText(QStringLiteral("abc"));
    // A valid edit beside the invalid number: it must not be applied on its own, so no folder of
    // the new name may appear.
    FOptions->ProjectName->setText(QStringLiteral("Nowa nazwa"));
    FOptions->SaveOptionsClick();
    EXPECT_TRUE(FOptions->isVisible());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(std::memcmp(&Project, before.get(), sizeof(ProjectRecord)), 0);
    EXPECT_EQ(ReadWholeFile(HallFile), hallBefore);
    EXPECT_FALSE(QDir(QStringLiteral("Projects/Nowa nazwa")).exists());
    FOptions->BitBtn1Click();
}

TEST_F(OptionsSave, RenamingOntoAnotherProjectAsksOnceAndNoLeavesEverything)
{
    const auto before = std::make_unique<ProjectRecord>(Project);
    FOptions->show();
    FOptions->ProjectName->setText(QStringLiteral("Inna"));
    FOptions->BufferSize->setText(QStringLiteral("400"));
    m_dialogs.Answer(DialogResult::No);
    FOptions->SaveOptionsClick();
    // Fatal on a mismatch, since the next lines index the first call.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].buttons, DialogButtons::YesNo);
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Question);
    EXPECT_TRUE(m_dialogs.Calls()[0].text.contains(QStringLiteral("Inna")));
    EXPECT_TRUE(FOptions->isVisible());
    EXPECT_EQ(std::memcmp(&Project, before.get(), sizeof(ProjectRecord)), 0);
    EXPECT_EQ(ReadWholeFile(OtherFile), otherBefore);

    // Agreed once, the project replaces the other one without a second question.
    m_dialogs.Clear();
    m_dialogs.Answer(DialogResult::Yes);
    FOptions->SaveOptionsClick();
    // Counted from the Clear above; without it the refused attempt's question would make this 2.
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_FALSE(FOptions->isVisible());
    // The file began as a copy of Hala's with a buffer size of 250, so the new name and 400 can
    // only come from this save.
    const auto saved = ReadBack(OtherFile);
    EXPECT_EQ(WideBufferToString(saved->ProjectName), QStringLiteral("Inna"));
    EXPECT_EQ(saved->BufferSize, 400u);
    // The running program has to follow the rename, with its live path now naming the replaced
    // file.
    EXPECT_EQ(QDir::cleanPath(LiveProjectFile), OtherFile);
}

} // namespace

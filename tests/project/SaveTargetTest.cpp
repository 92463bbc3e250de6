// Which "main.proj" the close and the save command write: the close only the file the live project
// was opened from or last saved to; the save command the file its name gives, asking before it
// replaces another project's file.

#include "FrameFixture.h"

#include "config/Options.h"
#include "project/Main.h"
#include "project/Open.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <cstring>

using namespace zorva;
using namespace zorva::test;

namespace {

// Takes the folder, not the project's name: the two differ in the tests of a copied folder.
QString ProjectFile(const QString &folder)
{
    return QStringLiteral("Projects/") + folder + QStringLiteral("/main.proj");
}

// A project written long ago, so that a later save shows in its stamps.
void WriteOldProject(const QString &folder, const QString &name, uint32_t devices = 0)
{
    // SavedYear 1999 is the mark SavedNow() looks for, and the device count tells apart projects
    // that share a name.
    WriteProject(folder, name, [devices](ProjectRecord &r) {
        r.SavedYear = 1999;
        r.DeviceCount = devices;
        for (uint32_t d = 0; d < devices; ++d)
            r.Components[d].Count = 1;
    });
}

// The record is zeroed first, so a file shorter than the record leaves the remaining fields at
// zero; bytes beyond its size are not copied.
std::unique_ptr<ProjectRecord> SavedRecord(const QString &folder)
{
    const QByteArray bytes = ReadWholeFile(ProjectFile(folder));
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0, sizeof(ProjectRecord));
    std::memcpy(record.get(), bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof(ProjectRecord)));
    return record;
}

// Compares the year alone, which is enough against the 1999 of WriteOldProject(). It cannot tell
// two saves of one run apart; for that the tests compare whole files or change PoolingTime.
bool SavedNow(const QString &folder)
{
    return SavedRecord(folder)->SavedYear == static_cast<uint32_t>(QDate::currentDate().year());
}

const QString ReplaceCaption = QStringLiteral("Zapisz projekt");

// The name is the one in the project's record, so for the folder "Kopia" holding a project "Hala"
// the question speaks of "Hala".
QString ReplaceQuestion(const QString &name)
{
    return QStringLiteral("Projekt „") + name + QStringLiteral("” już istnieje. Czy zastąpić go bieżącym projektem?");
}

} // namespace

// Drives the open dialog and the main window by their own buttons. The two ways to get a project
// clear the recorded dialogs at their end, so a test counts only those its own steps raise.
class SaveTarget : public FrameTest {
protected:
    void OpenFromList(const QString &folder)
    {
        // The list has to be filled again before it is searched, and exactly one entry must match,
        // or the test could open another project than the one it means.
        FOpen->RefreshProjectList();
        FOpen->show();
        const QList<QListWidgetItem *> found = FOpen->ProjectList->findItems(folder, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << folder.toStdString();
        FOpen->ProjectList->setCurrentItem(found[0]);
        // click() works on a hidden button too, so it is checked separately that a user could see
        // it.
        ASSERT_TRUE(FOpen->OpenButton->isVisibleTo(FOpen));
        FOpen->OpenButton->click();
        m_dialogs.Clear();
    }

    // Leaves a new project live that has no file of its own yet, and FOptions hidden.
    void NewFromList()
    {
        FOpen->show();
        FOpen->BitBtn1->click();
        FOptions->hide();
        m_dialogs.Clear();
    }

    void Close()
    {
        // Queued before close(), which asks its question within the call. The recorded dialogs are
        // not cleared here, so a test can still look at that question.
        m_dialogs.Answer(DialogResult::Yes);
        EXPECT_TRUE(FMain->close());
    }
};

// The new project bears the same name as the stored one, so a close that went by the name would
// write over the two devices of the earlier project. The whole file is compared, stamps included.
TEST_F(SaveTarget, CloseAfterNewLeavesAnEarlierNewProjectAlone)
{
    WriteOldProject(QStringLiteral("Nowy projekt"), QStringLiteral("Nowy projekt"), 2);
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown()); // the only project, opened by itself
    const QByteArray stored = ReadWholeFile(ProjectFile(QStringLiteral("Nowy projekt")));

    NewFromList();
    Close();

    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Nowy projekt"))), stored);
}

// Both records are named "Hala"; only the folder and the device count, 1 against 2, differ. The
// close has to go by the folder opened, so "Kopia" gets the new stamp and "Hala" keeps every byte.
TEST_F(SaveTarget, CloseWritesTheFolderTheProjectCameFromWhateverItsName)
{
    WriteOldProject(QStringLiteral("Hala"), QStringLiteral("Hala"), 1);
    WriteOldProject(QStringLiteral("Kopia"), QStringLiteral("Hala"), 2);
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartDialogShown());
    const QByteArray original = ReadWholeFile(ProjectFile(QStringLiteral("Hala")));
    OpenFromList(QStringLiteral("Kopia"));
    // Two devices prove that the copy was loaded and not the project it shares its name with.
    ASSERT_EQ(Project.DeviceCount, 2u);

    Close();

    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Hala"))), original);
    EXPECT_TRUE(SavedNow(QStringLiteral("Kopia")));
    EXPECT_EQ(SavedRecord(QStringLiteral("Kopia"))->DeviceCount, 2u);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u); // the close question only
    EXPECT_EQ(m_dialogs.Calls()[0].caption, QStringLiteral("Zakończ program"));
}

// Runs one new project through refusal, consent and ownership: No leaves the disk as it was, Yes
// replaces the file, and from then on the file belongs to the live project.
TEST_F(SaveTarget, SaveOverAnotherProjectsFileAsksFirst)
{
    WriteOldProject(QStringLiteral("Nowy projekt"), QStringLiteral("Nowy projekt"), 2);
    ASSERT_TRUE(StartProgram());
    const QByteArray stored = ReadWholeFile(ProjectFile(QStringLiteral("Nowy projekt")));
    NewFromList();

    m_dialogs.Answer(DialogResult::No);
    FMain->SaveProjectButtonClick();

    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    const DialogCall &question = m_dialogs.Calls()[0];
    EXPECT_EQ(question.text, ReplaceQuestion(QStringLiteral("Nowy projekt")));
    EXPECT_EQ(question.caption, ReplaceCaption);
    EXPECT_EQ(question.buttons, DialogButtons::YesNo);
    EXPECT_EQ(question.icon, DialogIcon::Question);
    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Nowy projekt"))), stored);
    // A refused save must not make the project's folders either, so the question has to come
    // before they are created.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Projects/Nowy projekt/DataOnline")));

    m_dialogs.Clear();
    m_dialogs.Answer(DialogResult::Yes);
    FMain->SaveProjectButtonClick();
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_TRUE(SavedNow(QStringLiteral("Nowy projekt")));
    // The stored project had 2 devices and the new one has none, so 0 shows that the content was
    // replaced and not just the stamp.
    EXPECT_EQ(SavedRecord(QStringLiteral("Nowy projekt"))->DeviceCount, 0u);

    // Now it is this project's own file: saved again without a question, and at close.
    m_dialogs.Clear();
    FMain->SaveProjectButtonClick();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    // The file already bears this year's stamp, so only a changed value can show that the close
    // wrote it again.
    Project.PoolingTime = 77;
    Close();
    EXPECT_EQ(SavedRecord(QStringLiteral("Nowy projekt"))->PoolingTime, 77u);
}

// The save goes by the name and so aims at "Hala", not at the folder opened. After No it must not
// fall back to "Kopia": both files stay byte for byte the same.
TEST_F(SaveTarget, SaveOfACopiedFolderAsksBeforeItReplacesTheProjectOfItsName)
{
    WriteOldProject(QStringLiteral("Hala"), QStringLiteral("Hala"), 1);
    WriteOldProject(QStringLiteral("Kopia"), QStringLiteral("Hala"), 2);
    ASSERT_TRUE(StartProgram());
    const QByteArray original = ReadWholeFile(ProjectFile(QStringLiteral("Hala")));
    const QByteArray copy = ReadWholeFile(ProjectFile(QStringLiteral("Kopia")));
    OpenFromList(QStringLiteral("Kopia"));

    m_dialogs.Answer(DialogResult::No);
    FMain->SaveProjectButtonClick();

    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, ReplaceQuestion(QStringLiteral("Hala")));
    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Hala"))), original);
    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Kopia"))), copy);
}

// A save under a new name moves the project: the close then writes "Hala B", and "Hala" stays as
// the last save under the old name left it.
TEST_F(SaveTarget, ARenamedProjectIsSavedUnderItsNewNameAndClosedThere)
{
    WriteOldProject(QStringLiteral("Hala"), QStringLiteral("Hala"), 1);
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown());
    m_dialogs.Clear();

    FMain->SaveProjectButtonClick(); // its own file: no question
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(SavedNow(QStringLiteral("Hala")));
    // Read after the save, which changed the stamps; the bytes from before it would not match at
    // the end.
    const QByteArray saved = ReadWholeFile(ProjectFile(QStringLiteral("Hala")));

    // The name is set in the live record itself, and the next save takes its folder from there.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Hala B"));
    FMain->SaveProjectButtonClick();
    EXPECT_TRUE(m_dialogs.Calls().empty()); // no file of that name yet
    ASSERT_TRUE(QFileInfo(ProjectFile(QStringLiteral("Hala B"))).isFile());

    Project.PoolingTime = 77;
    Close();
    EXPECT_EQ(SavedRecord(QStringLiteral("Hala B"))->PoolingTime, 77u);
    EXPECT_EQ(ReadWholeFile(ProjectFile(QStringLiteral("Hala"))), saved);
}

// The file to write at close may change only once a save has succeeded. Were it changed before the
// write, the close would aim at "Hala B" and the project would be lost.
TEST_F(SaveTarget, AFailedSaveKeepsTheFileTheProjectCameFrom)
{
    WriteOldProject(QStringLiteral("Hala"), QStringLiteral("Hala"), 1);
    ASSERT_TRUE(StartProgram());
    ASSERT_FALSE(StartDialogShown());
    // A folder where the file of the new name should be: that save fails.
    ASSERT_TRUE(QDir().mkpath(ProjectFile(QStringLiteral("Hala B"))));
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Hala B"));
    m_dialogs.Clear();

    FMain->SaveProjectButtonClick();
    // One call, and that an error: a folder in the file's place does not count as another project
    // to ask about.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].icon, DialogIcon::Error);

    Close();
    EXPECT_TRUE(SavedNow(QStringLiteral("Hala")));
    // The old file takes the live record as it stands, so the folder "Hala" now holds a project
    // named "Hala B".
    EXPECT_EQ(WideBufferToString(SavedRecord(QStringLiteral("Hala"))->ProjectName), QStringLiteral("Hala B"));
}

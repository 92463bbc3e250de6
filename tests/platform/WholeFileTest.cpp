// Replacing a file whole and appending all or nothing, on a real small disk that fills up and
// frees again: a failed write leaves the file exactly as it was before it.

#include "SmallDisk.h"
#include "TestSupport.h"

#include "platform/WholeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>

namespace zorva::test {
namespace {

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class WholeFileOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_disk = std::make_unique<SmallDisk>(m_work.file(QStringLiteral("disk")));
        if (!m_disk->Mounted())
            GTEST_SKIP() << m_disk->Reason();
    }
    void TearDown() override { m_disk.reset(); }

    QString Path(const char *name) const { return m_work.file(QStringLiteral("disk/") + QLatin1String(name)); }

    ScopedWorkFolder m_work;
    std::unique_ptr<SmallDisk> m_disk;
};

TEST_F(WholeFileOnASmallDisk, AReplacementThatDoesNotFitLeavesTheOldFileAndNoTemporaryFile)
{
    const QString page = Path("index.html");
    const QByteArray old(3 * SmallDisk::PageSize, 'o');
    ASSERT_TRUE(ReplaceWholeFile(page, old));
    ASSERT_TRUE(QFile::setPermissions(page, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    // Room for one page of the three: the first page is written, the rest fails.
    m_disk->Fill(SmallDisk::PageSize);
    QString error;
    EXPECT_FALSE(ReplaceWholeFile(page, QByteArray(3 * SmallDisk::PageSize, 'n'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadWholeFile(page), old);
    EXPECT_EQ(Entries(m_work.file(QStringLiteral("disk"))), (QStringList{".filler", "index.html"}));

    m_disk->Free();
    const QByteArray fresh(5000, 'n');
    ASSERT_TRUE(ReplaceWholeFile(page, fresh));
    EXPECT_EQ(ReadWholeFile(page), fresh);
    // The new file keeps the permissions of the one it replaced.
    EXPECT_EQ(QFileInfo(page).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFile::Permissions(QFile::ReadOther));
    EXPECT_EQ(Entries(m_work.file(QStringLiteral("disk"))), QStringList{"index.html"});
}

TEST_F(WholeFileOnASmallDisk, AReplacementThroughALinkReplacesItsTarget)
{
    const QString target = Path("target.ini");
    const QString link = Path("link.ini");
    ASSERT_TRUE(ReplaceWholeFile(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(ReplaceWholeFile(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadWholeFile(target), QByteArray("new"));
}

TEST_F(WholeFileOnASmallDisk, AnAppendThatFailsIsCutBackAndTheNextStartsACleanLine)
{
    const QString file = Path("online.csv");
    ASSERT_TRUE(AppendWholeOrNothing(file, "1;\n", "Data;\n"));
    ASSERT_TRUE(AppendWholeOrNothing(file, "2;\n", "Data;\n"));
    const QByteArray before = "Data;\n1;\n2;\n";
    ASSERT_EQ(ReadWholeFile(file), before);

    // The file's page has room for more; a line longer than that room is written in part first.
    m_disk->Fill();
    const QByteArray longLine = QByteArray(2 * SmallDisk::PageSize, 'x') + '\n';
    EXPECT_FALSE(AppendWholeOrNothing(file, longLine, "Data;\n"));
    EXPECT_EQ(ReadWholeFile(file), before);

    m_disk->Free();
    ASSERT_TRUE(AppendWholeOrNothing(file, "3;\n", "Data;\n"));
    EXPECT_EQ(ReadWholeFile(file), before + "3;\n");
}

TEST_F(WholeFileOnASmallDisk, ANewFileThatDoesNotFitIsNotLeftBehind)
{
    m_disk->Fill();
    const QString file = Path("alarm.csv");
    EXPECT_FALSE(AppendWholeOrNothing(file, "row;\n", "Data;Godzina;\n"));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Once there is room, the file begins with its header as a new file does.
    m_disk->Free();
    ASSERT_TRUE(AppendWholeOrNothing(file, "row;\n", "Data;Godzina;\n"));
    EXPECT_EQ(ReadWholeFile(file), QByteArray("Data;Godzina;\nrow;\n"));
}

// A save killed between writing its temporary file and renaming it leaves that file behind; the
// next save of the name removes it first, which also gives its space back to the save.
TEST_F(WholeFileOnASmallDisk, ASaveRemovesWhatASaveCutShortLeftAndUsesItsSpace)
{
    const QString project = Path("main.proj");
    ASSERT_TRUE(ReplaceWholeFile(project, "old"));
    m_disk->Fill(4 * SmallDisk::PageSize);
    WriteWholeFile(Path("main.proj.tmp1k2f9x"), QByteArray(4 * SmallDisk::PageSize, 'k'));

    const QByteArray fresh(3 * SmallDisk::PageSize, 'n');
    ASSERT_TRUE(ReplaceWholeFile(project, fresh));
    EXPECT_EQ(ReadWholeFile(project), fresh);
    EXPECT_EQ(Entries(m_work.file(QStringLiteral("disk"))), (QStringList{".filler", "main.proj"}));
}

// Only the program's own temporary files of the name go: the name, ".tmp" and the base-36 digits
// of a 32-bit number, as regular files.
TEST(WholeFile, OnlyTheTemporaryFilesOfTheNameAreTakenForLeftovers)
{
    ScopedWorkFolder work;
    const QStringList leftovers{"main.proj.tmp0", "main.proj.tmpabc12", "main.proj.tmp1z141z3"};
    const QStringList others{"main.proj.tmp",        "main.proj.tmpABC",     "main.proj.tmpab-1",
                             "main.proj.tmp1z141z4", "main.proj.tmp01",      "main.proj.tmpabc.bak",
                             "main.proj.tmpabcdefgh", "other.proj.tmpabc",   "xmain.proj.tmpabc",
                             "main.projx.tmpabc",    "main.proj.tmpfolder1", "main.proj.tmplink1"};
    for (const QString &name : leftovers + others)
        WriteWholeFile(work.file(name), "kept?");
    QFile::remove(work.file(QStringLiteral("main.proj.tmpfolder1")));
    QDir().mkdir(work.file(QStringLiteral("main.proj.tmpfolder1")));
    QFile::remove(work.file(QStringLiteral("main.proj.tmplink1")));
    ASSERT_TRUE(QFile::link(work.file(QStringLiteral("other.proj.tmpabc")), work.file(QStringLiteral("main.proj.tmplink1"))));

    ASSERT_TRUE(ReplaceWholeFile(work.file(QStringLiteral("main.proj")), "new"));
    QStringList expected = others;
    expected.append(QStringLiteral("main.proj"));
    expected.sort();
    QStringList entries = Entries(work.path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ReadWholeFile(work.file(QStringLiteral("other.proj.tmpabc"))), QByteArray("kept?"));

    // A bare name, as the program names the files of its current folder: the save's own
    // temporary file is not taken for a leftover.
    ASSERT_TRUE(ReplaceWholeFile(QStringLiteral("main.proj"), "bare"));
    EXPECT_EQ(ReadWholeFile(work.file(QStringLiteral("main.proj"))), QByteArray("bare"));
    entries = Entries(work.path());
    entries.sort();
    EXPECT_EQ(entries, expected);
}

TEST(WholeFile, AppendsToWhatCannotTakeThemFailWithoutHarm)
{
    ScopedWorkFolder work;
    // A device that takes no bytes, a FIFO nobody reads (the append must not wait for a reader),
    // a folder, a folder that is not there.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), work.file(QStringLiteral("full.csv"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(work.file(QStringLiteral("fifo.csv"))).constData(), 0600), 0);
    QDir().mkpath(work.file(QStringLiteral("folder.csv")));
    for (const char *name : {"full.csv", "fifo.csv", "folder.csv", "missing/file.csv"})
        EXPECT_FALSE(AppendWholeOrNothing(work.file(QLatin1String(name)), "row;\n", "Data;\n")) << name;
    EXPECT_FALSE(ReplaceWholeFile(work.file(QStringLiteral("missing/whole.ini")), "x"));
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("missing"))));
    EXPECT_TRUE(QFileInfo(work.file(QStringLiteral("full.csv"))).isSymLink());
}

} // namespace
} // namespace zorva::test

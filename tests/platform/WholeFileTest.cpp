// Replacing a file whole and appending all or nothing, on a real small disk that fills up and
// frees again: a failed write leaves the file exactly as it was before it.

#include "SmallDisk.h"
#include "TestSupport.h"

#include "platform/WholeFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva::test {
namespace {

QStringList Entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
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
    WriteWholeFile(Path("main.proj.~zorva-save.4242.0f3a9c1e"), QByteArray(4 * SmallDisk::PageSize, 'k'));

    const QByteArray fresh(3 * SmallDisk::PageSize, 'n');
    ASSERT_TRUE(ReplaceWholeFile(project, fresh));
    EXPECT_EQ(ReadWholeFile(project), fresh);
    EXPECT_EQ(Entries(m_work.file(QStringLiteral("disk"))), (QStringList{".filler", "main.proj"}));
}

// Only files that bear the temporary mark of the saved name exactly are taken for leftovers, and
// only regular files with no other name: the user's own names that merely look alike stay, in
// every folder the program saves into.
TEST(WholeFile, OnlyMarkedTemporaryFilesOfTheNameAreTakenForLeftovers)
{
    ScopedWorkFolder work;
    const QStringList targets{"main.proj", "config.ini", "index.html"};
    const QStringList leftovers{".~zorva-save.4242.0f3a9c1e", ".~zorva-save.1.ffffffff", ".~zorva-save.4294967295.00000000"};
    const QStringList lookAlikes{
        ".tmp",        ".tmpold",      ".tmpbackup",    ".tmp2024",    ".tmp1k2f9x",  ".tmp0",
        ".bak",        "~",            ".~zorva-save",  ".~zorva-save.4242", ".~zorva-save.4242.0F3A9C1E",
        ".~zorva-save.4242.0f3a9c1",   ".~zorva-save.4242.0f3a9c1e0", ".~zorva-save.04242.0f3a9c1e",
        ".~zorva-save..0f3a9c1e",      ".~zorva-save.42x.0f3a9c1e",   ".~zorva-save.4242.0f3a9c1e.bak",
        ".~zorva-save.12345678901.0f3a9c1e", ".~zorva-save.4242.0f3a9c1g", ".~zorva-save-4242-0f3a9c1e"};
    QStringList kept;
    for (const QString &target : targets) {
        for (const QString &suffix : leftovers)
            WriteWholeFile(work.file(target + suffix), "left over");
        for (const QString &suffix : lookAlikes) {
            WriteWholeFile(work.file(target + suffix), "the user's");
            kept.append(target + suffix);
        }
    }
    // Marked names of another name, and marked names that are no regular file of their own.
    const QString mark = QStringLiteral(".~zorva-save.7.0000abcd");
    for (const QString &name : {QStringLiteral("other.proj") + mark, QStringLiteral("xmain.proj") + mark,
                                QStringLiteral("main.projx") + mark, QStringLiteral("user.txt")}) {
        WriteWholeFile(work.file(name), "the user's");
        kept.append(name);
    }
    ASSERT_TRUE(QDir().mkdir(work.file(QStringLiteral("main.proj") + mark)));
    ASSERT_TRUE(QFile::link(work.file(QStringLiteral("user.txt")), work.file(QStringLiteral("config.ini") + mark)));
    ASSERT_EQ(::link(QFile::encodeName(work.file(QStringLiteral("user.txt"))).constData(),
                     QFile::encodeName(work.file(QStringLiteral("index.html") + mark)).constData()),
              0);
    kept << QStringLiteral("main.proj") + mark << QStringLiteral("config.ini") + mark << QStringLiteral("index.html") + mark;

    for (const QString &target : targets)
        ASSERT_TRUE(ReplaceWholeFile(work.file(target), "new"));
    QStringList expected = kept + targets;
    expected.sort();
    EXPECT_EQ(Entries(work.path()), expected);
    for (const QString &name : kept) {
        if (QFileInfo(work.file(name)).isFile()) {
            EXPECT_EQ(ReadWholeFile(work.file(name)), QByteArray("the user's")) << name.toStdString();
        }
    }

    // A bare name, as the program names the files of its current folder: the save's own
    // temporary file is not taken for a leftover.
    ASSERT_TRUE(ReplaceWholeFile(QStringLiteral("main.proj"), "bare"));
    EXPECT_EQ(ReadWholeFile(work.file(QStringLiteral("main.proj"))), QByteArray("bare"));
    EXPECT_EQ(Entries(work.path()), expected);
}

// Another process: stands for a save of its own that is writing its temporary file (it holds
// the file's lock) until it is killed.
[[maybe_unused]] const bool holdsATemporaryRegistered = RegisterChildEntry("HoldsATemporary", [] {
    const QByteArray path = QFile::encodeName(qEnvironmentVariable("ZORVA_TEST_TEMPORARY"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 2;
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
});

TEST(WholeFile, ATemporaryFileIsRemovedOnlyOnceTheSaveThatHeldItIsGone)
{
    ScopedWorkFolder work;
    const QString target = work.file(QStringLiteral("main.proj"));
    const QString temporary = target + QStringLiteral(".~zorva-save.99999.00c0ffee");
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORVA_TEST_TEMPORARY"), temporary);
    environment.insert(QLatin1String(ChildEntryVariable), QStringLiteral("HoldsATemporary"));
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(holder.waitForStarted(60000));
    QByteArray output;
    while (!output.contains("holding") && holder.waitForReadyRead(60000))
        output += holder.readAllStandardOutput();
    ASSERT_TRUE(output.contains("holding")) << holder.readAllStandardError().toStdString();

    ASSERT_TRUE(ReplaceWholeFile(target, "while it lives"));
    EXPECT_TRUE(QFileInfo::exists(temporary));

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(60000));
    ASSERT_TRUE(ReplaceWholeFile(target, "after its death"));
    EXPECT_EQ(Entries(work.path()), QStringList{"main.proj"});
    EXPECT_EQ(ReadWholeFile(target), QByteArray("after its death"));
}

constexpr int SavesPerProcess = 3000;

// The bytes of save number n of one process: its tag, the number, and a fixed length.
QByteArray SaveBytes(char tag, int n)
{
    return (QByteArray(1, tag) + QByteArray::number(n) + ';').leftJustified(512, tag);
}

// Another process saving one file over and over; prints each failure's reason.
[[maybe_unused]] const bool savesOneFileRegistered = RegisterChildEntry("SavesOneFile", [] {
    const QString target = qEnvironmentVariable("ZORVA_TEST_TARGET");
    const char tag = qEnvironmentVariable("ZORVA_TEST_TAG").toLatin1().front();
    int failed = 0;
    for (int n = 0; n < SavesPerProcess; ++n) {
        QString error;
        if (!ReplaceWholeFile(target, SaveBytes(tag, n), &error)) {
            ++failed;
            std::printf("error=%s\n", error.toUtf8().constData());
        }
    }
    std::printf("failed=%d\n", failed);
    return 0;
});

// Two runs of the program, or two users sharing a config.ini, save one file at the same time:
// neither takes the other's temporary file for a leftover.
TEST(WholeFile, TwoProcessesSavingOneFileAtOnceLoseNoSave)
{
    ScopedWorkFolder work;
    const QString target = work.file(QStringLiteral("config.ini"));
    std::vector<std::unique_ptr<QProcess>> savers;
    for (const char *tag : {"A", "B"}) {
        auto saver = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZORVA_TEST_TARGET"), target);
        environment.insert(QStringLiteral("ZORVA_TEST_TAG"), QLatin1String(tag));
        environment.insert(QLatin1String(ChildEntryVariable), QStringLiteral("SavesOneFile"));
        saver->setProcessEnvironment(environment);
        saver->start(QCoreApplication::applicationFilePath(), QStringList());
        savers.push_back(std::move(saver));
    }
    for (const auto &saver : savers) {
        ASSERT_TRUE(saver->waitForFinished(240000));
        const QByteArray output = saver->readAllStandardOutput();
        EXPECT_TRUE(output.endsWith("failed=0\n")) << output.right(2000).toStdString();
    }
    // The last save of one of them, whole.
    const QByteArray last = ReadWholeFile(target);
    EXPECT_TRUE(last == SaveBytes('A', SavesPerProcess - 1) || last == SaveBytes('B', SavesPerProcess - 1)) << last.toStdString();
    EXPECT_EQ(Entries(work.path()), QStringList{"config.ini"});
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

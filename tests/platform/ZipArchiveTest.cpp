/*
 * Writes one-file ZIP archives with WriteZipArchive and reads them back through ReadArchive,
 * comparing the stored name, method, time and content with the source. The fixture gives each test
 * its own temporary folder, where sources are made and listings taken to show whether stray files
 * remain. Failing calls are checked for the path their error text names and for leaving the
 * folder, and an earlier archive, unchanged. The last test works on a small disk instead: it tunes
 * a source until the archive ends just past a page boundary, then withholds that last page.
 */
#include "platform/CodePage.h"
#include "platform/ZipArchive.h"

#include "SmallDisk.h"
#include "TestSupport.h"
#include "ZipReader.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace zorva {
namespace {

using test::ArchivedFile;
using test::ReadArchive;
using test::ReadWholeFile;
using test::WriteWholeFile;

// Text lines as the packet export writes them, beyond one read chunk in size.
QByteArray PacketText()
{
    QByteArray text = "hash=abc\r\nfilter=none,1\r\nreduction=15000,1,3\r\nchunk=2\r\n";
    // The size is tested before each row is added, so the text ends with a whole row at or just
    // past 200000 bytes. Row 125 has second 125 % 60 = 5 and value 20.0 + 28 / 10.0 = 22.8.
    for (int line = 0; text.size() < 200000; ++line)
        text += "5-3-2024;10:0:" + QByteArray::number(line % 60) + ";Kocioł # Temperatura;" +
                QByteArray::number(20.0 + line % 97 / 10.0, 'f', 1) + ";\r\n";
    return text;
}

// Bytes deflate cannot shrink, so the entry is larger than its source.
QByteArray NoiseBytes()
{
    QByteArray bytes(100000, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, and a shorter length taken with left() is a
    // prefix of a longer one. The small disk test needs that to steer the archive's size.
    uint32_t state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat quickly (the
        // lowest byte after 256 steps), which deflate would find. The first state is 3554416254,
        // giving byte 211.
        byte = char(state >> 24);
    }
    return bytes;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }

    QString WriteSource(const QString &relative, const QByteArray &content) const
    {
        const QString path = Path(relative);
        // The parent folders must exist before the file is written; mkpath also succeeds when they
        // already do.
        QDir().mkpath(QFileInfo(path).path());
        WriteWholeFile(path, content);
        return path;
    }

    // Hidden and system entries are listed too, so a leftover temporary file with a leading dot
    // would show. Folders are not listed.
    QStringList FilesIn(const QString &relative) const
    {
        return QDir(Path(relative))
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

struct RoundTripCase {
    const char *label;
    QString fileName;
    QByteArray content;
    // The name's raw bytes as expected in the archive, before any decoding.
    QByteArray storedName;
    bool utf8Name;
};

TEST_F(ZipArchiveTest, TheOneFileInflatesBackUnderItsOwnName)
{
    const QString polish = QStringLiteral("Pomiar_źdźbło_ŻÓŁĆ.csv");
    const QString japanese = QStringLiteral("測定.csv");
    const RoundTripCase cases[] = {
        {"packet text", QStringLiteral("P20240305_100000.csv"), PacketText(), "P20240305_100000.csv", false},
        {"incompressible", QStringLiteral("noise.bin"), NoiseBytes(), "noise.bin", false},
        {"empty", QStringLiteral("pusty.csv"), QByteArray(), "pusty.csv", false},
        // Polish letters in the DOS code page of Polish Windows, as its archivers store them.
        {"Polish name", polish, "a;b\r\n", ToCodePage(polish, CodePageId::Cp852), false},
        {"name outside code page 852", japanese, "x", japanese.toUtf8(), true},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The source lies two folders deep while the expected name has no folder part, so a stored
        // path would fail the case.
        const QString source = WriteSource(QStringLiteral("DataExport/Send/") + c.fileName, c.content);
        const QString archive = Path(QStringLiteral("out/packet.zip"));
        QDir().mkpath(Path(QStringLiteral("out")));
        // The cases share one archive path; removing the file keeps a case from passing on the
        // archive of the case before.
        QFile::remove(archive);

        QString error;
        ASSERT_TRUE(WriteZipArchive(source, archive, &error)) << error.toStdString();
        const std::vector<ArchivedFile> files = ReadArchive(archive);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].storedName, c.storedName);
        EXPECT_EQ(files[0].utf8Name, c.utf8Name);
        // The method is deflate even for the empty file and for noise that does not shrink.
        EXPECT_EQ(files[0].method, uLong(Z_DEFLATED));
        EXPECT_EQ(files[0].content, c.content);
        EXPECT_EQ(FilesIn(QStringLiteral("out")), QStringList{QStringLiteral("packet.zip")})
            << "no temporary file left";
        EXPECT_EQ(ReadWholeFile(source), c.content) << "the source stays";
    }
}

TEST_F(ZipArchiveTest, TheEntryCarriesTheFilesModificationTime)
{
    const QString source = WriteSource(QStringLiteral("P.csv"), "1\r\n");
    // ZIP's DOS time counts in steps of two seconds, so the second must be even: 30 is stored as
    // 15 and comes back as 30, while 31 could not.
    const QDateTime modified(QDate(2024, 3, 5), QTime(10, 0, 30));
    QFile file(source);
    // ReadWrite opens the file without truncating it, and setFileTime needs it open. The time is
    // set after the content is written, as a later write would change it again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    ASSERT_TRUE(WriteZipArchive(source, Path(QStringLiteral("P.zip"))));
    const std::vector<ArchivedFile> files = ReadArchive(Path(QStringLiteral("P.zip")));
    ASSERT_EQ(files.size(), 1u);
    const tm_unz &time = files[0].time;
    // tm_mon counts from 0, so March is read as 2 and needs the 1 added; tm_year is already the
    // full year.
    EXPECT_EQ(QDateTime(QDate(int(time.tm_year), int(time.tm_mon) + 1, int(time.tm_mday)),
                        QTime(int(time.tm_hour), int(time.tm_min), int(time.tm_sec))),
              modified);
}

TEST_F(ZipArchiveTest, ANewArchiveReplacesAnEarlierOne)
{
    const QString archive = Path(QStringLiteral("P.zip"));
    ASSERT_TRUE(WriteZipArchive(WriteSource(QStringLiteral("first.csv"), "first"), archive));
    // The second source has another name, so an entry added to the old archive instead of
    // replacing it would show as two files.
    ASSERT_TRUE(WriteZipArchive(WriteSource(QStringLiteral("second.csv"), "second"), archive));
    const std::vector<ArchivedFile> files = ReadArchive(archive);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].storedName, "second.csv");
    EXPECT_EQ(files[0].content, "second");
}

struct FailureCase {
    const char *label;
    const char *source;  // relative to the test folder
    const char *archive; // relative to the test folder
    const char *named;   // the path the error text names
};

TEST_F(ZipArchiveTest, AFailureLeavesNoArchiveAndSaysWhy)
{
    WriteSource(QStringLiteral("P.csv"), "1;2\r\n");
    WriteSource(QStringLiteral("plain"), "a file, not a folder");
    QDir().mkpath(Path(QStringLiteral("folder.zip")));
    const FailureCase cases[] = {
        {"missing source", "missing.csv", "P.zip", "missing.csv"},
        {"source is a folder", "folder.zip", "P.zip", "folder.zip"},
        // Root ignores permissions; a regular file in the path fails for everyone.
        {"target folder is a file", "P.csv", "plain/P.zip", "plain/P.zip"},
        {"target is a folder", "P.csv", "folder.zip", "folder.zip"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.label);
        // P.zip is not there yet, so an equal listing afterwards shows that neither an archive nor
        // a temporary file was left.
        const QStringList before = FilesIn(QStringLiteral("."));
        QString error;
        const QString source = Path(QString::fromUtf8(c.source));
        EXPECT_FALSE(WriteZipArchive(source, Path(QString::fromUtf8(c.archive)), &error));
        EXPECT_TRUE(error.contains(Path(QString::fromUtf8(c.named)))) << error.toStdString();
        EXPECT_EQ(FilesIn(QStringLiteral(".")), before);
        // The listing leaves folders out, so the folder standing at the target's path is checked
        // on its own.
        EXPECT_TRUE(QFileInfo(Path(QStringLiteral("folder.zip"))).isDir());
    }
    EXPECT_FALSE(WriteZipArchive(Path(QStringLiteral("missing.csv")), Path(QStringLiteral("P.zip"))))
        << "without an error text";
}

// A read that fails half-way, after the new archive was started: its own memory at address 0 is
// a file that opens and cannot be read.
TEST_F(ZipArchiveTest, AnArchiveThatFailsHalfWayLeavesTheEarlierOneAsItWas)
{
    const QString archive = Path(QStringLiteral("P.zip"));
    ASSERT_TRUE(WriteZipArchive(WriteSource(QStringLiteral("first.csv"), "first"), archive));
    const QByteArray earlier = ReadWholeFile(archive);
    const QStringList before = FilesIn(QStringLiteral("."));

    QString error;
    EXPECT_FALSE(WriteZipArchive(QStringLiteral("/proc/self/mem"), archive, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/proc/self/mem"))) << error.toStdString();
    EXPECT_EQ(ReadWholeFile(archive), earlier);
    EXPECT_EQ(FilesIn(QStringLiteral(".")), before);
}

// The last bytes of an archive, its directory, reach the disk only when the archive is committed:
// a disk that takes everything but them must fail the archive, never leave it torn.
TEST(ZipArchiveOnASmallDisk, AnArchiveWhoseLastBytesDoNotFitIsNotLeft)
{
    test::ScopedWorkFolder work;
    test::SmallDisk disk(work.file(QStringLiteral("disk")));
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    constexpr qint64 Page = test::SmallDisk::PageSize;
    constexpr qint64 Spill = 10; // bytes of the archive on its last page
    // The source stays outside the small disk and takes none of its room.
    const QString source = work.file(QStringLiteral("P.csv"));
    const QString archive = work.file(QStringLiteral("disk/P.zip"));
    // Noise is stored as it is, so the archive grows byte for byte with its source.
    qint64 length = 6000;
    qint64 size = 0;
    for (int attempt = 0; attempt < 10 && size % Page != Spill; ++attempt) {
        // Adds what the last size lacked to end 10 bytes into a page. With 4096-byte pages, a size
        // of 6150 is 2054 into its page, so 2052 more bytes give 8202 = 2 * 4096 + 10. It repeats
        // because deflate's own overhead can change with the length.
        length += (Page + Spill - size % Page) % Page;
        WriteWholeFile(source, NoiseBytes().left(length));
        ASSERT_TRUE(WriteZipArchive(source, archive));
        size = QFileInfo(archive).size();
        // Frees the room for the next attempt, and leaves the disk without an archive before it is
        // filled.
        QFile::remove(archive);
    }
    ASSERT_EQ(size % Page, Spill);

    // Rounds down to whole pages: for 8202 bytes, 8192 stay free, so only the last 10 bytes find
    // no room.
    disk.Fill(size / Page * Page);
    QString error;
    EXPECT_FALSE(WriteZipArchive(source, archive, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(work.file(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden), QStringList{".filler"});
}

} // namespace
} // namespace zorva

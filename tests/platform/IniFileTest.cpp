/*
 * Exercises IniFile through real files in a work folder, comparing both what it reads back and the
 * exact bytes it leaves on disk. A test usually writes raw bytes, constructs an IniFile, which
 * reads the file at that point, changes values in memory and calls UpdateFile to store them.
 * Nearly all later checks depend on that order, and several open a second IniFile to see what was
 * really stored. The last tests cover paths that are not ordinary files, where reading must not
 * hang and a refused write must leave the path as it was.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace zorva {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return m_folder.file(QStringLiteral("config.ini")); }

    // Writes the bytes unchanged and then opens them, so line breaks, byte order marks and
    // malformed text reach the parser as given. Each call overwrites the previous config.ini of
    // the same test.
    IniFile Load(const QByteArray &bytes, IniFile::Encoding encoding = IniFile::Encoding::Utf8) const
    {
        WriteWholeFile(Path(), bytes);
        return IniFile(Path(), encoding);
    }

    test::ScopedWorkFolder m_folder;
};

// Mixes the layouts that the parser must cope with: blanks around a key and its value, a tab after
// "=", an empty value, a comment that contains "=", a line without "=", and blanks inside the
// section brackets.
const QByteArray Sample = "; window settings\r\n"
                          "[Options]\r\n"
                          "ScreenTop = 12 \r\n"
                          "ScreenLeft=\t-5\r\n"
                          "Empty=\r\n"
                          "; a comment = not a key\r\n"
                          "no equals sign here\r\n"
                          "\r\n"
                          "[ Ports ]\r\n"
                          "COM1=/dev/ttyUSB0\r\n";

TEST_F(IniFileTest, FindsSectionsAndKeysWithoutRegardToCase)
{
    const IniFile ini = Load(Sample);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("options"), QStringLiteral("SCREENTOP"), 0), 12);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("screenleft"), 0), -5);
    EXPECT_EQ(ini.ReadString(QStringLiteral("ports"), QStringLiteral("com1"), QString()), u"/dev/ttyUSB0");
    EXPECT_EQ(ini.ReadString(QStringLiteral("options"), QStringLiteral("EMPTY"), QStringLiteral("d")), QString());
    // Names come back with the file's own letter case and without the blanks inside the brackets:
    // "[ Ports ]" is listed as "Ports".
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("Options"), QStringLiteral("Ports")}));
}

TEST_F(IniFileTest, MissingKeysGiveTheDefaultAndAnEmptyValueIsEmpty)
{
    const IniFile ini = Load(Sample);
    // The key exists, so its empty value wins over the default "d".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("Missing"), QStringLiteral("d")), u"d");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Nowhere"), QStringLiteral("ScreenTop"), QStringLiteral("d")), u"d");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Missing"), 900), 900);
    // Comments and lines without "=" are not keys.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("; a comment"), QStringLiteral("d")), u"d");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("no equals sign here"), QStringLiteral("d")),
              u"d");
}

TEST_F(IniFileTest, AMissingFileReadsAsEmpty)
{
    const IniFile ini(m_folder.file(QStringLiteral("none.ini")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Options"), QStringLiteral("ShowTree"), true));
    // Opening and reading must not create the file.
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("none.ini"))));
}

struct IntegerCase {
    const char *text;
    int expected;
};

TEST_F(IniFileTest, ReadIntegerTakesDecimalAndHexOrGivesTheDefault)
{
    // No valid row expects 77, so a result of 77 can only be the default.
    const int def = 77;
    // Hexadecimal input is taken as a 32-bit pattern, so 0xFFFFFFFF gives -1 and 0x80000000 the
    // smallest int, while the nine digits of 0x123456789 are refused. Decimal input must fit an
    // int: 2147483647 passes and 2147483648 gives the default. The smallest int is spelled as a
    // subtraction because 2147483648 is not an int literal.
    const IntegerCase cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"007", 7},
        {"0x1F", 31},
        {"0XfF", 255},
        {"$10", 16},
        {"-0x10", -16},
        {"0xFFFFFFFF", -1},
        {"0x80000000", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", def},
        {"99999999999999999999999", def},
        {"0x123456789", def},
        {"0x", def},
        {"0xG1", def},
        {"12abc", def},
        {"1.5", def},
        {"1 2", def},
        {"--1", def},
        {"", def},
        {"abc", def},
        {"١٢", def},
    };
    // All rows go into one file under the keys k0, k1 and so on; the index ties a key to its row
    // when it is read back.
    QByteArray file = "[N]\n";
    for (int i = 0; i < int(std::size(cases)); ++i)
        file += "k" + QByteArray::number(i) + "=" + cases[i].text + "\n";
    const IniFile ini = Load(file);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("k%1").arg(i), def), cases[i].expected)
            << cases[i].text;
}

TEST_F(IniFileTest, BooleansAreIntegers)
{
    const IniFile ini = Load("[B]\none=1\nzero=0\ntwo=2\nminus=-1\nword=true\n");
    const QString b = QStringLiteral("B");
    EXPECT_TRUE(ini.ReadBool(b, QStringLiteral("one"), false));
    EXPECT_FALSE(ini.ReadBool(b, QStringLiteral("zero"), true));
    EXPECT_TRUE(ini.ReadBool(b, QStringLiteral("two"), false));
    EXPECT_TRUE(ini.ReadBool(b, QStringLiteral("minus"), false));
    // "true" is not an integer, so the caller's default decides; asking with both defaults shows
    // that the word itself has no effect.
    EXPECT_FALSE(ini.ReadBool(b, QStringLiteral("word"), false));
    EXPECT_TRUE(ini.ReadBool(b, QStringLiteral("word"), true));
    EXPECT_FALSE(ini.ReadBool(b, QStringLiteral("missing"), false));
}

TEST_F(IniFileTest, ANewFileGetsItsSectionsAndKeysInWritingOrder)
{
    IniFile ini(Path());
    ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenTop"), 0);
    ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenWidth"), 900);
    ini.WriteBool(QStringLiteral("Options"), QStringLiteral("ShowTree"), true);
    ini.WriteBool(QStringLiteral("Options"), QStringLiteral("Hidden"), false);
    ini.WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"));
    // "options" must match the existing "[Options]" despite the case and the section written in
    // between. The key therefore lands at the end of that section, ahead of "[Ports]", and no
    // second section appears.
    ini.WriteInteger(QStringLiteral("options"), QStringLiteral("ScreenHeight"), -600);
    ASSERT_TRUE(ini.UpdateFile());
    // A file that did not exist before gets CRLF line breaks, and booleans are stored as 1 and 0.
    EXPECT_EQ(ReadWholeFile(Path()), QByteArray("[Options]\r\nScreenTop=0\r\nScreenWidth=900\r\nShowTree=1\r\n"
                                                "Hidden=0\r\nScreenHeight=-600\r\n[Ports]\r\nCOM1=/dev/ttyS0\r\n"));
}

TEST_F(IniFileTest, UpdatesInPlaceAndKeepsEverythingElseAsWritten)
{
    IniFile ini = Load(Sample);
    // The key keeps the spelling found in the file, but the line is rebuilt without its blanks:
    // "ScreenTop = 12 " becomes "ScreenTop=40". The untouched ScreenLeft line keeps its tab.
    ini.WriteInteger(QStringLiteral("OPTIONS"), QStringLiteral("screentop"), 40);
    // A new key goes right after the section's last key, here "Empty=", and so before the comment
    // and the other lines that follow it.
    ini.WriteString(QStringLiteral("options"), QStringLiteral("Added"), QStringLiteral("x"));
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB1"));
    // An unknown section is appended at the end of the file. The bytes C4 85 expected below are
    // the UTF-8 form of the letter.
    ini.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("ą"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadWholeFile(Path()), QByteArray("; window settings\r\n"
                                                "[Options]\r\n"
                                                "ScreenTop=40\r\n"
                                                "ScreenLeft=\t-5\r\n"
                                                "Empty=\r\n"
                                                "Added=x\r\n"
                                                "; a comment = not a key\r\n"
                                                "no equals sign here\r\n"
                                                "\r\n"
                                                "[ Ports ]\r\n"
                                                "COM1=/dev/ttyUSB0\r\n"
                                                "COM2=/dev/ttyUSB1\r\n"
                                                "[New]\r\n"
                                                "Key=\xC4\x85\r\n"));
}

TEST_F(IniFileTest, KeepsTheFilesLineBreaks)
{
    IniFile ini = Load("[A]\nx=1\n\n[B]\n; only a comment\n\n");
    // Section B has no key to follow, so the new line goes after its comment but before the blank
    // line that ends the section. The file uses LF alone, and the added line must too.
    ini.WriteInteger(QStringLiteral("B"), QStringLiteral("y"), 2);
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 3);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadWholeFile(Path()), QByteArray("[A]\nx=3\n\n[B]\n; only a comment\ny=2\n\n"));
}

TEST_F(IniFileTest, AValueCannotStartANewLine)
{
    IniFile ini(Path());
    // Written raw, this value would add a key "Group" and a section "X" on the next read. Each
    // line break character becomes one space instead, so "\r\n" turns into two spaces and "\n"
    // into one.
    ini.WriteString(QStringLiteral("MAIN"), QStringLiteral("Description"), QStringLiteral("first\r\nGroup=5\n[X]"));
    ini.WriteString(QStringLiteral("MAIN"), QStringLiteral("Name"), QStringLiteral("  padded  "));
    ASSERT_TRUE(ini.UpdateFile());
    // A fresh object parses the stored bytes, so the checks do not rest on what the first one
    // holds in memory.
    const IniFile reread(Path());
    EXPECT_EQ(reread.ReadSections(), QStringList(QStringLiteral("MAIN")));
    EXPECT_EQ(reread.ReadString(QStringLiteral("MAIN"), QStringLiteral("Group"), QStringLiteral("none")), u"none");
    EXPECT_EQ(reread.ReadString(QStringLiteral("MAIN"), QStringLiteral("Description"), QString()),
              u"first  Group=5 [X]");
    // Values are trimmed when read, as on the original platform.
    EXPECT_EQ(reread.ReadString(QStringLiteral("MAIN"), QStringLiteral("Name"), QString()), u"padded");
}

TEST_F(IniFileTest, EraseSectionRemovesEveryCopy)
{
    // "[A]" and "[a]" count as one section and are listed once, under the first spelling. Of the
    // repeated keys k, K and k, the first one wins, which gives 1.
    IniFile ini = Load("[A]\nk=1\nK=2\nother=3\n[B]\nk=4\n[a]\nk=5\nlast=6\n");
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("k"), 0), 1);

    ini.EraseSection(QStringLiteral("A"));
    EXPECT_EQ(ini.ReadSections(), QStringList(QStringLiteral("B")));
    // "last" stood only in the second copy, so getting the default shows that this copy went as
    // well.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("last"), 0), 0);
    // Erasing a section that does not exist changes nothing, and the update still succeeds.
    ini.EraseSection(QStringLiteral("Nowhere"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadWholeFile(Path()), QByteArray("[B]\nk=4\n"));
}

TEST_F(IniFileTest, Windows1250FilesReadAndWriteThroughTheCodePage)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń");
    IniFile ini = Load("[MAIN]\nName=" + ToCodePage(text, CodePageId::Windows1250) + "\n",
                       IniFile::Encoding::Windows1250);
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("Name"), QString()), text);
    ini.WriteString(QStringLiteral("MAIN"), QStringLiteral("Producer"), QStringLiteral("Śląsk €5 中"));
    ASSERT_TRUE(ini.UpdateFile());
    // The expected bytes are 8C for "Ś", B9 for "ą" and 80 for the euro sign; the Chinese
    // character has no place in the code page and becomes "?". The literal is split after \x80
    // because the digit 5 would otherwise be read as part of the hex escape.
    EXPECT_EQ(ReadWholeFile(Path()), "[MAIN]\nName=" + ToCodePage(text, CodePageId::Windows1250)
                                         + "\nProducer=\x8Cl\xB9sk \x80" "5 ?\n");
}

TEST_F(IniFileTest, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    // EF BB BF is the UTF-8 byte order mark. If it stayed in the text, the first line would not
    // start with "[" and the section would be lost.
    const IniFile ini = Load("\xEF\xBB\xBF[Options]\nScreenType=3\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("ScreenType"), 0), 3);
}

TEST_F(IniFileTest, OddLinesAreKeptAndDoNotConfuseTheParser)
{
    IniFile ini = Load("stray=before any section\n"
                       "[Broken\n"
                       "[]\n"
                       "=no key\n"
                       "[Main] ; trailing comment\n"
                       "a=1\rb=2\n"
                       "last=no newline at the end");
    // Lines ahead of the first section belong to no section, not even to the one with the empty
    // name that "[]" opens.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("stray"), QStringLiteral("d")), u"d");
    EXPECT_EQ(ini.ReadSections(), QStringList({QString(), QStringLiteral("Main")}));
    // A lone CR does not end a line, so "b=2" is part of the value of "a".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("a"), QString()), u"1\rb=2");
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("last"), QString()), u"no newline at the end");
    ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("n"), 1);
    ASSERT_TRUE(ini.UpdateFile());
    // The last line had no line break; it gets one before "n=1" is added, otherwise the two would
    // run together.
    EXPECT_EQ(ReadWholeFile(Path()), QByteArray("stray=before any section\n[Broken\n[]\n=no key\n"
                                                "[Main] ; trailing comment\na=1\rb=2\n"
                                                "last=no newline at the end\nn=1\n"));
}

TEST_F(IniFileTest, HugeAndBinaryFilesDoNotBreakIt)
{
    // A file at the size bound is read whole.
    const QByteArray head = "[S]\nafter=1\nbig=";
    // The filler is sized so that head and filler together make exactly MaxFileSize bytes.
    const QByteArray atBound = head + QByteArray(IniFile::MaxFileSize - head.size(), 'v');
    IniFile huge = Load(atBound);
    EXPECT_EQ(huge.ReadString(QStringLiteral("S"), QStringLiteral("big"), QString()).size(),
              IniFile::MaxFileSize - head.size());
    EXPECT_EQ(huge.ReadInteger(QStringLiteral("S"), QStringLiteral("after"), 0), 1);

    // Beyond it the file is one that cannot be read: nothing of it is taken, and it is not
    // written over with the little that the program knows of it.
    for (const QByteArray &tooBig : {atBound + 'v', "[S]\nbig=" + QByteArray(8 * 1024 * 1024, 'v') + "\nafter=1"}) {
        IniFile ini = Load(tooBig);
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        // Both oversized files hold after=1, one ahead of the long value and one behind it, so
        // getting 7 shows that neither end of the file was taken.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("after"), 7), 7);
        ini.WriteInteger(QStringLiteral("S"), QStringLiteral("after"), 2);
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_EQ(ReadWholeFile(Path()), tooBig);
    }

    // The seed is fixed, so each run parses the same noise and a failure can be repeated.
    QRandomGenerator random(20240715);
    for (IniFile::Encoding encoding : {IniFile::Encoding::Utf8, IniFile::Encoding::Windows1250}) {
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        for (char &byte : noise) {
            // Four of the sixteen picks force a line break, a bracket or "=", so the noise is
            // dense in sections and keys; plain random bytes would seldom form any.
            const quint32 pick = random.bounded(16u);
            byte = pick == 0 ? '\n' : pick == 1 ? '[' : pick == 2 ? ']' : pick == 3 ? '=' : char(random.bounded(256u));
        }
        IniFile ini = Load(noise, encoding);
        const QStringList sections = ini.ReadSections();
        // The results do not matter here: the lookups only have to cope with whatever names the
        // noise produced.
        for (const QString &section : sections)
            ini.ReadInteger(section, QStringLiteral("ScreenTop"), 0);
        const bool hadOptions = sections.contains(QStringLiteral("Options"), Qt::CaseInsensitive);
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("ScreenTop"), QStringLiteral("1"));
        ASSERT_TRUE(ini.UpdateFile());
        const IniFile reread(Path(), encoding);
        EXPECT_EQ(reread.ReadInteger(QStringLiteral("Options"), QStringLiteral("ScreenTop"), 0), 1);
        // The number of sections must survive being written and read again. It grows by one for
        // "Options", unless the noise already held a section of that name.
        EXPECT_EQ(reread.ReadSections().size(), sections.size() + (hadOptions ? 0 : 1));
    }
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenReportsIt)
{
    // A regular file stands where the path needs a folder, so opening fails even for root, which
    // permission bits would not ensure.
    WriteWholeFile(m_folder.file(QStringLiteral("plain")), "not a folder");
    IniFile ini(m_folder.file(QStringLiteral("plain/config.ini")));
    ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenTop"), 1);
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(ReadWholeFile(m_folder.file(QStringLiteral("plain"))), QByteArray("not a folder"));

    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("taken.ini")));
    IniFile onFolder(m_folder.file(QStringLiteral("taken.ini")));
    onFolder.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenTop"), 1);
    EXPECT_FALSE(onFolder.UpdateFile());
    EXPECT_TRUE(QFileInfo(m_folder.file(QStringLiteral("taken.ini"))).isDir());
}

// What a path is, without and with its links followed: a write that was refused must leave
// both as they were.
QString KindOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Both are zeroed, so a path or link target that is not found gives zeros in the text rather
    // than leftover memory.
    struct stat link {};
    struct stat target {};
    // lstat describes the link itself and stat what it leads to. The inode numbers matter as well:
    // a file swapped for a new one of the same kind would show up as a different number.
    const bool linkFound = lstat(name.constData(), &link) == 0;
    const bool targetFound = stat(name.constData(), &target) == 0;
    // A link to a FIFO gives "1:40960:" and its inode number, then "1:4096:" and the inode number
    // of the FIFO.
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(linkFound)
        .arg(link.st_mode & S_IFMT)
        .arg(link.st_ino)
        .arg(targetFound)
        .arg(target.st_mode & S_IFMT)
        .arg(target.st_ino);
}

struct NotARegularFileCase {
    // Also the source of the test's name, so it may hold only letters, digits and spaces, and must
    // stay unique once the spaces are gone.
    const char *what;
    // Makes "config.ini" in the folder what the case says.
    std::function<void(const QString &folder)> make;
    // Writing is not tried on a link to a real device: the tests may run as root, and a write that
    // went through would replace the device.
    bool tryWrite;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of the struct.
void PrintTo(const NotARegularFileCase &c, std::ostream *os)
{
    *os << c.what;
}

// IniFileTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class IniFileNotARegularFile : public IniFileTest, public ::testing::WithParamInterface<NotARegularFileCase> {};

TEST_P(IniFileNotARegularFile, ReadsAsEmptyAtOnceAndIsNotWrittenOver)
{
    const NotARegularFileCase &c = GetParam();
    c.make(m_folder.path());
    const QString before = KindOf(Path());

    // A read that blocks or never ends cannot be interrupted: the alarm ends the test program.
    alarm(5);
    IniFile ini(Path());
    // Cancels the pending alarm; left running, it would end the program during a later test.
    alarm(0);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("ScreenWidth"), 900), 900);

    if (c.tryWrite) {
        ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenWidth"), 1000);
        // Opening a FIFO for writing can block too, when nobody reads from it, so the update gets
        // its own time limit.
        alarm(5);
        EXPECT_FALSE(ini.UpdateFile());
        alarm(0);
    }
    EXPECT_EQ(KindOf(Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileNotARegularFile,
    ::testing::Values(
        NotARegularFileCase{"a FIFO",
                            [](const QString &folder) {
                                // A failed ASSERT leaves only this function, not the test that
                                // called it; it also requires the function to return void.
                                ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/config.ini")), 0600), 0);
                            },
                            true},
        NotARegularFileCase{"a link to a FIFO",
                            [](const QString &folder) {
                                ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")), 0600), 0);
                                // The relative target is resolved from the folder of the link, so
                                // it finds the pipe made just above.
                                ASSERT_TRUE(QFile::link(QStringLiteral("pipe"), folder + QStringLiteral("/config.ini")));
                            },
                            true},
        NotARegularFileCase{"a link to an endless device",
                            [](const QString &folder) {
                                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/config.ini")));
                            },
                            false},
        NotARegularFileCase{"a folder",
                            [](const QString &folder) { ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("config.ini"))); },
                            true}),
    [](const auto &info) {
        // GoogleTest allows no spaces in a test name: "a link to a FIFO" becomes "alinktoaFIFO".
        QString name = QString::fromLatin1(info.param.what);
        name.remove(u' ');
        return name.toStdString();
    });

TEST_F(IniFileTest, ALinkToARegularFileIsReadAndWrittenThrough)
{
    WriteWholeFile(m_folder.file(QStringLiteral("real.ini")), "[Options]\nScreenWidth=1200\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("real.ini"), Path()));
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("ScreenWidth"), 900), 1200);
    ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("ScreenWidth"), 1300);
    ASSERT_TRUE(ini.UpdateFile());
    // Replacing config.ini by a new file would turn the link into a regular file and leave
    // real.ini with the old width, so both are checked.
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(ReadWholeFile(m_folder.file(QStringLiteral("real.ini"))), QByteArray("[Options]\nScreenWidth=1300\n"));
}

} // namespace
} // namespace zorva

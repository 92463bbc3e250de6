/*
 * Checks how a program path is resolved, how the real shell starts programs and opens files, and
 * how a recording shell takes the real one's place. The tests with files use relative paths and
 * count on their ScopedWorkFolder being the current folder. The start test runs a small script
 * that writes down what it was given, waits for its marker and compares the bytes. Opening is
 * observed through a handler for file URLs, so no desktop program has to run.
 */
#include "platform/Shell.h"

#include "RecordingShell.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

namespace zorva {
namespace {

using test::ReadWholeFile;
using test::ScopedWorkFolder;
using test::WriteWholeFile;

// The execute permission is what makes the script startable; a file without it serves below as one
// that cannot start.
void WriteProgram(const QString &path, const QByteArray &script)
{
    WriteWholeFile(path, script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct ResolveCase {
    QStringList existing;
    QString asked;
    QString expected;
};

TEST(ResolveProgramPath, TakesTheNamedFileElseTheNameWithoutExe)
{
    // A ".exe" in either case is dropped only when no file has the asked name and one has the
    // shorter name. "run.bat" keeps its ending, and a folder named "folder.exe" comes back
    // unchanged.
    const ResolveCase cases[] = {
        {{QStringLiteral("run.exe"), QStringLiteral("run")}, QStringLiteral("run.exe"), QStringLiteral("run.exe")},
        {{QStringLiteral("run")}, QStringLiteral("run.exe"), QStringLiteral("run")},
        {{QStringLiteral("RUN")}, QStringLiteral("RUN.EXE"), QStringLiteral("RUN")},
        {{QStringLiteral("Programs/ID3/tool")}, QStringLiteral("Programs/ID3/tool.exe"),
         QStringLiteral("Programs/ID3/tool")},
        {{}, QStringLiteral("run.exe"), QStringLiteral("run.exe")},
        {{QStringLiteral("run")}, QStringLiteral("run"), QStringLiteral("run")},
        {{QStringLiteral("run")}, QStringLiteral("run.bat"), QStringLiteral("run.bat")},
        {{QStringLiteral("folder.exe/x")}, QStringLiteral("folder.exe"), QStringLiteral("folder.exe")},
    };
    for (const ResolveCase &c : cases) {
        // A new folder for each row, so files of an earlier row cannot answer for a later one.
        ScopedWorkFolder folder;
        for (const QString &file : c.existing) {
            QDir().mkpath(QFileInfo(file).path());
            WriteWholeFile(file, "#!/bin/sh\n");
        }
        EXPECT_EQ(ResolveProgramPath(c.asked), c.expected) << c.asked.toStdString();
    }
}

// Polls every 10 ms and gives up after 30 seconds. Only existence is checked, so the writer must
// give the file its name when it is complete.
bool WaitForFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > 30000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(RealShell, StartsTheProgramWithItsArgumentsVerbatimAndNoShell)
{
    ScopedWorkFolder folder;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Programs/ID0")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("work")));
    // The rename comes last, so a marker that exists is whole. The brackets make an empty argument
    // visible as "[]" and a split one as two lines.
    WriteProgram(QStringLiteral("Programs/ID0/report"),
                 "#!/bin/sh\n"
                 "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > marker.tmp\n"
                 "pwd >> marker.tmp\n"
                 "mv marker.tmp marker\n");
    // A shell would split, run or redirect most of these; the null string shows that an empty
    // argument is not dropped.
    const QStringList arguments = {QStringLiteral("two words"), QStringLiteral("semi;colon"),
                                   QStringLiteral("$(touch injected)"), QStringLiteral("`touch injected`"),
                                   QStringLiteral("'quoted' \"too\""), QString(), QStringLiteral("zażółć > out")};
    // Relative to our folder, with the ".exe" the program was configured with on the original system.
    ASSERT_TRUE(Shell::Current().StartProgram(QStringLiteral("Programs/ID0/report.exe"), arguments,
                                              folder.file(QStringLiteral("work"))));
    ASSERT_TRUE(WaitForFile(folder.file(QStringLiteral("work/marker"))));

    QByteArray expected;
    for (const QString &argument : arguments)
        expected += '[' + argument.toUtf8() + "]\n";
    // Canonical, because pwd may print the folder with symbolic links resolved.
    expected += QFileInfo(folder.file(QStringLiteral("work"))).canonicalFilePath().toUtf8() + '\n';
    EXPECT_EQ(ReadWholeFile(folder.file(QStringLiteral("work/marker"))), expected);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("work/injected"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("injected"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("work/out"))));
}

TEST(RealShell, AProgramThatCannotStartIsReported)
{
    ScopedWorkFolder folder;
    EXPECT_FALSE(Shell::Current().StartProgram(QStringLiteral("Programs/ID1/missing.exe"), {}, folder.path()));
    WriteWholeFile(QStringLiteral("not-executable"), "#!/bin/sh\n");
    EXPECT_FALSE(Shell::Current().StartProgram(QStringLiteral("not-executable"), {}, folder.path()));
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(RealShell, OpensFilesAndFoldersAsLocalFileUrlsThroughTheDesktop)
{
    ScopedWorkFolder folder;
    QDir().mkdir(QStringLiteral("Projects"));
    UrlCatcher catcher;
    // The handler is called by its slot's name, hence Q_OBJECT and the moc include at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const bool help = Shell::Current().Open(QStringLiteral("help.pdf"));
    const bool projects = Shell::Current().Open(QStringLiteral("Projects/Nowy projekt #1"));
    // Unset before the checks, as a failed ASSERT would return with the handler still pointing at
    // a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_TRUE(help);
    EXPECT_TRUE(projects);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("help.pdf"))));
    // In a parsed URL "#1" would be a fragment and be missing from the local path.
    EXPECT_EQ(catcher.urls[1].toLocalFile(), QDir::current().absoluteFilePath(QStringLiteral("Projects/Nowy projekt #1")));
}

TEST(Shell, AnInstalledShellIsUsedUntilTheRealOneIsRestored)
{
    Shell &real = Shell::Current();
    {
        test::RecordingShell fake;
        EXPECT_EQ(&Shell::Current(), &fake);
        {
            test::RecordingShell inner;
            EXPECT_EQ(&Shell::Current(), &inner);
        }
        EXPECT_EQ(&Shell::Current(), &fake);
    }
    EXPECT_EQ(&Shell::Current(), &real);
    // Also shows that no recorder was left installed before this test began.
    EXPECT_EQ(dynamic_cast<test::RecordingShell *>(&real), nullptr);
}

} // namespace
} // namespace zorva

#include "ShellTest.moc"

#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <grp.h>
#include <unistd.h>

namespace zorva {
namespace {

// Started as a child with these variables set, the test program takes the name in its own
// process before main() runs: "probe" ends with 0 when it got the name and 1 when not, "hold"
// keeps it until the process is killed.
const QString HelperModeVariable = QStringLiteral("ZORVA_TEST_LOCK_HELPER");
const QString HelperNameVariable = QStringLiteral("ZORVA_TEST_LOCK_NAME");

[[maybe_unused]] const bool lockHelperRan = [] {
    const QString mode = qEnvironmentVariable("ZORVA_TEST_LOCK_HELPER");
    if (mode.isEmpty())
        return false;
    SingleInstance instance(qEnvironmentVariable("ZORVA_TEST_LOCK_NAME"));
    const bool acquired = instance.Acquire();
    if (mode == u"hold" && acquired) {
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    std::_Exit(acquired ? 0 : 1);
}();

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previousRuntime); }

    QProcess *StartHelper(const QString &mode, const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
    {
        QProcessEnvironment environment = base;
        environment.insert(HelperModeVariable, mode);
        environment.insert(HelperNameVariable, Name);
        auto *process = new QProcess;
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }

    static int ExitCodeOf(QProcess *process)
    {
        const bool finished = process->waitForFinished(60000);
        const int code = finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return code;
    }

    // 0: the child got the name, 1: it did not.
    int ProbeFromChild(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        return ExitCodeOf(StartHelper(QStringLiteral("probe"), environment));
    }

    // Test programs run side by side and the name is the user's, so each test has its own.
    const QString Name = QStringLiteral("ZORVA.exe-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir m_runtime;
    QByteArray m_previousRuntime;
};

TEST_F(SingleInstanceTest, OneHolderPerNameInThisProcess)
{
    {
        SingleInstance first(Name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(first.Acquire()); // the holder asking again keeps it
        SingleInstance again(Name);
        EXPECT_FALSE(again.Acquire());
        SingleInstance other(Name + QStringLiteral("-other"));
        EXPECT_TRUE(other.Acquire());
    }
    SingleInstance after(Name);
    EXPECT_TRUE(after.Acquire());
}

TEST_F(SingleInstanceTest, ASecondProcessIsRefusedUntilTheFirstEnds)
{
    {
        SingleInstance first(Name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_EQ(ProbeFromChild(), 1);
    }
    EXPECT_EQ(ProbeFromChild(), 0);
}

TEST_F(SingleInstanceTest, AKilledHolderLeavesTheNameFree)
{
    QProcess *holder = StartHelper(QStringLiteral("hold"));
    ASSERT_TRUE(holder->waitForReadyRead(60000));
    EXPECT_EQ(holder->readAllStandardOutput(), QByteArray("held\n"));
    SingleInstance blocked(Name);
    EXPECT_FALSE(blocked.Acquire());

    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(60000));
    delete holder;
    SingleInstance after(Name);
    EXPECT_TRUE(after.Acquire());
}

TEST_F(SingleInstanceTest, AProgramStartedByTheHolderDoesNotKeepTheName)
{
    QProcess sleeper;
    {
        SingleInstance first(Name);
        ASSERT_TRUE(first.Acquire());
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(sleeper.waitForStarted());
    }
    EXPECT_EQ(ProbeFromChild(), 0);
    sleeper.kill();
    sleeper.waitForFinished();
}

struct RuntimeFolderAttack {
    const char *what;
    bool beforeFirst; // done before the first copy starts, else while it runs
    // Changes the runtime folder (or the second copy's environment) to let a second copy in.
    std::function<void(const QString &runtime, const QStringList &lockNames, QProcessEnvironment &second)> attack;
};

void PrintTo(const RuntimeFolderAttack &c, std::ostream *os)
{
    *os << c.what;
}

void EmptyFolder(const QString &folder)
{
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

class SingleInstanceAttack : public SingleInstanceTest, public ::testing::WithParamInterface<RuntimeFolderAttack> {};

TEST_P(SingleInstanceAttack, NothingInTheRuntimeFolderLetsASecondCopyIn)
{
    const RuntimeFolderAttack &c = GetParam();
    QProcessEnvironment second = QProcessEnvironment::systemEnvironment();
    // The file names a lock in the runtime folder would have had.
    const QStringList lockNames = {Name + QStringLiteral(".lock"), Name};
    if (c.beforeFirst)
        c.attack(m_runtime.path(), lockNames, second);
    SingleInstance first(Name);
    ASSERT_TRUE(first.Acquire());
    if (!c.beforeFirst)
        c.attack(m_runtime.path(), lockNames, second);
    EXPECT_EQ(ProbeFromChild(second), 1);
    SingleInstance again(Name);
    EXPECT_FALSE(again.Acquire());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceAttack,
    ::testing::Values(
        RuntimeFolderAttack{"everything in the runtime folder is deleted", false,
                            [](const QString &runtime, const QStringList &, QProcessEnvironment &) { EmptyFolder(runtime); }},
        RuntimeFolderAttack{"the lock names become symlinks", false,
                            [](const QString &runtime, const QStringList &lockNames, QProcessEnvironment &) {
                                EmptyFolder(runtime);
                                for (const QString &name : lockNames)
                                    QFile::link(QStringLiteral("/dev/null"), QDir(runtime).filePath(name));
                            }},
        RuntimeFolderAttack{"the lock names become folders", false,
                            [](const QString &runtime, const QStringList &lockNames, QProcessEnvironment &) {
                                EmptyFolder(runtime);
                                for (const QString &name : lockNames)
                                    QDir(runtime).mkdir(name);
                            }},
        RuntimeFolderAttack{"symlinks and folders are there before the first copy", true,
                            [](const QString &runtime, const QStringList &lockNames, QProcessEnvironment &) {
                                QFile::link(QStringLiteral("/dev/null"), QDir(runtime).filePath(lockNames[0]));
                                QDir(runtime).mkdir(lockNames[1]);
                            }},
        RuntimeFolderAttack{"the second copy has a runtime folder of its own", false,
                            [](const QString &runtime, const QStringList &, QProcessEnvironment &second) {
                                const QString other = runtime + QStringLiteral("-other");
                                QDir().mkpath(other);
                                second.insert(QStringLiteral("XDG_RUNTIME_DIR"), other);
                            }},
        RuntimeFolderAttack{"the second copy has no runtime folder", false,
                            [](const QString &, const QStringList &, QProcessEnvironment &second) {
                                second.remove(QStringLiteral("XDG_RUNTIME_DIR"));
                                second.insert(QStringLiteral("TMPDIR"), QStringLiteral("/nonexistent"));
                            }}),
    [](const auto &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.remove(u' ');
        return name.toStdString();
    });

TEST_F(SingleInstanceTest, AnotherUserIsNotStoppedByOurCopy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a child as another user";
    SingleInstance first(Name);
    ASSERT_TRUE(first.Acquire());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(HelperModeVariable, QStringLiteral("probe"));
    environment.insert(HelperNameVariable, Name);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/nonexistent"));
    auto *process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([] {
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0)
            _exit(2);
    });
    process->start(QCoreApplication::applicationFilePath(), {});
    EXPECT_EQ(ExitCodeOf(process), 0);
}

} // namespace
} // namespace zorva

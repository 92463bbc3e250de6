#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace zorva {
namespace {

// Started as a child with these variables set, the test program takes the lock in its own
// process before main() runs: "probe" ends with 0 when it got the lock and 1 when not, "hold"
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

    QProcess *StartHelper(const QString &mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(HelperModeVariable, mode);
        environment.insert(HelperNameVariable, Name);
        auto *process = new QProcess;
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }

    // 0: the child got the lock, 1: it did not.
    int ProbeFromChild()
    {
        QProcess *process = StartHelper(QStringLiteral("probe"));
        const bool finished = process->waitForFinished(60000);
        const int code = finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return code;
    }

    const QString Name = QStringLiteral("ZORVA.exe");
    QTemporaryDir m_runtime;
    QByteArray m_previousRuntime;
};

TEST_F(SingleInstanceTest, ASecondProcessIsRefusedWhileTheFirstHoldsTheLock)
{
    {
        SingleInstance first(Name);
        EXPECT_EQ(first.LockPath(), QDir(m_runtime.path()).filePath(QStringLiteral("ZORVA.exe.lock")));
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(first.Acquire());
        EXPECT_EQ(ProbeFromChild(), 1);
        // flock() locks belong to the open file, so a second object in the same process is refused too.
        SingleInstance again(Name);
        EXPECT_FALSE(again.Acquire());
    }
    EXPECT_EQ(ProbeFromChild(), 0);
}

TEST_F(SingleInstanceTest, ALockFileLeftByACrashDoesNotBlock)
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
    EXPECT_TRUE(QFile::exists(after.LockPath()));
    EXPECT_TRUE(after.Acquire());
}

TEST_F(SingleInstanceTest, AProgramStartedByTheHolderDoesNotKeepTheLock)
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

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeVariableTheStandardRuntimeFolderIsUsed)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("missing"))));
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(standard.isEmpty());
    const SingleInstance instance(QStringLiteral("odd/name"));
    EXPECT_EQ(QFileInfo(instance.LockPath()).absolutePath(), QFileInfo(standard).absoluteFilePath());
    EXPECT_EQ(QFileInfo(instance.LockPath()).fileName(), u"odd_name.lock");
}

} // namespace
} // namespace zorva

#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorva {
namespace {

// Started as a child with these variables set, the test program acts before main() runs:
// "probe" takes the lock and ends with 0 when it got it and 1 when not; "hold" takes it and keeps
// it until the process is killed; "squat" (run as another user) makes and holds every name and
// file it can that root or the users named in ZORVA_TEST_LOCK_VICTIMS might look for, then waits.
// ZORVA_TEST_LOCK_TEMP is the test's own folder that stands for the shared temporary folder.
const QString HelperModeVariable = QStringLiteral("ZORVA_TEST_LOCK_HELPER");
const QString HelperNameVariable = QStringLiteral("ZORVA_TEST_LOCK_NAME");
const QString HelperTempVariable = QStringLiteral("ZORVA_TEST_LOCK_TEMP");
const QString VictimsVariable = QStringLiteral("ZORVA_TEST_LOCK_VICTIMS");

constexpr uid_t Nobody = 65534;
// A user without an entry in the password file, so without a home either.
constexpr uid_t Homeless = 54321;

void HoldFile(const QByteArray &path)
{
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (fd >= 0)
        flock(fd, LOCK_EX | LOCK_NB);
}

// Binds the abstract Unix socket name an earlier form of the guard used.
void HoldAbstractName(const QByteArray &name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
    bind(fd, reinterpret_cast<const sockaddr *>(&address),
         socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(std::min<qsizetype>(name.size(), 100))));
}

void Squat(const QString &name, const QByteArray &temp)
{
    const QByteArray file = name.toUtf8() + ".lock";
    HoldFile(temp + '/' + file);
    HoldAbstractName(name.toUtf8() + ".0");
    for (const char *variable : {"XDG_RUNTIME_DIR", "HOME"}) {
        if (const char *value = std::getenv(variable)) {
            HoldFile(QByteArray(value) + '/' + file);
            mkdir((QByteArray(value) + "/.zorva").constData(), 0777);
            HoldFile(QByteArray(value) + "/.zorva/" + file);
        }
    }
    for (const QString &victim : qEnvironmentVariable("ZORVA_TEST_LOCK_VICTIMS").split(u',')) {
        const QByteArray folder = temp + "/zorva-" + victim.toUtf8();
        mkdir(folder.constData(), 0777);
        chmod(folder.constData(), 0777);
        HoldFile(folder + '/' + file);
        HoldAbstractName(name.toUtf8() + '.' + victim.toUtf8());
    }
}

[[maybe_unused]] const bool lockHelperRan = [] {
    const QString mode = qEnvironmentVariable("ZORVA_TEST_LOCK_HELPER");
    if (mode.isEmpty())
        return false;
    const QString name = qEnvironmentVariable("ZORVA_TEST_LOCK_NAME");
    const QByteArray temp = qgetenv("ZORVA_TEST_LOCK_TEMP");
    if (mode == u"squat")
        Squat(name, temp);
    SingleInstance instance(name, temp);
    const bool acquired = instance.Acquire();
    if ((mode == u"hold" && acquired) || mode == u"squat") {
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    std::_Exit(acquired ? 0 : 1);
}();

// Runs the child as the user `uid` (its group of the same number).
std::function<void()> AsUser(uid_t uid)
{
    return [uid] {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(2);
    };
}

// Ends a helper process however the test ends: killed, reaped and deleted.
struct EndProcess {
    void operator()(QProcess *process) const
    {
        process->kill();
        process->waitForFinished();
        delete process;
    }
};
using Helper = std::unique_ptr<QProcess, EndProcess>;

QProcessEnvironment Without(QProcessEnvironment environment, const QString &variable)
{
    environment.remove(variable);
    return environment;
}

QProcessEnvironment With(QProcessEnvironment environment, const QString &variable, const QString &value)
{
    environment.insert(variable, value);
    return environment;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_temp.isValid());
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_previousHome = qgetenv("HOME");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
        qputenv("HOME", m_previousHome);
    }

    Helper StartHelper(const QString &mode, const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment(),
                       const std::function<void()> &asUser = {})
    {
        QProcessEnvironment environment = base;
        environment.insert(HelperModeVariable, mode);
        environment.insert(HelperNameVariable, Name);
        environment.insert(HelperTempVariable, m_temp.path());
        Helper process(new QProcess);
        process->setProcessEnvironment(environment);
        // A helper also ends when the test program dies without its clean-up. Set after the
        // change of user, which clears it.
        const pid_t parent = getpid();
        process->setChildProcessModifier([asUser, parent] {
            if (asUser)
                asUser();
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
                _exit(3);
        });
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }

    static int ExitCodeOf(const Helper &process)
    {
        const bool finished = process->waitForFinished(60000);
        return finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    // 0: the child got the lock, 1: it did not.
    int ProbeFromChild(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                       const std::function<void()> &asUser = {})
    {
        return ExitCodeOf(StartHelper(QStringLiteral("probe"), environment, asUser));
    }

    // A lock of this test, with its own folder for the shared temporary one.
    SingleInstance Lock(const QString &name) const { return SingleInstance(name, QFile::encodeName(m_temp.path())); }
    QString LockFile() const { return Name + QStringLiteral(".lock"); }
    QString HomeLock() const { return m_home.filePath(QStringLiteral(".zorva/") + LockFile()); }

    // Test programs run side by side and the lock is the user's, so each test has its own name.
    const QString Name = QStringLiteral("ZORVA.exe-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    QTemporaryDir m_temp;
    QByteArray m_previousRuntime;
    QByteArray m_previousHome;
};

TEST_F(SingleInstanceTest, OneHolderPerNameInThisProcess)
{
    {
        SingleInstance first = Lock(Name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(first.Acquire()); // the holder asking again keeps it
        SingleInstance again = Lock(Name);
        EXPECT_FALSE(again.Acquire());
        SingleInstance other = Lock(Name + QStringLiteral("-other"));
        EXPECT_TRUE(other.Acquire());
    }
    SingleInstance after = Lock(Name);
    EXPECT_TRUE(after.Acquire());
    // The lock lies in the runtime folder, a file only the user can read or write.
    const QFileInfo lock(QDir(m_runtime.path()).filePath(LockFile()));
    EXPECT_TRUE(lock.isFile() && !lock.isSymLink());
    EXPECT_EQ(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(SingleInstanceTest, ASecondProcessIsRefusedUntilTheFirstEnds)
{
    {
        SingleInstance first = Lock(Name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_EQ(ProbeFromChild(), 1);
    }
    EXPECT_EQ(ProbeFromChild(), 0);
}

TEST_F(SingleInstanceTest, AKilledHolderLeavesTheLockFree)
{
    const Helper holder = StartHelper(QStringLiteral("hold"));
    ASSERT_TRUE(holder->waitForReadyRead(60000));
    EXPECT_EQ(holder->readAllStandardOutput(), QByteArray("held\n"));
    SingleInstance blocked = Lock(Name);
    EXPECT_FALSE(blocked.Acquire());

    holder->kill(); // SIGKILL: the program gets no chance to clean up
    ASSERT_TRUE(holder->waitForFinished(60000));
    SingleInstance after = Lock(Name);
    EXPECT_TRUE(after.Acquire());
}

TEST_F(SingleInstanceTest, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
    const Helper sleeper(new QProcess);
    {
        SingleInstance first = Lock(Name);
        ASSERT_TRUE(first.Acquire());
        sleeper->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(sleeper->waitForStarted());
    }
    EXPECT_EQ(ProbeFromChild(), 0);
}

TEST_F(SingleInstanceTest, RunsWithDifferentRuntimeFoldersBothStart)
{
    SingleInstance first = Lock(Name);
    ASSERT_TRUE(first.Acquire());
    QTemporaryDir other;
    EXPECT_EQ(ProbeFromChild(With(QProcessEnvironment::systemEnvironment(), QStringLiteral("XDG_RUNTIME_DIR"), other.path())), 0);
    // Without a runtime folder the lock lies in the home.
    EXPECT_EQ(ProbeFromChild(Without(QProcessEnvironment::systemEnvironment(), QStringLiteral("XDG_RUNTIME_DIR"))), 0);
}

struct UnsafeRuntimeFolder {
    const char *what;
    // Makes the runtime folder unfit for the lock, given the private folder it starts as and a
    // folder for anything else it makes; returns the value for XDG_RUNTIME_DIR. A case that needs
    // root sets `skip` without it.
    std::function<QString(const QString &runtime, const QString &scratch, bool &skip)> spoil;
};

void PrintTo(const UnsafeRuntimeFolder &c, std::ostream *os)
{
    *os << c.what;
}

class SingleInstanceUnsafeRuntime : public SingleInstanceTest, public ::testing::WithParamInterface<UnsafeRuntimeFolder> {};

TEST_P(SingleInstanceUnsafeRuntime, IsNotUsedAndCopiesStillMeetInTheHome)
{
    bool skip = false;
    QTemporaryDir scratch;
    const QString runtime = GetParam().spoil(m_runtime.path(), scratch.path(), skip);
    if (skip)
        GTEST_SKIP() << "needs root";
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    SingleInstance first = Lock(Name);
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(QFileInfo::exists(QDir(m_runtime.path()).filePath(LockFile())));
    EXPECT_TRUE(QFileInfo(HomeLock()).isFile());
    EXPECT_EQ(QFileInfo(m_home.filePath(QStringLiteral(".zorva"))).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
    EXPECT_EQ(ProbeFromChild(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceUnsafeRuntime,
    ::testing::Values(
        UnsafeRuntimeFolder{"open to the group and others",
                            [](const QString &runtime, const QString &, bool &) {
                                chmod(QFile::encodeName(runtime).constData(), 0777);
                                return runtime;
                            }},
        UnsafeRuntimeFolder{"readable by others",
                            [](const QString &runtime, const QString &, bool &) {
                                chmod(QFile::encodeName(runtime).constData(), 0705);
                                return runtime;
                            }},
        UnsafeRuntimeFolder{"owned by another user",
                            [](const QString &runtime, const QString &, bool &skip) {
                                skip = geteuid() != 0;
                                if (!skip && chown(QFile::encodeName(runtime).constData(), Nobody, Nobody) != 0)
                                    skip = true;
                                return runtime;
                            }},
        UnsafeRuntimeFolder{"a symbolic link to a private folder",
                            [](const QString &runtime, const QString &scratch, bool &) {
                                const QString link = scratch + QStringLiteral("/runtime");
                                QFile::link(runtime, link);
                                return link;
                            }},
        UnsafeRuntimeFolder{"a relative path",
                            [](const QString &, const QString &, bool &) { return QStringLiteral("runtime"); }},
        UnsafeRuntimeFolder{"missing",
                            [](const QString &runtime, const QString &, bool &) { return runtime + QStringLiteral("/missing"); }}),
    [](const auto &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.remove(u' ');
        return name.toStdString();
    });

TEST_F(SingleInstanceTest, WhatLiesAtTheLockNameIsNeverFollowedAndCopiesMeetElsewhere)
{
    const QDir runtime(m_runtime.path());
    const struct {
        const char *what;
        std::function<void(const QString &path)> make;
    } cases[] = {
        {"a link to a file elsewhere", [this](const QString &path) { QFile::link(m_home.filePath(QStringLiteral("target")), path); }},
        {"a folder", [](const QString &path) { QDir().mkdir(path); }},
        {"a pipe", [](const QString &path) { mkfifo(QFile::encodeName(path).constData(), 0600); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        QFile::remove(runtime.filePath(LockFile()));
        runtime.rmdir(LockFile());
        c.make(runtime.filePath(LockFile()));

        SingleInstance first = Lock(Name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("target"))));
        EXPECT_TRUE(QFileInfo(HomeLock()).isFile());
        EXPECT_EQ(ProbeFromChild(), 1);
    }
}

TEST_F(SingleInstanceTest, AHomeFolderThatIsNotPrivateIsNotUsed)
{
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir(m_home.path()).mkdir(QStringLiteral(".zorva")));
    chmod(QFile::encodeName(m_home.filePath(QStringLiteral(".zorva"))).constData(), 0755);

    SingleInstance first = Lock(Name);
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(QFileInfo::exists(HomeLock()));
    EXPECT_TRUE(QFileInfo(m_temp.filePath(QStringLiteral("zorva-%1/").arg(geteuid()) + LockFile())).isFile());
    EXPECT_EQ(ProbeFromChild(Without(QProcessEnvironment::systemEnvironment(), QStringLiteral("XDG_RUNTIME_DIR"))), 1);
}

TEST_F(SingleInstanceTest, AnotherUsersNamesAndFilesDoNotStopTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start children as other users";
    // The temporary folder as the machine's: every user may make names in it, none may take another's.
    ASSERT_TRUE(chmod(QFile::encodeName(m_temp.path()).constData(), 01777) == 0);
    // Where a user without a runtime folder or a home locks: made ready by the other user.
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    const Helper squatter = StartHelper(QStringLiteral("squat"),
                                     With(system, VictimsVariable, QString::number(Homeless)),
                                     AsUser(Nobody));
    ASSERT_TRUE(squatter->waitForReadyRead(60000));
    ASSERT_EQ(squatter->readAllStandardOutput(), QByteArray("held\n"));

    {
        SingleInstance first = Lock(Name);
        EXPECT_TRUE(first.Acquire());
        // A second copy of the same user is still refused.
        EXPECT_EQ(ProbeFromChild(), 1);
    }
    // Without a runtime folder, in the home.
    EXPECT_EQ(ProbeFromChild(Without(system, QStringLiteral("XDG_RUNTIME_DIR"))), 0);
    // A user with neither, whose last folder the other user made first: still starts.
    const QProcessEnvironment homeless =
        With(Without(system, QStringLiteral("XDG_RUNTIME_DIR")), QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    EXPECT_EQ(ProbeFromChild(homeless, AsUser(Homeless)), 0);
    // That user with a runtime folder of its own is safe again: a second copy is refused.
    QTemporaryDir runtime;
    ASSERT_EQ(chown(QFile::encodeName(runtime.path()).constData(), Homeless, Homeless), 0);
    const QProcessEnvironment withRuntime = With(homeless, QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const Helper holder = StartHelper(QStringLiteral("hold"), withRuntime, AsUser(Homeless));
    ASSERT_TRUE(holder->waitForReadyRead(60000));
    EXPECT_EQ(ProbeFromChild(withRuntime, AsUser(Homeless)), 1);
}

} // namespace
} // namespace zorva

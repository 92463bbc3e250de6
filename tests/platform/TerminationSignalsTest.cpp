/*
 * Checks that a TerminationSignals object turns the first SIGTERM or SIGHUP into one callback,
 * ignores the later ones, and restores the previous handlers if no signal came. The signal pairs
 * are raised in a child process, since the signals stay ignored there even after the object is
 * gone. The parent starts its own executable again with the pair in environment variables. The
 * child entry at the end raises them and prints each stage, and the parent judges the exit code
 * and that text.
 */
#include "platform/TerminationSignals.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <functional>

#include <signal.h>

namespace zorva {
namespace {

// Polling has to run the event loop, because the callback is delivered from it. The condition is
// tested before the deadline, so one that already holds returns true without processing an event.
bool WaitUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(TerminationSignals, WithoutASignalTheHandlersArePutBack)
{
    // With a null new action, sigaction only reads the current one and changes nothing.
    struct sigaction before[2] = {};
    sigaction(SIGTERM, nullptr, &before[0]);
    sigaction(SIGHUP, nullptr, &before[1]);
    {
        const TerminationSignals signals([] {});
        struct sigaction installed = {};
        sigaction(SIGTERM, nullptr, &installed);
        EXPECT_NE(installed.sa_handler, before[0].sa_handler);
    }
    struct sigaction after[2] = {};
    sigaction(SIGTERM, nullptr, &after[0]);
    sigaction(SIGHUP, nullptr, &after[1]);
    EXPECT_EQ(after[0].sa_handler, before[0].sa_handler);
    EXPECT_EQ(after[1].sa_handler, before[1].sa_handler);
}

struct SignalPairCase {
    const char *what;
    int first;
    int second;
    bool firstHandled; // the event loop has run the call of the first one before the second comes
};

class SignalPair : public ::testing::TestWithParam<SignalPairCase> {};

// A logout may send SIGTERM and SIGHUP at once: the first becomes one call from the event loop,
// never from inside the handler, and every later one is ignored, also after the object is gone,
// while the process ends.
TEST_P(SignalPair, TheFirstIsOneCallAndTheRestAreIgnored)
{
    const SignalPairCase &c = GetParam();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORVA_TEST_FIRST_SIGNAL"), QString::number(c.first));
    environment.insert(QStringLiteral("ZORVA_TEST_SECOND_SIGNAL"), QString::number(c.second));
    environment.insert(QStringLiteral("ZORVA_TEST_FIRST_HANDLED"), c.firstHandled ? QStringLiteral("1") : QString());
    environment.insert(QLatin1String(test::ChildEntryVariable), QStringLiteral("TwoSignals"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // Longer than the child's two waits of 10 s together, so a stuck child normally ends with its
    // own exit code first.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("inHandler=0\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("called=1\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("survived\n"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalPair,
                         ::testing::Values(SignalPairCase{"TermTermPending", SIGTERM, SIGTERM, false},
                                           SignalPairCase{"TermHupPending", SIGTERM, SIGHUP, false},
                                           SignalPairCase{"HupTermPending", SIGHUP, SIGTERM, false},
                                           SignalPairCase{"TermHupHandled", SIGTERM, SIGHUP, true},
                                           SignalPairCase{"TermTermHandled", SIGTERM, SIGTERM, true}),
                         [](const auto &info) { return std::string(info.param.what); });

// The child of the test above.
[[maybe_unused]] const bool twoSignalsRegistered = test::RegisterChildEntry("TwoSignals", [] {
    const int first = qEnvironmentVariableIntValue("ZORVA_TEST_FIRST_SIGNAL");
    const int second = qEnvironmentVariableIntValue("ZORVA_TEST_SECOND_SIGNAL");
    // An unset or unreadable variable gives 0, which is no signal to raise. The codes 2, 3 and 4
    // tell which step failed.
    if (first == 0)
        return 2;
    int calls = 0;
    {
        const TerminationSignals signals([&calls] { ++calls; });
        raise(first);
        // raise returns only after the handler has run, so a count of 0 here shows that the
        // handler did not make the call itself.
        std::printf("inHandler=%d\n", calls);
        // Output to a pipe is buffered, and a process killed by a signal would lose what was not
        // flushed.
        std::fflush(stdout);
        if (!qEnvironmentVariableIsEmpty("ZORVA_TEST_FIRST_HANDLED") && !WaitUntil([&calls] { return calls == 1; }))
            return 3;
        raise(second);
        // Tests for at least 1, so that two calls end the wait too and show up as called=2.
        if (!WaitUntil([&calls] { return calls >= 1; }))
            return 4;
        // A second call would come from the same round of the event loop as the first.
        QCoreApplication::processEvents();
        std::printf("called=%d\n", calls);
        std::fflush(stdout);
    }
    // By default either signal would end the process here, before the last line is printed.
    raise(SIGTERM);
    raise(SIGHUP);
    std::printf("survived\n");
    std::fflush(stdout);
    return 0;
});

} // namespace
} // namespace zorva

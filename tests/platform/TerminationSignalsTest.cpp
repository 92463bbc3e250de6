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

TEST(TerminationSignals, EachSignalBecomesOneCallFromTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        struct sigaction before = {};
        sigaction(signal, nullptr, &before);
        int calls = 0;
        {
            const TerminationSignals signals([&calls] { ++calls; });
            ASSERT_EQ(raise(signal), 0);
            EXPECT_EQ(calls, 0) << signal; // not inside the handler
            EXPECT_TRUE(WaitUntil([&calls] { return calls == 1; })) << signal;
            QCoreApplication::processEvents();
            EXPECT_EQ(calls, 1) << signal;
        }
        struct sigaction after = {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;
    }
}

struct SecondSignalCase {
    const char *what;
    int first;
    int second;
    bool firstHandled; // the event loop has run the call of the first one
};

class SecondSignal : public ::testing::TestWithParam<SecondSignalCase> {};

TEST_P(SecondSignal, EndsTheProcessAtOnce)
{
    const SecondSignalCase &c = GetParam();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORVA_TEST_FIRST_SIGNAL"), QString::number(c.first));
    environment.insert(QStringLiteral("ZORVA_TEST_SECOND_SIGNAL"), QString::number(c.second));
    environment.insert(QStringLiteral("ZORVA_TEST_FIRST_HANDLED"), c.firstHandled ? QStringLiteral("1") : QString());
    environment.insert(QLatin1String(test::ChildEntryVariable), QStringLiteral("TwoSignals"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 128 + c.second) << output.toStdString();
    EXPECT_EQ(output.contains(QStringLiteral("called=1")), c.firstHandled) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("survived"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondSignal,
                         ::testing::Values(SecondSignalCase{"TermTermPending", SIGTERM, SIGTERM, false},
                                           SecondSignalCase{"HupTermPending", SIGHUP, SIGTERM, false},
                                           SecondSignalCase{"TermHupHandled", SIGTERM, SIGHUP, true},
                                           SecondSignalCase{"TermTermHandled", SIGTERM, SIGTERM, true}),
                         [](const auto &info) { return std::string(info.param.what); });

// The child of the test above.
[[maybe_unused]] const bool twoSignalsRegistered = test::RegisterChildEntry("TwoSignals", [] {
    const int first = qEnvironmentVariableIntValue("ZORVA_TEST_FIRST_SIGNAL");
    const int second = qEnvironmentVariableIntValue("ZORVA_TEST_SECOND_SIGNAL");
    if (first == 0)
        return 2;
    int calls = 0;
    const TerminationSignals signals([&calls] { ++calls; });
    raise(first);
    if (!qEnvironmentVariableIsEmpty("ZORVA_TEST_FIRST_HANDLED")) {
        if (!WaitUntil([&calls] { return calls == 1; }))
            return 3;
        std::printf("called=%d\n", calls);
        std::fflush(stdout);
    }
    raise(second);
    std::printf("survived\n");
    std::fflush(stdout);
    return 0;
});

} // namespace
} // namespace zorva

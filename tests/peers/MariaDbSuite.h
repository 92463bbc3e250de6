#pragma once

// A test fixture base for suites that talk to a real MariaDB server: one private server for the
// whole suite, started by SetUpTestSuite() and stopped when the suite ends. A test that stops the
// server leaves it to the next test's SetUp() to start it again on its data (and one that pauses
// it, to resume it).

#include "MariaDbPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorva::test {

// Base is the fixture the suite builds on (a plain test, or the program frame's).
template <typename Base>
class MariaDbSuiteOn : public Base {
protected:
    static void SetUpTestSuite() { StartSuiteServer({}); }
    // For a suite whose server runs with options of its own: its SetUpTestSuite() calls this.
    static void StartSuiteServer(const QStringList &serverOptions)
    {
        s_server = std::make_unique<MariaDbPeer>();
        s_started = s_server->Start(serverOptions);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_server->errorText().toStdString();
        s_server->Resume();
        if (!s_server->IsRunning()) {
            ASSERT_TRUE(s_server->StartServer()) << s_server->errorText().toStdString();
        }
    }

    static MariaDbPeer &Server() { return *s_server; }

private:
    inline static std::unique_ptr<MariaDbPeer> s_server;
    inline static bool s_started = false;
};

using MariaDbSuite = MariaDbSuiteOn<::testing::Test>;

} // namespace zorva::test

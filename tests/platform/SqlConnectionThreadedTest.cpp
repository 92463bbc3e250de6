// A database lane's stop against servers that keep the lane waiting: one that took the
// connection and never speaks, and a real server busy with a statement far longer than the
// lane's limit. The stop ends either wait at once instead of waiting out its timeout.

#include "platform/IoWorker.h"
#include "platform/SqlConnection.h"

#include "Waits.h"
#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace zorva {
namespace {

using test::MariaDbPeer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SqlConnectionThreaded : public test::MariaDbSuite {
protected:
    // Whether the server is running the statement for some connection, as another client sees it.
    static bool ServerRuns(const QString &statement)
    {
        SqlConnection watcher;
        SqlResult result;
        return watcher.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database()) &&
               watcher.Query(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = ?"),
                             {statement}, &result) &&
               result.rows.size() == 1 && result.rows[0][0].toInteger() > 0;
    }

    // Runs the work on a lane, stops the lane with a short limit once the work is stuck, and
    // tells how long the stop took.
    static Clock::duration StopWhileStuck(const std::function<void()> &work, const std::function<bool()> &stuck,
                                          std::size_t *dropped)
    {
        IoWorker lane;
        EXPECT_TRUE(lane.Post(work));
        EXPECT_TRUE(test::WaitUntil(stuck));
        const auto begin = Clock::now();
        *dropped = lane.Stop(300ms);
        return Clock::now() - begin;
    }
};

TEST_F(SqlConnectionThreaded, AStopEndsTheWaitForAServerThatNeverGreets)
{
    test::SilentListener silent;
    ASSERT_TRUE(silent.Start());
    SqlConnection connection;
    std::optional<bool> connected;
    std::size_t dropped = 0;
    const auto took = StopWhileStuck(
        [&] {
            connected = connection.Connect(QStringLiteral("127.0.0.1:%1").arg(silent.port()), MariaDbPeer::user(),
                                           MariaDbPeer::password(), MariaDbPeer::database(), SqlTimeouts{30, 30, 30});
        },
        [&silent] { return test::UnreadOnConnectionTo(silent.port()) >= 0; }, &dropped);
    EXPECT_LT(took, 10s);
    ASSERT_TRUE(connected.has_value());
    EXPECT_FALSE(*connected);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_NE(connection.ErrorCode(), 0u);
    EXPECT_EQ(dropped, 1u);
}

TEST_F(SqlConnectionThreaded, AStopEndsAStatementTheServerIsStillBusyWith)
{
    SqlConnection connection;
    ASSERT_TRUE(connection.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                                   MariaDbPeer::database(), SqlTimeouts{5, 60, 60}))
        << connection.ErrorText().toStdString();
    std::optional<bool> ran;
    std::size_t dropped = 0;
    const auto took = StopWhileStuck(
        [&] {
            SqlResult result;
            ran = connection.Query(QStringLiteral("SELECT SLEEP(30)"), {}, &result);
        },
        [] { return ServerRuns(QStringLiteral("SELECT SLEEP(30)")); }, &dropped);
    EXPECT_LT(took, 10s);
    ASSERT_TRUE(ran.has_value());
    EXPECT_FALSE(*ran);
    EXPECT_EQ(connection.ErrorCode(), 2013u) << connection.ErrorText().toStdString(); // lost during the query
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(dropped, 1u);

    // Off a lane nothing aborts, and the server serves the next connection as ever.
    SqlConnection next;
    ASSERT_TRUE(next.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database()))
        << next.ErrorText().toStdString();
    SqlResult result;
    ASSERT_TRUE(next.Query(QStringLiteral("SELECT SLEEP(1), 7"), {}, &result)) << next.ErrorText().toStdString();
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.rows[0][1].toInteger(), 7);
}

} // namespace
} // namespace zorva

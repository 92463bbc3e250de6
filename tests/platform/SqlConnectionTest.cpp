/*
 * Tests SqlConnection, first its host parsing and a failing local connect without a server, then
 * everything else against a MariaDB server that the suite supplies. The server tests open a
 * connection through Open(), run statements, and read the outcome back through Rows() or Count(),
 * often on a second connection. Besides the results they pin down the error contract: the return
 * value tells success, ErrorCode() carries the code of the server or client library, and 0
 * together with a failure means that the class refused the call itself. Several tests also check
 * whether the connection survives a failure.
 */
#include "platform/SqlConnection.h"

#include "peers/LoopbackPorts.h"
#include "peers/MariaDbSuite.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <ostream>
#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zorva {

// GoogleTest finds this through the namespace of SqlValue, so it has to stay outside the anonymous
// namespace below. The type is printed with the value, because integer 42 and text "42" are
// different values here and would otherwise look alike in a failure.
void PrintTo(const SqlValue &value, std::ostream *out)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        *out << "NULL";
        break;
    case SqlValue::Type::Integer:
        *out << "integer " << value.toInteger();
        break;
    // With 17 significant digits two different doubles never print the same.
    case SqlValue::Type::Double:
        *out << "double " << QString::number(value.toDouble(), 'g', 17).toStdString();
        break;
    case SqlValue::Type::Text:
        *out << "text \"" << value.toText().toStdString() << '"';
        break;
    case SqlValue::Type::DateTime:
        *out << "date-time " << value.toDateTime().toString(Qt::ISODateWithMs).toStdString();
        break;
    }
}

namespace {

using test::MariaDbPeer;

QString Quoted(const QString &name)
{
    return SqlConnection::QuoteIdentifier(name);
}

// ---------------------------------------------------------------- addresses, without a server

TEST(SqlHostTest, SplitsNameAndPortOrTakesTheDefaultPort)
{
    // The name and port of a refused host are placeholders and are not compared.
    struct Case {
        const char *host;
        bool valid;
        const char *name;
        quint16 port;
    };
    // The number of colons decides. One colon separates name and port; two or more without
    // brackets make a bare IPv6 address, so "fe80::1:2" keeps its last group and gets port 3306.
    // An IPv6 address with a port therefore needs brackets. A port is made of digits only and lies
    // between 1 and 65535, which refuses "+12", " 12" and 65536. Spaces around the whole host are
    // dropped.
    const Case cases[] = {
        {"db.example", true, "db.example", 3306},
        {"127.0.0.1", true, "127.0.0.1", 3306},
        {"  127.0.0.1  ", true, "127.0.0.1", 3306},
        {"db.example:3307", true, "db.example", 3307},
        {"127.0.0.1:1", true, "127.0.0.1", 1},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"[::1]:3310", true, "::1", 3310},
        {"[fe80::1]", true, "fe80::1", 3306},
        {"::1", true, "::1", 3306},
        {"fe80::1:2", true, "fe80::1:2", 3306},
        {"", true, "", 3306}, // the local server
        {"   ", true, "", 3306},
        {":3306", false, "", 0},
        {"db:", false, "", 0},
        {"db:0", false, "", 0},
        {"db:65536", false, "", 0},
        {"db:12a", false, "", 0},
        {"db:+12", false, "", 0},
        {"db: 12", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]3306", false, "", 0},
        {"[::1]:", false, "", 0},
        {"[]:3306", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        QString name;
        quint16 port = 0;
        // The verdict is asserted first, since name and port mean something only after a success.
        // What a refusal leaves in them is not pinned down.
        ASSERT_EQ(ParseSqlHost(QString::fromUtf8(c.host), &name, &port), c.valid);
        if (c.valid) {
            EXPECT_EQ(name, QString::fromUtf8(c.name));
            EXPECT_EQ(port, c.port);
        }
    }
}

// A connect to a local server that is not there fails at once and closes the one socket it made,
// never a number that another thread has opened since: here a thread that opens and closes a file
// over and over, as the files lane does while the database lane tries to connect.
TEST(SqlLocalServerTest, AConnectThatFailsAtOnceClosesNoDescriptorOfAnotherThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An empty host selects the local socket, and the client library takes its path from this
    // variable. The folder is new and empty, so nothing listens there. The variable is set before
    // the thread starts and removed after the join, so the environment does not change while both
    // run.
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(folder.filePath(QStringLiteral("absent.sock"))));
    std::atomic<bool> done{false};
    std::atomic<int> closedUnderUs{0};
    std::thread files([&] {
        while (!done.load()) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // POSIX hands out the lowest free number, so this thread tends to get the one that a
            // failed connect has just released. If that number were closed a second time, fcntl()
            // or close() would fail here and be counted. A failed open() says nothing about this
            // and is ignored.
            if (fd >= 0 && (::fcntl(fd, F_GETFD) < 0 || ::close(fd) != 0))
                ++closedUnderUs;
        }
    });
    // The two threads have to meet at the right moment, which a single attempt would rarely show.
    // Code 2002 confirms that each attempt failed at the socket and not earlier.
    for (int attempt = 0; attempt < 500; ++attempt) {
        SqlConnection connection;
        // The loop uses EXPECT and not ASSERT: leaving the test here would destroy a thread that
        // is not joined, which ends the process.
        EXPECT_FALSE(connection.Connect(QString(), MariaDbPeer::user(), MariaDbPeer::password(), QString()));
        EXPECT_EQ(connection.ErrorCode(), 2002u) << connection.ErrorText().toStdString();
    }
    done = true;
    files.join();
    qunsetenv("MYSQL_UNIX_PORT");
    EXPECT_EQ(closedUnderUs.load(), 0);
}

// ---------------------------------------------------------------- against a real server

class SqlConnectionTest : public test::MariaDbSuite {
protected:
    // Returns an AssertionResult, so that ASSERT_TRUE(Open(...)) prints the code and text of a
    // failed connect. It can also replace a connection that was lost, as the restart test does.
    static ::testing::AssertionResult Open(SqlConnection &connection, const SqlTimeouts &timeouts = {})
    {
        if (connection.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
                               MariaDbPeer::database(), timeouts))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << connection.ErrorCode() << " "
                                             << connection.ErrorText().toStdString();
    }

    // The rows of a query that has to succeed.
    static QList<QList<SqlValue>> Rows(SqlConnection &connection, const QString &sql,
                                       const SqlParams &params = {})
    {
        SqlResult result;
        // ASSERT cannot be used in a function that returns a value, so a failed query is recorded
        // and the caller goes on with the rows in the result. Callers check the size before they
        // index into them.
        EXPECT_TRUE(connection.Query(sql, params, &result)) << connection.ErrorText().toStdString();
        return result.rows;
    }

    static qint64 Count(SqlConnection &connection, const QString &table)
    {
        const QList<QList<SqlValue>> rows = Rows(connection, QStringLiteral("SELECT COUNT(*) FROM ") + Quoted(table));
        // -1 cannot be a count, so a failed query is not taken for an empty table.
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0].toInteger() : -1;
    }
};

TEST_F(SqlConnectionTest, ConnectsByEveryFormOfTheHostWithUtf8mb4)
{
    const QString port = QString::number(Server().port());
    // "localhost" would be the local socket to the library; it must be the port given here.
    for (const QString &host : {QStringLiteral("127.0.0.1:") + port, QStringLiteral("localhost:") + port,
                                QStringLiteral("  127.0.0.1:%1 ").arg(port)}) {
        SCOPED_TRACE(host.toStdString());
        SqlConnection connection;
        ASSERT_TRUE(connection.Connect(host, MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database()))
            << connection.ErrorText().toStdString();
        EXPECT_TRUE(connection.IsConnected());
        EXPECT_EQ(connection.ErrorCode(), 0u);
        const auto rows = Rows(connection, QStringLiteral("SELECT DATABASE(), CURRENT_USER(), @@port, "
                                                          "@@character_set_client, @@character_set_connection, "
                                                          "@@character_set_results"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], (QList<SqlValue>{MariaDbPeer::database(), MariaDbPeer::user() + QStringLiteral("@127.0.0.1"),
                                            qint64(Server().port()), "utf8mb4", "utf8mb4", "utf8mb4"}));

        connection.Disconnect();
        EXPECT_FALSE(connection.IsConnected());
        // A call without a connection fails with code 0, so callers have to look at the return
        // value and not at the code alone.
        EXPECT_FALSE(connection.Execute(QStringLiteral("SELECT 1")));
        EXPECT_EQ(connection.ErrorCode(), 0u);
    }

    // Without a database none is selected.
    SqlConnection connection;
    ASSERT_TRUE(connection.Connect(Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), QString()))
        << connection.ErrorText().toStdString();
    // One row with one null, which is what DATABASE() gives when nothing is selected.
    EXPECT_EQ(Rows(connection, QStringLiteral("SELECT DATABASE()")), (QList<QList<SqlValue>>{{SqlValue()}}));
}

TEST_F(SqlConnectionTest, RefusedLoginGivesTheServersCodeAndNeverThePassword)
{
    // The quote and the semicolon would show an escaped or cut password in an error text, and the
    // word Secret is searched for separately to find a part of it.
    const QString wrongPassword = QStringLiteral("Wrong'Secret;7f3a");
    struct Case {
        const char *what;
        QString host;
        QString user;
        QString password;
        QString database;
        unsigned code;
    };
    // Code 1045 refuses the login and 1044 the database. A database that does not exist also gives
    // 1044, because the server checks the rights of the user first and does not tell that it is
    // missing. The port 70000 is refused while the host is parsed, before any server is asked,
    // hence code 0.
    const Case cases[] = {
        {"wrong password", Server().host(), MariaDbPeer::user(), wrongPassword, MariaDbPeer::database(), 1045},
        {"unknown user", Server().host(), QStringLiteral("nobody"), MariaDbPeer::password(), MariaDbPeer::database(),
         1045},
        {"database not granted", Server().host(), MariaDbPeer::user(), MariaDbPeer::password(),
         QStringLiteral("mysql"), 1044},
        {"no such database", Server().host(), MariaDbPeer::user(), MariaDbPeer::password(), QStringLiteral("nope"),
         1044},
        {"port out of range", QStringLiteral("127.0.0.1:70000"), MariaDbPeer::user(), MariaDbPeer::password(),
         MariaDbPeer::database(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SqlConnection connection;
        // Each case starts from a working connection, so that IsConnected() has something to lose.
        ASSERT_TRUE(Open(connection));
        // A refused Connect also drops the connection it replaces.
        EXPECT_FALSE(connection.Connect(c.host, c.user, c.password, c.database));
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_EQ(connection.ErrorCode(), c.code) << connection.ErrorText().toStdString();
        EXPECT_FALSE(connection.ErrorText().isEmpty());
        EXPECT_FALSE(connection.ErrorText().contains(c.password)) << connection.ErrorText().toStdString();
        EXPECT_FALSE(connection.ErrorText().contains(QStringLiteral("Secret")));
        EXPECT_FALSE(connection.Execute(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(connection.ErrorText().contains(c.password));
    }
}

// Device and value names become table and column names, comments and names become texts: none of
// their characters may change the statement or get lost.
TEST_F(SqlConnectionTest, NamesAndTextsWithQuotesAndCommentsComeBackUnchanged)
{
    const QString table = QStringLiteral("t'\"`\\;-- x/*");
    // Each name aims at one way out of a quoted identifier: quotes, backticks, backslashes, a
    // statement end or the start of a comment. The last has 64 characters, the longest column name
    // MariaDB takes; it is 128 bytes in UTF-8, so a limit counted in bytes would refuse it.
    const QStringList names{QStringLiteral("a'b"),
                            QStringLiteral("c\"d"),
                            QStringLiteral("e`f``"),
                            QStringLiteral("g\\h\\"),
                            QStringLiteral("i;j); DROP TABLE x; --"),
                            QStringLiteral("k-- l/* m"),
                            QStringLiteral("Kocioł_Żółć ąęśń"),
                            QString(64, QChar(u'ż'))};
    // 13 characters repeated 700 times make 9100 characters, or 11200 bytes in UTF-8. Twice that
    // still fits into a TEXT column of 65535 bytes.
    const QString longText = QStringLiteral("Łódź '\"`\\;--\n").repeated(700);
    // The last column goes from 9100 characters to 5 and up to 18200, so a short value that kept
    // the tail of the one before, or a long one cut to an earlier size, would show.
    const QList<QList<SqlValue>> rows{
        {"'); DROP TABLE x; --", "\\'", "`", "a\"b", "x;y", "-- z", "Zażółć gęślą jaźń 😀", longText},
        {"", "\\", "''", "\\\\'", longText, longText.left(300), "?", "short"},
        {longText.left(257), "%_", "\t\r\n", "NULL", "0", "-- ", "/* */", longText + longText},
    };

    SqlConnection writer;
    ASSERT_TRUE(Open(writer));
    // The ids follow the order of insertion, so ORDER BY id returns the rows as listed above, and
    // id 1 is rows[0].
    QStringList definitions{QStringLiteral("id INT PRIMARY KEY AUTO_INCREMENT")};
    QStringList columns;
    for (const QString &name : names) {
        definitions << Quoted(name) + QStringLiteral(" TEXT");
        columns << Quoted(name);
    }
    ASSERT_TRUE(writer.Execute(QStringLiteral("CREATE TABLE ") + Quoted(table) + u'(' + definitions.join(u',') + u')'))
        << writer.ErrorText().toStdString();
    // The form of arg() with several arguments fills all markers in one pass, so text brought in
    // by a name is not searched for markers again. The values have one question mark per name and
    // never become part of the statement.
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Quoted(table), columns.join(QStringLiteral(", ")),
                                    QStringList(names.size(), QStringLiteral("?")).join(u','));
    for (const QList<SqlValue> &row : rows) {
        ASSERT_TRUE(writer.Execute(insert, row)) << writer.ErrorText().toStdString();
        EXPECT_EQ(writer.AffectedRows(), 1);
    }

    // A second connection sees only what the server has stored, not anything kept by the writer.
    SqlConnection reader;
    ASSERT_TRUE(Open(reader));
    SqlResult result;
    ASSERT_TRUE(reader.Query(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns.join(u','), Quoted(table)), {},
                             &result))
        << reader.ErrorText().toStdString();
    // Column names come back bare, without the backticks they were sent with.
    EXPECT_EQ(result.columns, names);
    EXPECT_EQ(result.rows, rows);

    // The text is stored as UTF-8, not as UTF-8 read as another character set.
    const QString polish = rows[0][6].toText();
    const QString stored = QStringLiteral("SELECT HEX(%1), CHAR_LENGTH(%1) FROM %2 WHERE id = 1");
    EXPECT_EQ(Rows(reader, stored.arg(columns[6], Quoted(table))),
              (QList<QList<SqlValue>>{
                  {QString::fromLatin1(polish.toUtf8().toHex().toUpper()), qint64(polish.toUcs4().size())}}));

    // The table is listed, and each column is found by its exact name in both ways of looking.
    bool listed = false;
    for (const QList<SqlValue> &row : Rows(reader, QStringLiteral("SHOW TABLES")))
        listed = listed || row.value(0) == SqlValue(table);
    EXPECT_TRUE(listed);
    // The table is an identifier and has to be quoted into the statement, while the column name is
    // compared as a text and can be a parameter.
    const QString showColumns = QStringLiteral("SHOW COLUMNS FROM %1 WHERE Field = ?");
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto shown = Rows(reader, showColumns.arg(Quoted(table)), {name});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].value(0), SqlValue(name));
        EXPECT_EQ(Rows(reader,
                       QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS "
                                      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
                       {table, name}),
                  (QList<QList<SqlValue>>{{name}}));
    }
    // The start of an existing name finds nothing, as the comparison is exact. A missing table is
    // an error with code 1146 and not an empty list, so callers can tell the two apart.
    EXPECT_TRUE(Rows(reader, showColumns.arg(Quoted(table)), {QStringLiteral("a'")}).isEmpty());
    SqlResult missing;
    EXPECT_FALSE(reader.Query(showColumns.arg(Quoted(table + u'2')), {names[0]}, &missing));
    EXPECT_EQ(reader.ErrorCode(), 1146u);
}

TEST_F(SqlConnectionTest, ValuesKeepTheirTypeAndNonFiniteNumbersBecomeNull)
{
    const QDateTime moment(QDate(2021, 3, 7), QTime(14, 5, 9));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // What is written into a column of the given type and what a SELECT then returns. The two
    // differ where the column rounds, cuts or converts the value, or where the result has another
    // type.
    struct Case {
        const char *column;
        SqlValue sent;
        SqlValue read;
    };
    // Values that no SqlValue number or date can hold exactly come back as text:
    // 18446744073709551615 is beyond qint64, a DECIMAL keeps its digits as "1.500", and the zero
    // date is no valid QDateTime. An unsigned INT of 4000000000 must not turn negative. A FLOAT
    // returns the nearest float widened to double, so 21.4 is read as double(21.4f). A DATETIME
    // without a fraction drops the 123 ms, and a DATE returns midnight.
    const Case cases[] = {
        {"BIGINT", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"BIGINT", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"INT", -1, -1},
        {"INT(6) UNSIGNED", 4000000000LL, 4000000000LL},
        {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615"},
        {"INT", SqlValue(), SqlValue()},
        {"DOUBLE", 0.1, 0.1},
        {"DOUBLE", -1e300, -1e300},
        {"FLOAT", 12.5, 12.5},
        {"FLOAT", 21.4, double(21.4f)},
        {"FLOAT", nan, SqlValue()},
        {"DOUBLE", nan, SqlValue()},
        {"FLOAT", infinity, SqlValue()},
        {"DOUBLE", -infinity, SqlValue()},
        {"DECIMAL(10,3)", 1.5, "1.500"},
        {"VARCHAR(10)", "", ""},
        {"VARCHAR(10)", SqlValue(), SqlValue()},
        {"VARCHAR(10)", 42, "42"},
        {"CHAR(1)", "d", "d"},
        {"DATETIME", moment, moment},
        {"DATETIME", "2021-03-07 14:05:09", moment},
        {"DATETIME(3)", moment.addMSecs(123), moment.addMSecs(123)},
        {"DATETIME", moment.addMSecs(123), moment},
        {"DATETIME NULL", QDateTime(), SqlValue()},
        {"DATETIME", "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
        {"DATE", moment, QDateTime(moment.date(), QTime(0, 0))},
        {"TIME", "14:05:09", "14:05:09"},
    };
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // Several cases share a column type, so the value sent is traced as well; PrintTo() above
        // gives its type.
        SCOPED_TRACE(::testing::PrintToString(c.sent));
        // Replacing the table for each case leaves exactly one row, so the SELECT needs no
        // condition.
        const QString create = QStringLiteral("CREATE OR REPLACE TABLE vals (v %1)");
        ASSERT_TRUE(connection.Execute(create.arg(QString::fromUtf8(c.column))))
            << connection.ErrorText().toStdString();
        ASSERT_TRUE(connection.Execute(QStringLiteral("INSERT INTO vals (v) VALUES (?)"), {c.sent}))
            << connection.ErrorText().toStdString();
        EXPECT_EQ(Rows(connection, QStringLiteral("SELECT v FROM vals")), (QList<QList<SqlValue>>{{c.read}}));
    }
    // The same for parameters that never reach a table.
    EXPECT_EQ(Rows(connection, QStringLiteral("SELECT ? IS NULL, ? IS NULL, ? IS NULL, ?"), {nan, infinity, 0.0, "ż"}),
              (QList<QList<SqlValue>>{{1, 1, 0, "ż"}}));
}

TEST_F(SqlConnectionTest, AffectedRowsCountWhatTheStatementChanged)
{
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    ASSERT_TRUE(connection.Execute(QStringLiteral("CREATE TABLE counted (id INT PRIMARY KEY AUTO_INCREMENT, v INT)")));
    EXPECT_EQ(connection.AffectedRows(), 0);
    // The values 1, 1, 2 explain the counts that follow: two rows change from 1 to 5, setting 5 to
    // 5 changes none, and one row holds the 2 that is deleted.
    ASSERT_TRUE(connection.Execute(QStringLiteral("INSERT INTO counted (v) VALUES (?), (?), (?)"), {1, 1, 2}));
    EXPECT_EQ(connection.AffectedRows(), 3);
    ASSERT_TRUE(connection.Execute(QStringLiteral("UPDATE counted SET v = ? WHERE v = ?"), {5, 1}));
    EXPECT_EQ(connection.AffectedRows(), 2);
    // Rows that already hold the value are found but not changed.
    ASSERT_TRUE(connection.Execute(QStringLiteral("UPDATE counted SET v = ? WHERE v = ?"), {5, 5}));
    EXPECT_EQ(connection.AffectedRows(), 0);
    ASSERT_TRUE(connection.Execute(QStringLiteral("DELETE FROM counted WHERE v = ?"), {2}));
    EXPECT_EQ(connection.AffectedRows(), 1);
    // A query of a statement without a result set gives no columns, and counts like Execute().
    SqlResult none;
    ASSERT_TRUE(connection.Query(QStringLiteral("INSERT INTO counted (v) VALUES (?)"), {7}, &none));
    EXPECT_TRUE(none.columns.isEmpty());
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(connection.AffectedRows(), 1);
    // A result set that Execute() drops leaves the connection ready for the next statement.
    ASSERT_TRUE(connection.Execute(QStringLiteral("SELECT * FROM counted")));
    ASSERT_TRUE(connection.Execute(QStringLiteral("DROP TABLE counted")));
    EXPECT_EQ(connection.AffectedRows(), 0);
    // A refused statement also reports 0 rows.
    EXPECT_FALSE(connection.Execute(QStringLiteral("DROP TABLE counted")));
    EXPECT_EQ(connection.AffectedRows(), 0);
}

TEST_F(SqlConnectionTest, RefusedStatementGivesItsCodeAndKeepsTheConnection)
{
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    // The short text column serves the last case: three characters in VARCHAR(2) have to be
    // refused with 1406, not cut to two.
    ASSERT_TRUE(connection.Execute(QStringLiteral("CREATE TABLE kept (v INT, s VARCHAR(2))")));
    struct Case {
        const char *what;
        QString sql;
        SqlParams params;
        unsigned code;
        const char *state; // SQLSTATE; "" for a failure found before anything was sent
    };
    // A wrong number of parameters is found before sending, so it has neither code nor state. A
    // second statement behind a semicolon is a syntax error to the server, with and without
    // parameters, so text after the first statement never runs.
    const Case cases[] = {
        {"syntax error", QStringLiteral("INSERT INTO kept VALUE"), {}, 1064, "42000"},
        {"no such table", QStringLiteral("INSERT INTO nowhere (v) VALUES (?)"), {1}, 1146, "42S02"},
        {"no such column", QStringLiteral("INSERT INTO kept (w) VALUES (?)"), {1}, 1054, "42S22"},
        {"too few parameters", QStringLiteral("INSERT INTO kept (v) VALUES (?), (?)"), {1}, 0, ""},
        {"too many parameters", QStringLiteral("INSERT INTO kept (v) VALUES (?)"), {1, 2}, 0, ""},
        {"a second statement", QStringLiteral("INSERT INTO kept (v) VALUES (?); DROP TABLE kept"), {1}, 1064, "42000"},
        {"a second statement without parameters", QStringLiteral("INSERT INTO kept (v) VALUES (1); DROP TABLE kept"),
         {}, 1064, "42000"},
        {"text too long for its column", QStringLiteral("INSERT INTO kept (s) VALUES (?)"), {"abc"}, 1406, "22001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(connection.Execute(c.sql, c.params));
        EXPECT_EQ(connection.ErrorCode(), c.code) << connection.ErrorText().toStdString();
        EXPECT_EQ(connection.SqlState(), QString::fromLatin1(c.state));
        EXPECT_FALSE(connection.ErrorText().isEmpty());
        // The result starts with old content, to show that a failed Query() empties it and does
        // not leave rows a caller could take for new ones.
        SqlResult result{{QStringLiteral("stale")}, {{1}}};
        EXPECT_FALSE(connection.Query(c.sql, c.params, &result));
        EXPECT_TRUE(result.columns.isEmpty());
        EXPECT_TRUE(result.rows.isEmpty());
        // The connection stays usable, and its next success clears the error.
        EXPECT_TRUE(connection.IsConnected());
        EXPECT_TRUE(connection.Execute(QStringLiteral("SELECT 1")));
        EXPECT_EQ(connection.ErrorCode(), 0u);
        EXPECT_TRUE(connection.ErrorText().isEmpty());
        EXPECT_TRUE(connection.SqlState().isEmpty());
    }
    // The table still exists and is empty: no DROP ran, and no refused INSERT left a row.
    EXPECT_EQ(Count(connection, QStringLiteral("kept")), 0);
}

// The data table: one DT column and a value and alarm-code column pair per measured value, added
// one at a time, and a row of all values in one statement.
TEST_F(SqlConnectionTest, WideTableGrowsByAddedColumnsAndTakesOneRowOfAllValues)
{
    constexpr int kValues = 60;
    const QString table = QStringLiteral("ZORVA_DATA");
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INT PRIMARY KEY AUTO_INCREMENT, "
                                          "DT DATETIME)");
    ASSERT_TRUE(connection.Execute(create.arg(Quoted(table))));
    QStringList expectedColumns{QStringLiteral("ID"), QStringLiteral("DT")};
    SqlParams values{QDateTime(QDate(2021, 3, 7), QTime(14, 5, 9))};
    for (int v = 0; v < kValues; ++v) {
        // Quotient and remainder by 9 give each value its own name: 10 becomes "Kocioł nr 1_Temp
        // ąę 1". Spaces and Polish letters are part of the column name.
        const QString name = QStringLiteral("Kocioł nr %1_Temp ąę %2").arg(v / 9).arg(v % 9);
        const QString add = QStringLiteral("ALTER TABLE %1 ADD %2 %3");
        ASSERT_TRUE(connection.Execute(add.arg(Quoted(table), Quoted(name), QStringLiteral("FLOAT"))))
            << connection.ErrorText().toStdString();
        ASSERT_TRUE(connection.Execute(add.arg(Quoted(table), Quoted(name + QStringLiteral("_AL")),
                                               QStringLiteral("VARCHAR(10)"))));
        expectedColumns << name << name + QStringLiteral("_AL");
        // Every seventh value, from 0 to 56, is null with its own alarm text, so nulls and numbers
        // are mixed in one statement. The values have to be added in the order of the columns,
        // since the INSERT matches them by position.
        if (v % 7 == 0)
            values << SqlValue() << "E----";
        else
            values << SqlValue(v + 0.5) << "-----";
    }

    // The probe that reads the columns and no row.
    SqlResult probe;
    ASSERT_TRUE(connection.Query(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(Quoted(table)), {}, &probe));
    EXPECT_EQ(probe.columns, expectedColumns);
    EXPECT_TRUE(probe.rows.isEmpty());
    SqlResult nothing;
    // The same probe on a missing table fails with 1146, which separates it from a table without
    // rows.
    EXPECT_FALSE(connection.Query(QStringLiteral("SELECT * FROM `ZORVA_ALARMS` LIMIT 0"), {}, &nothing));
    EXPECT_EQ(connection.ErrorCode(), 1146u);

    QStringList columns;
    // Starts at 1 to leave out ID, which the server assigns. That leaves DT and 60 pairs, 121
    // columns for 121 parameters.
    for (qsizetype i = 1; i < expectedColumns.size(); ++i)
        columns << Quoted(expectedColumns[i]);
    ASSERT_TRUE(connection.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(Quoted(table), columns.join(QStringLiteral(", ")),
                                            QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                                   values))
        << connection.ErrorText().toStdString();
    EXPECT_EQ(connection.AffectedRows(), 1);

    SqlConnection reader;
    ASSERT_TRUE(Open(reader));
    const auto rows = Rows(reader, QStringLiteral("SELECT * FROM ") + Quoted(table));
    ASSERT_EQ(rows.size(), 1);
    // The first row gets ID 1, which is put in front of the values sent. The numbers run from 1.5
    // to 59.5 in halves, which FLOAT stores exactly, so they can be compared for equality.
    EXPECT_EQ(rows[0], SqlParams{1} + values);
}

TEST_F(SqlConnectionTest, LoadDataLocalIsRefusedAndNoFileLeaves)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file exists and is readable, so the refusal below cannot come from a missing file. It is
    // closed first to have its content on disk.
    const QString path = folder.filePath(QStringLiteral("secret.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret\n");
    file.close();

    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    ASSERT_TRUE(connection.Execute(QStringLiteral("CREATE TABLE loaded (s VARCHAR(100))")));
    // The file name cannot be a parameter; it is our own, without a quote.
    EXPECT_FALSE(connection.Execute(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE loaded").arg(path)));
    EXPECT_EQ(connection.ErrorCode(), 4166u) << connection.ErrorText().toStdString();
    // The error alone would not show that no line had been taken over, so the table is counted
    // too.
    EXPECT_EQ(Count(connection, QStringLiteral("loaded")), 0);
}

TEST_F(SqlConnectionTest, ConnectToAServerThatNeverAnswersEndsWithinTheConnectTimeout)
{
    // No event loop runs and no connection is taken from it, so the client gets through TCP and
    // then waits for a greeting that does not come. The second listener holds it up one step
    // earlier.
    QTcpServer silent; // accepts at the TCP level, as the system completes the handshake, and says nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    test::StalledListener stalled; // never completes a TCP connect
    ASSERT_TRUE(stalled.Start());
    for (const quint16 port : {silent.serverPort(), stalled.port()}) {
        SCOPED_TRACE(port);
        SqlConnection connection;
        QElapsedTimer clock;
        clock.start();
        // Only the connect timeout is short, 1 second against 30 for reading and writing. An end
        // near 1 second therefore shows that it also covers the wait for the greeting.
        EXPECT_FALSE(connection.Connect(QStringLiteral("127.0.0.1:%1").arg(port), MariaDbPeer::user(),
                                        MariaDbPeer::password(), MariaDbPeer::database(), {1, 30, 30}));
        const qint64 elapsed = clock.elapsed();
        // The lower limit shows that the call really waited and was not refused at once; 100 ms
        // are left for inexact timers.
        EXPECT_GE(elapsed, 900);
        // Well before the read and write timeouts of 30 s.
        EXPECT_LT(elapsed, 10000);
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_NE(connection.ErrorCode(), 0u);
        EXPECT_FALSE(connection.ErrorText().contains(MariaDbPeer::password()));
    }
}

TEST_F(SqlConnectionTest, StatementThatOutlastsTheReadTimeoutFailsAndDropsTheConnection)
{
    SqlConnection connection;
    // Here the read timeout is the short one, 1 second, while the statement sleeps for 6.
    ASSERT_TRUE(Open(connection, {5, 1, 5}));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(connection.Execute(QStringLiteral("SELECT SLEEP(?)"), {6}));
    // Before the statement itself would have ended.
    EXPECT_LT(clock.elapsed(), 5500);
    // Code 2013 is a connection lost during a query. It cannot be used further, because the late
    // answer to this statement would be read as the answer to the next.
    EXPECT_EQ(connection.ErrorCode(), 2013u) << connection.ErrorText().toStdString();
    EXPECT_FALSE(connection.IsConnected());
}

TEST_F(SqlConnectionTest, ServerStoppedBetweenStatementsFailsTheNextAndAFreshConnectWorksAfterARestart)
{
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    // Table and row are made before the stop, so that finding them at the end shows that the
    // restarted server has kept its data.
    ASSERT_TRUE(connection.Execute(QStringLiteral("CREATE TABLE survived (v INT)")));
    ASSERT_TRUE(connection.Execute(QStringLiteral("INSERT INTO survived (v) VALUES (?)"), {1}));

    Server().StopServer();
    EXPECT_FALSE(connection.Execute(QStringLiteral("INSERT INTO survived (v) VALUES (?)"), {2}));
    // Which code comes depends on when the loss is noticed: 2006 when sending finds the server
    // gone, 2013 when the connection breaks while waiting for the answer.
    EXPECT_TRUE(connection.ErrorCode() == 2006u || connection.ErrorCode() == 2013u)
        << connection.ErrorCode() << " " << connection.ErrorText().toStdString();
    EXPECT_FALSE(connection.IsConnected());

    ASSERT_TRUE(Server().StartServer()) << Server().errorText().toStdString();
    // Nothing reconnects behind the caller's back.
    EXPECT_FALSE(connection.Execute(QStringLiteral("INSERT INTO survived (v) VALUES (?)"), {3}));
    // Code 0 again: the call was refused for want of a connection, although the server is running.
    EXPECT_EQ(connection.ErrorCode(), 0u);
    ASSERT_TRUE(Open(connection));
    // Only the 1 is there. The rows 2 and 3 failed and were not sent again after the new connect.
    EXPECT_EQ(Rows(connection, QStringLiteral("SELECT v FROM survived")), (QList<QList<SqlValue>>{{1}}));
}

// Each thread has its own connection; the client library's set-up on first use is shared.
class SqlConnectionThreadedTest : public SqlConnectionTest {};

TEST_F(SqlConnectionThreadedTest, ConnectionsOnSeparateThreadsWorkAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRows = 25;
    // Made without the library, so that the threads are the first to use it.
    const QString create = QStringLiteral("CREATE TABLE `%1`.shared (thread INT, v INT)");
    // The name is given with its database, as this statement does not run on a connection that has
    // selected one.
    ASSERT_TRUE(Server().RunAsRoot(create.arg(MariaDbPeer::database())))
        << Server().errorText().toStdString();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied, because t changes while the threads run. The counter is
        // taken by reference and outlives them through the join below.
        threads.emplace_back([&, t] {
            SqlConnection connection;
            // An ASSERT would leave only this lambda and not the test, so failures are counted in
            // an atomic and checked after the join.
            if (!Open(connection)) {
                ++failures;
                return;
            }
            for (int v = 0; v < kRows; ++v) {
                if (!connection.Execute(QStringLiteral("INSERT INTO shared (thread, v) VALUES (?, ?)"), {t, v}))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    SqlConnection connection;
    ASSERT_TRUE(Open(connection));
    // Each thread writes 25 pairs with its own number, 100 different pairs in all. A lost row or
    // one with mixed-up parameters would lower the count.
    EXPECT_EQ(Rows(connection, QStringLiteral("SELECT COUNT(DISTINCT thread, v) FROM shared")),
              (QList<QList<SqlValue>>{{kThreads * kRows}}));
}

} // namespace
} // namespace zorva

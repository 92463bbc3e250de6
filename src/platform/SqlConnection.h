#pragma once

// A connection to a MySQL or MariaDB server over the MariaDB client library. Every value travels
// as a parameter of a prepared statement, never inside the SQL text; table and column names go
// into the text through QuoteIdentifier(). One statement per call: a ";" in the text does not
// start a second one. LOAD DATA LOCAL is refused, so the server cannot read our files. Nothing is
// retried and a lost connection is not reopened behind the caller's back.
//
// One connection is used by one thread at a time (the program's database lane); separate
// connections may be used on separate threads at once. On a lane's thread a connect or a
// statement that waits on the server is aborted by the lane's stop (see IoWorker::AbortScope)
// and fails as a lost connection would.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <variant>

struct st_mysql;

namespace zorva {

// A statement parameter or a result field: NULL, a 64-bit integer, a double, a text or a date-time.
class SqlValue {
public:
    enum class Type { Null, Integer, Double, Text, DateTime };

    SqlValue() = default; // NULL
    // Any integer that fits into 64 signed bits; a quint64 does not, so it is not taken.
    template <typename T>
        requires std::signed_integral<T> || (std::unsigned_integral<T> && sizeof(T) < sizeof(qint64))
    SqlValue(T value) : m_value(qint64(value))
    {
    }
    // A NaN or an infinity is kept here but sent as NULL: the server stores no such number.
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString &value) : m_value(value) {}
    SqlValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    // Sent with its own date and time fields, no time-zone conversion; an invalid one is sent as
    // NULL. Read back as local time.
    SqlValue(const QDateTime &value) : m_value(value) {}

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    // Each gives its own type's value, and 0, an empty text or an invalid date-time for any other.
    qint64 toInteger() const;
    double toDouble() const;
    QString toText() const;
    QDateTime toDateTime() const;

    bool operator==(const SqlValue &other) const = default;

private:
    // In the order of Type, so that the index is the type.
    std::variant<std::monostate, qint64, double, QString, QDateTime> m_value;
};

using SqlParams = QList<SqlValue>;

// The rows of a query. Fields are typed by their column: integer columns give Integer, FLOAT and
// DOUBLE give Double (a FLOAT as the single-precision value widened), DATE, DATETIME and TIMESTAMP
// give DateTime (a zero or otherwise invalid date gives its text instead), an unsigned BIGINT
// beyond the signed range and everything else (texts, DECIMAL, TIME, blobs) give Text; an SQL
// NULL gives Null.
struct SqlResult {
    QStringList columns;
    QList<QList<SqlValue>> rows;
};

// In seconds; 0 or less means no limit. The connect timeout covers the TCP connect and the
// server's greeting; the read and write timeouts bound each wait for the server during a statement.
struct SqlTimeouts {
    int connectSeconds = 5;
    int readSeconds = 10;
    int writeSeconds = 10;
};

constexpr quint16 kSqlDefaultPort = 3306;

// Splits a server address: "name", "name:port", "[v6 address]" or "[v6 address]:port"; a bare
// IPv6 address (two colons or more, no brackets) is taken whole. Without a port the default one.
// Blanks around the whole are ignored. An empty (or blank) address gives an empty name: the local
// server. False for a port without a name (":3306", "[]") or a port outside 1 to 65535.
bool ParseSqlHost(const QString &host, QString *name, quint16 *port);

class SqlConnection {
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Closes any connection left and connects anew over TCP, to the port given in host (see
    // ParseSqlHost) even for "localhost". An empty host is the local server, over its socket: the
    // one that MYSQL_UNIX_PORT names when it is set, else the client library's default
    // (/run/mysqld/mysqld.sock). An empty database selects none. The texts travel as UTF-8 and
    // the session's character set is utf8mb4. The password is passed to the library only: no
    // error text holds it.
    bool Connect(const QString &host, const QString &user, const QString &password,
                 const QString &database, const SqlTimeouts &timeouts = {});
    void Disconnect();
    // False after Disconnect(), a failed Connect() and a statement that found the connection gone
    // (the server stopped, or did not answer within the read or write timeout).
    bool IsConnected() const { return m_mysql != nullptr; }

    // Runs one statement with a "?" in its text for each parameter, in order; a result set it
    // makes is dropped. AffectedRows() then tells the rows it changed.
    bool Execute(const QString &sql, const SqlParams &params = {});
    // Runs one statement and takes every row of its result; a statement without a result set
    // gives no columns and no rows.
    bool Query(const QString &sql, const SqlParams &params, SqlResult *result);
    // Rows changed, inserted or deleted by the last statement; 0 after a failure, for table
    // changes and for a statement with a result set.
    qint64 AffectedRows() const { return m_affectedRows; }

    // Of the last call: the server's error number (1045 access denied, 1146 no such table) or the
    // client library's (2013 connection lost, 4166 local files refused); 0 with an empty text
    // after a success, 0 with a text for a failure found here before anything was sent (not
    // connected, a bad address, a parameter count that does not match the statement).
    unsigned ErrorCode() const { return m_errorCode; }
    QString ErrorText() const { return m_errorText; }
    // The SQLSTATE of the last failure the server or the library reported ("22007" a value its
    // column cannot take, "23000" a constraint); empty after a success and for a failure found here.
    QString SqlState() const { return m_sqlState; }

    // `name`, with every backquote inside doubled.
    static QString QuoteIdentifier(const QString &name);

private:
    bool Run(const QString &sql, const SqlParams &params, SqlResult *result);
    void ClearError();
    bool Fail(unsigned code, const QString &text, const char *sqlState = "");
    bool FailFromConnection();

    st_mysql *m_mysql = nullptr;
    qint64 m_affectedRows = 0;
    unsigned m_errorCode = 0;
    QString m_errorText;
    QString m_sqlState;
};

} // namespace zorva

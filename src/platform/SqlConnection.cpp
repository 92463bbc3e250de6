#include "SqlConnection.h"

#include "IoWorker.h"

#include <errmsg.h>
#include <mysql.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zorva {

namespace {

// Room for most texts; a longer field is fetched again into a buffer of its size.
constexpr qsizetype kTextBufferBytes = 256;

struct StatementCloser {
    void operator()(MYSQL_STMT *statement) const { mysql_stmt_close(statement); }
};
using StatementPtr = std::unique_ptr<MYSQL_STMT, StatementCloser>;

struct ResultFreer {
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFreer>;

// The library sets itself up on the first mysql_init() unless told before; that first set-up is
// not safe on two threads at once.
void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The set-up also sets up the TLS library, whose state made on a thread that is not the main one
// is never given back; so it runs while the program loads, on the main thread.
const bool LibraryReady = (InitLibraryOnce(), true);

// The stop flag of the exchange running on this thread, if any: the library's wait hook is given
// no pointer of its own.
thread_local const std::atomic<bool> *t_stopped = nullptr;

// Every wait of the library on its socket (the connect, the server's greeting, a statement's
// reply), in short slices, so that a lane's stop ends it on the lane's own thread; it is answered
// as a timeout, the library's own way out. Nothing touches the socket from the stopping thread:
// the library may have closed it by then, and its number may be another thread's file. Answers as
// poll() does; a limit of 0 or less is none, as in the library's own wait.
int WaitForSocket(my_socket socket, my_bool forRead, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    constexpr int sliceMs = 100;
    std::optional<Clock::time_point> deadline;
    if (timeoutMs > 0)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd wait{socket, short(forRead ? POLLIN : POLLOUT), 0};
    for (;;) {
        int waitMs = sliceMs;
        if (deadline)
            waitMs = int(std::min<qint64>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count(), sliceMs));
        if (waitMs <= 0 || (t_stopped && t_stopped->load())) {
            errno = ETIMEDOUT;
            return 0;
        }
        const int ready = ::poll(&wait, 1, waitMs);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return ready;
    }
}

// While it lives on a lane's thread, a stop of the lane ends the library's waits there (see
// WaitForSocket).
class StoppableWaits {
public:
    StoppableWaits()
        : m_outer(t_stopped)
        , m_scope([this] { m_stopped = true; })
    {
        t_stopped = &m_stopped;
    }
    ~StoppableWaits() { t_stopped = m_outer; }
    StoppableWaits(const StoppableWaits &) = delete;
    StoppableWaits &operator=(const StoppableWaits &) = delete;

private:
    std::atomic<bool> m_stopped{false}; // before the scope, which may set it as it is made
    const std::atomic<bool> *const m_outer;
    const IoWorker::AbortScope m_scope;
};

// A parameter's value as the library reads it; the bind points into this.
struct ParamBuffer {
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
    unsigned long length = 0;
    MYSQL_TIME time{};
};

void BindParam(const SqlValue &value, ParamBuffer *buffer, MYSQL_BIND *bind)
{
    bind->buffer_type = MYSQL_TYPE_NULL;
    switch (value.type()) {
    case SqlValue::Type::Null:
        break;
    case SqlValue::Type::Integer:
        buffer->integer = value.toInteger();
        bind->buffer_type = MYSQL_TYPE_LONGLONG;
        bind->buffer = &buffer->integer;
        break;
    case SqlValue::Type::Double:
        buffer->real = value.toDouble();
        if (std::isfinite(buffer->real)) {
            bind->buffer_type = MYSQL_TYPE_DOUBLE;
            bind->buffer = &buffer->real;
        }
        break;
    case SqlValue::Type::Text:
        buffer->text = value.toText().toUtf8();
        buffer->length = static_cast<unsigned long>(buffer->text.size());
        bind->buffer_type = MYSQL_TYPE_STRING;
        bind->buffer = buffer->text.data();
        bind->buffer_length = buffer->length;
        bind->length = &buffer->length;
        break;
    case SqlValue::Type::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            break;
        const QDate date = dateTime.date();
        const QTime time = dateTime.time();
        buffer->time.year = static_cast<unsigned>(date.year());
        buffer->time.month = static_cast<unsigned>(date.month());
        buffer->time.day = static_cast<unsigned>(date.day());
        buffer->time.hour = static_cast<unsigned>(time.hour());
        buffer->time.minute = static_cast<unsigned>(time.minute());
        buffer->time.second = static_cast<unsigned>(time.second());
        buffer->time.second_part = static_cast<unsigned long>(time.msec()) * 1000;
        buffer->time.time_type = MYSQL_TIMESTAMP_DATETIME;
        bind->buffer_type = MYSQL_TYPE_DATETIME;
        bind->buffer = &buffer->time;
        break;
    }
    }
}

// How a result column is fetched, chosen by its type.
enum class ColumnKind { Integer, Unsigned, Float, Double, DateTime, Text };

struct ColumnBuffer {
    ColumnKind kind = ColumnKind::Text;
    enum_field_types fieldType = MYSQL_TYPE_STRING;
    qint64 integer = 0;
    quint64 unsignedInteger = 0;
    float single = 0;
    double real = 0;
    MYSQL_TIME time{};
    QByteArray bytes;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
};

ColumnKind KindOf(const MYSQL_FIELD &field)
{
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_YEAR:
        return ColumnKind::Integer;
    case MYSQL_TYPE_LONGLONG:
        return (field.flags & UNSIGNED_FLAG) ? ColumnKind::Unsigned : ColumnKind::Integer;
    case MYSQL_TYPE_FLOAT:
        return ColumnKind::Float;
    case MYSQL_TYPE_DOUBLE:
        return ColumnKind::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnKind::DateTime;
    default:
        return ColumnKind::Text;
    }
}

void BindColumn(const MYSQL_FIELD &field, ColumnBuffer *buffer, MYSQL_BIND *bind)
{
    buffer->kind = KindOf(field);
    buffer->fieldType = field.type;
    bind->is_null = &buffer->isNull;
    bind->error = &buffer->error;
    bind->length = &buffer->length;
    switch (buffer->kind) {
    case ColumnKind::Integer:
        bind->buffer_type = MYSQL_TYPE_LONGLONG;
        bind->buffer = &buffer->integer;
        break;
    case ColumnKind::Unsigned:
        bind->buffer_type = MYSQL_TYPE_LONGLONG;
        bind->buffer = &buffer->unsignedInteger;
        bind->is_unsigned = 1;
        break;
    case ColumnKind::Float:
        bind->buffer_type = MYSQL_TYPE_FLOAT;
        bind->buffer = &buffer->single;
        break;
    case ColumnKind::Double:
        bind->buffer_type = MYSQL_TYPE_DOUBLE;
        bind->buffer = &buffer->real;
        break;
    case ColumnKind::DateTime:
        bind->buffer_type = field.type;
        bind->buffer = &buffer->time;
        break;
    case ColumnKind::Text:
        buffer->bytes.resize(kTextBufferBytes);
        bind->buffer_type = MYSQL_TYPE_STRING;
        bind->buffer = buffer->bytes.data();
        bind->buffer_length = static_cast<unsigned long>(buffer->bytes.size());
        break;
    }
}

SqlValue DateTimeField(const MYSQL_TIME &time, enum_field_types fieldType)
{
    const QDate date(int(time.year), int(time.month), int(time.day));
    const QTime clock(int(time.hour), int(time.minute), int(time.second), int(time.second_part / 1000));
    if (date.isValid() && clock.isValid())
        return QDateTime(date, clock);
    // A zero date, which the server allows unless its SQL mode forbids it: its text as it stands.
    QString text = QString::asprintf("%04u-%02u-%02u", time.year, time.month, time.day);
    if (fieldType != MYSQL_TYPE_DATE)
        text += QString::asprintf(" %02u:%02u:%02u", time.hour, time.minute, time.second);
    return text;
}

SqlValue FieldValue(const ColumnBuffer &buffer)
{
    if (buffer.isNull)
        return {};
    switch (buffer.kind) {
    case ColumnKind::Integer:
        return buffer.integer;
    case ColumnKind::Unsigned:
        if (buffer.unsignedInteger > quint64(std::numeric_limits<qint64>::max()))
            return QString::number(buffer.unsignedInteger);
        return qint64(buffer.unsignedInteger);
    case ColumnKind::Float:
        return double(buffer.single);
    case ColumnKind::Double:
        return buffer.real;
    case ColumnKind::DateTime:
        return DateTimeField(buffer.time, buffer.fieldType);
    case ColumnKind::Text:
        return QString::fromUtf8(buffer.bytes.constData(), qsizetype(buffer.length));
    }
    return {};
}

} // namespace

qint64 SqlValue::toInteger() const
{
    const qint64 *value = std::get_if<qint64>(&m_value);
    return value ? *value : 0;
}

double SqlValue::toDouble() const
{
    const double *value = std::get_if<double>(&m_value);
    return value ? *value : 0;
}

QString SqlValue::toText() const
{
    const QString *value = std::get_if<QString>(&m_value);
    return value ? *value : QString();
}

QDateTime SqlValue::toDateTime() const
{
    const QDateTime *value = std::get_if<QDateTime>(&m_value);
    return value ? *value : QDateTime();
}

bool ParseSqlHost(const QString &host, QString *name, quint16 *port)
{
    const QString text = host.trimmed();
    QString portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        *name = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return false;
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        *name = text.left(colon);
        portText = text.mid(colon + 1);
        if (portText.isEmpty())
            return false;
    } else {
        *name = text;
    }
    *port = kSqlDefaultPort;
    if (text.isEmpty())
        return true;
    if (name->isEmpty())
        return false;
    if (portText.isEmpty())
        return true;
    for (const QChar c : std::as_const(portText)) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    if (!ok || number == 0 || number > 65535)
        return false;
    *port = quint16(number);
    return true;
}

SqlConnection::SqlConnection() = default;

SqlConnection::~SqlConnection()
{
    Disconnect();
}

bool SqlConnection::Fail(unsigned code, const QString &text, const char *sqlState)
{
    m_errorCode = code;
    m_errorText = text;
    m_sqlState = QString::fromLatin1(sqlState);
    return false;
}

void SqlConnection::ClearError()
{
    m_affectedRows = 0;
    m_errorCode = 0;
    m_errorText.clear();
    m_sqlState.clear();
}

bool SqlConnection::FailFromConnection()
{
    return Fail(mysql_errno(m_mysql), QString::fromUtf8(mysql_error(m_mysql)), mysql_sqlstate(m_mysql));
}

bool SqlConnection::Connect(const QString &host, const QString &user, const QString &password,
                            const QString &database, const SqlTimeouts &timeouts)
{
    Disconnect();
    ClearError();
    QString name;
    quint16 port = 0;
    if (!ParseSqlHost(host, &name, &port))
        return Fail(0, QStringLiteral("not a server address: \"%1\"").arg(host));

    InitLibraryOnce();
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        return Fail(CR_OUT_OF_MEMORY, QStringLiteral("the client library could not set up a connection"));
    const unsigned connectTimeout = unsigned(qMax(0, timeouts.connectSeconds));
    const unsigned readTimeout = unsigned(qMax(0, timeouts.readSeconds));
    const unsigned writeTimeout = unsigned(qMax(0, timeouts.writeSeconds));
    const unsigned localInfile = 0;
    // TCP for every name: with "localhost" the library would take the local socket and ignore the
    // port. Only the empty name is the local server over its socket.
    const bool local = name.isEmpty();
    const unsigned protocol = local ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    mysql_options(m_mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The library's calls block, and wait here. Its non-blocking connect closes a socket that
    // fails at once twice, the second time after the number may have gone to another thread. The
    // blocking one, though, tries a local socket whose queue is full again at once until it is not.
    if (mysql_optionsv(m_mysql, MARIADB_OPT_IO_WAIT, reinterpret_cast<void *>(&WaitForSocket)) != 0) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
        return Fail(0, QStringLiteral("the client library cannot wait for the server here"));
    }

    const QByteArray nameBytes = name.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray databaseBytes = database.toUtf8();
    // Read at each connect: the library reads it only once, when it is set up.
    const QByteArray socket = local ? qgetenv("MYSQL_UNIX_PORT") : QByteArray();
    bool connected = false;
    {
        const StoppableWaits stoppable;
        connected = mysql_real_connect(m_mysql, local ? nullptr : nameBytes.constData(), userBytes.constData(),
                                       passwordBytes.constData(),
                                       database.isEmpty() ? nullptr : databaseBytes.constData(), local ? 0 : port,
                                       socket.isEmpty() ? nullptr : socket.constData(), 0)
                    != nullptr;
    }
    if (!connected) {
        FailFromConnection();
        mysql_close(m_mysql);
        m_mysql = nullptr;
        return false;
    }
    return true;
}

void SqlConnection::Disconnect()
{
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
}

bool SqlConnection::Execute(const QString &sql, const SqlParams &params)
{
    return Run(sql, params, nullptr);
}

bool SqlConnection::Query(const QString &sql, const SqlParams &params, SqlResult *result)
{
    *result = {};
    return Run(sql, params, result);
}

bool SqlConnection::Run(const QString &sql, const SqlParams &params, SqlResult *result)
{
    ClearError();
    if (!m_mysql)
        return Fail(0, QStringLiteral("not connected"));
    bool ok = false;
    {
        // Closed before a lost connection is closed below.
        const StatementPtr statement(mysql_stmt_init(m_mysql));
        // A lane's stop ends a statement that waits on the server, as its read timeout would.
        const StoppableWaits stoppable;
        MYSQL_STMT *const s = statement.get();
        const auto failStatement = [this, s] {
            return Fail(mysql_stmt_errno(s), QString::fromUtf8(mysql_stmt_error(s)), mysql_stmt_sqlstate(s));
        };
        const auto run = [&]() -> bool {
            if (!s)
                return FailFromConnection();
            const QByteArray text = sql.toUtf8();
            if (mysql_stmt_prepare(s, text.constData(), static_cast<unsigned long>(text.size())) != 0)
                return failStatement();
            if (mysql_stmt_param_count(s) != static_cast<unsigned long>(params.size())) {
                return Fail(0, QStringLiteral("the statement takes %1 parameters, %2 given")
                                   .arg(mysql_stmt_param_count(s))
                                   .arg(params.size()));
            }
            std::vector<ParamBuffer> paramBuffers(size_t(params.size()));
            std::vector<MYSQL_BIND> paramBinds(size_t(params.size()));
            for (size_t i = 0; i < paramBinds.size(); ++i)
                BindParam(params.at(qsizetype(i)), &paramBuffers[i], &paramBinds[i]);
            if (!paramBinds.empty() && mysql_stmt_bind_param(s, paramBinds.data()) != 0)
                return failStatement();
            if (mysql_stmt_execute(s) != 0)
                return failStatement();

            const ResultPtr metadata(mysql_stmt_result_metadata(s));
            if (!metadata) {
                if (mysql_stmt_errno(s) != 0)
                    return failStatement();
                m_affectedRows = qint64(mysql_stmt_affected_rows(s));
                return true;
            }
            if (!result) {
                // The rows are read off the connection, so that it is ready for the next statement.
                if (mysql_stmt_store_result(s) != 0)
                    return failStatement();
                return true;
            }

            const unsigned columnCount = mysql_num_fields(metadata.get());
            const MYSQL_FIELD *fields = mysql_fetch_fields(metadata.get());
            std::vector<ColumnBuffer> columns(columnCount);
            std::vector<MYSQL_BIND> columnBinds(columnCount);
            for (unsigned i = 0; i < columnCount; ++i) {
                result->columns.append(QString::fromUtf8(fields[i].name, qsizetype(fields[i].name_length)));
                BindColumn(fields[i], &columns[i], &columnBinds[i]);
            }
            if (mysql_stmt_bind_result(s, columnBinds.data()) != 0)
                return failStatement();
            for (;;) {
                const int fetched = mysql_stmt_fetch(s);
                if (fetched == MYSQL_NO_DATA)
                    break;
                if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED)
                    return failStatement();
                bool rebind = false;
                for (unsigned i = 0; i < columnCount; ++i) {
                    ColumnBuffer &column = columns[i];
                    if (column.kind != ColumnKind::Text || column.isNull
                        || qsizetype(column.length) <= column.bytes.size())
                        continue;
                    column.bytes.resize(qsizetype(column.length));
                    columnBinds[i].buffer = column.bytes.data();
                    columnBinds[i].buffer_length = column.length;
                    if (mysql_stmt_fetch_column(s, &columnBinds[i], i, 0) != 0)
                        return failStatement();
                    rebind = true;
                }
                QList<SqlValue> row;
                row.reserve(columnCount);
                for (const ColumnBuffer &column : columns)
                    row.append(FieldValue(column));
                result->rows.append(std::move(row));
                // The larger buffers serve the following rows as well.
                if (rebind && mysql_stmt_bind_result(s, columnBinds.data()) != 0)
                    return failStatement();
            }
            return true;
        };
        ok = run();
    }
    // The library drops its socket when the server has gone or did not answer in time.
    if (!ok && mysql_get_socket(m_mysql) == MARIADB_INVALID_SOCKET)
        Disconnect();
    if (!ok && result)
        *result = {};
    return ok;
}

QString SqlConnection::QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

} // namespace zorva

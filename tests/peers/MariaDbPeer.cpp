/*
 * Runs a mariadbd process for tests on a copy of a cached template data folder. Start() takes the
 * template lock, rebuilds the template if its stamp differs, copies the data and then launches the
 * server; StartServer() skips the preparation and uses the data folder and options kept from
 * Start(). Both the template build and the normal start go through StartServerOn(), which tries
 * ports until the server answers a ping. Helper programs run to their end through Run(), and
 * failures reach errorText() by way of Fail().
 */
#include "MariaDbPeer.h"

#include "LoopbackPorts.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorva::test {

namespace {

const QString kServer = QStringLiteral("/usr/sbin/mariadbd");
const QString kInstallDb = QStringLiteral("/usr/bin/mariadb-install-db");
const QString kAdmin = QStringLiteral("/usr/bin/mariadb-admin");
const QString kClient = QStringLiteral("/usr/bin/mariadb");
const QString kCopy = QStringLiteral("/usr/bin/cp");
const QString kTemplateFolder = QStringLiteral(ZORVA_PEERS_CACHE_DIR "/mariadb-template");
// Beside the template folder and not inside it, because BuildTemplate() removes that folder while
// the lock is held.
const QString kTemplateLock = QStringLiteral(ZORVA_PEERS_CACHE_DIR "/mariadb-template.lock");

constexpr int kProgramTimeoutMs = 120000;
constexpr int kReadyTimeoutMs = 30000;
constexpr int kPortAttempts = 5;

// Small and quick: a test server holds little, and nothing of it has to survive a crash.
const QStringList kServerTuning{QStringLiteral("--innodb-buffer-pool-size=16M"),
                                QStringLiteral("--innodb-log-file-size=4M"),
                                QStringLiteral("--innodb-flush-log-at-trx-commit=2")};

// The server refuses to run as root unless told to; as any other user it runs as that user.
QStringList UserArguments()
{
    return ::geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

// Quotes a text for SQL: backslashes and single quotes are doubled, so a'b\c becomes 'a''b\\c'.
// This relies on the server treating the backslash as an escape, which it does unless
// NO_BACKSLASH_ESCAPES is set.
QString SqlLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

// The user over TCP (127.0.0.1) and over the socket (localhost), with one password.
QString SetUpSql()
{
    QString sql = QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4;").arg(MariaDbPeer::database());
    for (const char *from : {"127.0.0.1", "localhost"}) {
        const QString account = SqlLiteral(MariaDbPeer::user()) + u'@' + SqlLiteral(QString::fromLatin1(from));
        // One arg() call fills in the three values together, so a percent sign followed by a digit
        // inside one of them is not taken for another placeholder.
        sql += QStringLiteral(" CREATE USER %1 IDENTIFIED BY %2; GRANT ALL PRIVILEGES ON `%3`.* TO %1;")
                   .arg(account, SqlLiteral(MariaDbPeer::password()), MariaDbPeer::database());
    }
    return sql;
}

// What the template was made with; a template with another stamp is made anew.
QByteArray TemplateStamp()
{
    // Size and modification time stand for the server program, so an upgraded package gives
    // another stamp. The tuning options and the SQL are written out in full, so editing either one
    // rebuilds the template at the next Start().
    const QFileInfo server(kServer);
    return QStringLiteral("server %1 %2\noptions %3\nset-up %4\n")
        .arg(server.size())
        .arg(server.lastModified().toMSecsSinceEpoch())
        .arg(kServerTuning.join(u' '), SetUpSql())
        .toUtf8();
}

QByteArray ReadFile(const QString &path)
{
    // A file that cannot be opened reads as empty. The callers count on it: an absent stamp then
    // differs from the wanted one, and an absent pid file fails the conversion to a number.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An exclusive flock() on a file, held for the life of the object.
class FileLock {
public:
    explicit FileLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // Waits for as long as another process holds the lock. Closing the descriptor releases it,
        // and O_CLOEXEC keeps programs started meanwhile from holding it on after this object is
        // gone.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

MariaDbPeer::~MariaDbPeer()
{
    StopServer();
}

QString MariaDbPeer::user()
{
    return QStringLiteral("zorva");
}

QString MariaDbPeer::password()
{
    return QStringLiteral("Zorva'Test\\9;pw");
}

QString MariaDbPeer::database()
{
    return QStringLiteral("zorva");
}

QString MariaDbPeer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString MariaDbPeer::socketPath() const
{
    return m_folder.filePath(QStringLiteral("mariadb.sock"));
}

QStringList MariaDbPeer::Latin1Default()
{
    return {QStringLiteral("--character-set-server=latin1"), QStringLiteral("--collation-server=latin1_swedish_ci")};
}

bool MariaDbPeer::Fail(const QString &error)
{
    m_error = error;
    return false;
}

bool MariaDbPeer::Start(const QStringList &serverOptions)
{
    StopServer();
    m_serverOptions = serverOptions;
    m_port = 0;
    m_error.clear();
    // The server's data, socket, pid file and logs go into this folder, so nothing can start
    // without it.
    if (!m_folder.isValid())
        return Fail(QStringLiteral("no temporary folder for the server"));
    if (!PrepareDataFolder())
        return false;
    return StartServer();
}

bool MariaDbPeer::PrepareDataFolder()
{
    if (!QDir().mkpath(QStringLiteral(ZORVA_PEERS_CACHE_DIR)))
        return Fail(QStringLiteral("cannot make the folder ") + QStringLiteral(ZORVA_PEERS_CACHE_DIR));
    // Held while the template is checked, made and copied: test programs run side by side.
    const FileLock lock(kTemplateLock);
    if (!lock.held())
        return Fail(QStringLiteral("cannot lock ") + kTemplateLock);
    const QByteArray stamp = TemplateStamp();
    // The template is built just when the stamp differs. The lock is a local of this function, so
    // it lasts until the copy below has ended and no other test program can replace the template
    // halfway through.
    if (ReadFile(kTemplateFolder + QStringLiteral("/stamp")) != stamp && !BuildTemplate(kTemplateFolder, stamp))
        return false;
    m_dataFolder = m_folder.filePath(QStringLiteral("data"));
    return Run(kCopy, {QStringLiteral("-a"), kTemplateFolder + QStringLiteral("/data"), m_dataFolder},
               QStringLiteral("copy.log"));
}

bool MariaDbPeer::BuildTemplate(const QString &templateFolder, const QByteArray &stamp)
{
    // What an interrupted build or an older server left behind must not mix with the new
    // installation.
    QDir(templateFolder).removeRecursively();
    if (!QDir().mkpath(templateFolder))
        return Fail(QStringLiteral("cannot make the folder ") + templateFolder);
    const QString dataFolder = templateFolder + QStringLiteral("/data");
    // The client and server programs accept --no-defaults only as the first argument; it keeps the
    // machine's own configuration files out. The "normal" method gives root an account without a
    // password, which RunAsRoot() needs as it passes none.
    const QStringList install = QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dataFolder}
                                + UserArguments()
                                + QStringList{QStringLiteral("--auth-root-authentication-method=normal"),
                                              QStringLiteral("--skip-test-db")}
                                + kServerTuning;
    if (!Run(kInstallDb, install, QStringLiteral("install.log")))
        return false;
    // No suite options here: the template is shared, so what one suite asks for must not shape it.
    if (!StartServerOn(dataFolder, {}))
        return false;
    const bool madeUser = RunAsRoot(SetUpSql());
    // Stopped before the result is looked at, so that it happens on both paths. The data files may
    // be copied only once no server is writing to them.
    StopServer();
    if (!madeUser)
        return false;
    // Written last: a template without it is not finished.
    QFile file(templateFolder + QStringLiteral("/stamp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(stamp) != stamp.size())
        return Fail(QStringLiteral("cannot write the template's stamp"));
    return true;
}

bool MariaDbPeer::StartServer()
{
    // Still empty when Start() has not yet got as far as the copy.
    if (m_dataFolder.isEmpty())
        return Fail(QStringLiteral("the server has no data folder; call Start()"));
    return StartServerOn(m_dataFolder, m_serverOptions);
}

bool MariaDbPeer::StartServerOn(const QString &dataFolder, const QStringList &options)
{
    StopServer();
    // With m_port at 34567 from an earlier run, the first try uses 34567 and the other four ask
    // FreeLoopbackPort(); with m_port at 0 all five ask. Only a port conflict leads to another
    // try, other failures end the loop at once.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // The port it had first, so that a restarted server is found where it was.
        const quint16 port = attempt == 0 && m_port != 0 ? m_port : FreeLoopbackPort();
        if (port == 0)
            return Fail(QStringLiteral("no free loopback port"));
        // --no-defaults has to stay first. The caller's options come last because the server takes
        // the last value of a repeated option, so they can override the tuning.
        const QStringList arguments =
            QStringList{QStringLiteral("--no-defaults"),
                        QStringLiteral("--datadir=") + dataFolder,
                        QStringLiteral("--socket=") + socketPath(),
                        QStringLiteral("--pid-file=") + m_folder.filePath(QStringLiteral("mariadb.pid")),
                        QStringLiteral("--tmpdir=") + m_folder.path(),
                        QStringLiteral("--port=") + QString::number(port),
                        QStringLiteral("--bind-address=127.0.0.1"),
                        QStringLiteral("--skip-name-resolve")}
            + UserArguments() + kServerTuning + options;
        if (!m_server.Start(kServer, arguments, m_folder.filePath(QStringLiteral("server.log"))))
            return Fail(QStringLiteral("cannot start ") + kServer);
        if (WaitUntilReady()) {
            // Recorded only after the server has answered, so a failed try leaves the earlier port
            // in place.
            m_port = port;
            return true;
        }
        // The log is truncated at each start, so the text searched below comes from this try
        // alone.
        const QString log = m_server.Log();
        m_server.Stop();
        // Another program took the port between our check and the server's bind: try another.
        if (!log.contains(QStringLiteral("Address already in use")))
            return Fail(QStringLiteral("the server did not get ready: ") + log);
    }
    return Fail(QStringLiteral("the server found no free port"));
}

// Pings over the socket in the private folder, where no other server can answer. mariadb-admin
// exits with 0 when the server responds, even if it denies access, so no account is needed. A
// failed ping leaves its text in m_error although the next may succeed: errorText() has a meaning
// only after a method returned false.
bool MariaDbPeer::WaitUntilReady()
{
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    const QStringList ping{QStringLiteral("--no-defaults"),
                           QStringLiteral("--socket=") + socketPath(), QStringLiteral("--connect-timeout=2"),
                           QStringLiteral("ping")};
    // A server that exits early, on a taken port for instance, ends the wait at once and does not
    // use up the 30 seconds.
    while (m_server.IsRunning() && !deadline.hasExpired()) {
        if (Run(kAdmin, ping, QStringLiteral("ping.log")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void MariaDbPeer::StopServer()
{
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued. Without this,
    // m_server.Stop() would wait out its time and then kill the server with no orderly shutdown.
    Resume();
    m_server.Stop();
}

bool MariaDbPeer::Signal(int signal)
{
    bool ok = false;
    const pid_t pid = pid_t(ReadFile(m_folder.filePath(QStringLiteral("mariadb.pid"))).trimmed().toInt(&ok));
    // A killed server leaves its pid file behind, and the number may belong to another process by
    // now. The file is therefore trusted only while m_server still runs.
    if (!ok || pid <= 0 || !m_server.IsRunning())
        return Fail(QStringLiteral("the server is not running"));
    if (::kill(pid, signal) != 0)
        return Fail(QStringLiteral("cannot signal the server"));
    return true;
}

bool MariaDbPeer::Pause()
{
    m_paused = Signal(SIGSTOP);
    return m_paused;
}

bool MariaDbPeer::Resume()
{
    // Returning early keeps StopServer() from sending a signal, and from setting an error, when
    // there is nothing to resume.
    if (!m_paused)
        return true;
    // If the signal fails the flag stays set, so a later Resume() tries again.
    m_paused = !Signal(SIGCONT);
    return !m_paused;
}

bool MariaDbPeer::IsRunning()
{
    return m_server.IsRunning();
}

bool MariaDbPeer::RunAsRoot(const QString &sql)
{
    return Run(kClient,
               {QStringLiteral("--no-defaults"),
                QStringLiteral("--socket=") + socketPath(), QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--execute=") + sql},
               QStringLiteral("client.log"));
}

bool MariaDbPeer::Run(const QString &program, const QStringList &arguments, const QString &logName)
{
    // Local to this call: on a timeout its destructor stops the program that is still running. The
    // log is read before that, while building the error text.
    PeerProcess process;
    if (!process.Start(program, arguments, m_folder.filePath(logName)))
        return Fail(QStringLiteral("cannot start ") + program);
    int exitCode = -1;
    if (!process.WaitForExit(kProgramTimeoutMs, &exitCode))
        return Fail(program + QStringLiteral(" did not end: ") + process.Log());
    // A program ended by a signal reports -1 and so counts as failed too.
    if (exitCode != 0)
        return Fail(program + QStringLiteral(" failed: ") + process.Log());
    return true;
}

} // namespace zorva::test

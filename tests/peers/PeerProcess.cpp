/*
 * Starts one child program with its standard output on a pipe and its standard error in a log
 * file, and ends it again. m_pid is above 0 only while the child has not been reaped here;
 * WaitForExit() and IsRunning() both reap, and both then reset it, so a signal cannot hit a
 * process that was given the number later. WaitForLine() collects piped output in m_pending and
 * hands it out by lines. Stop() releases the process and the pipe, and Start() calls it first.
 */
#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorva::test {

namespace {

constexpr int kStopWaitMs = 3000;

// Reaps the process when it has ended within the wait; status gets what waitpid() gives, -1 when
// the process was reaped elsewhere.
bool ReapWithin(pid_t pid, int waitMs, int *status)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        *status = -1;
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        // Checked after waitpid(), so even a wait of 0 looks at the process once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

} // namespace

QString SystemPython()
{
    // Asks for the system's standard path and not for $PATH, so a virtual environment's Python is
    // not picked up. The length includes the closing null; with no value it is 0, the one-byte
    // buffer is an empty string, and the fixed path below is returned.
    const size_t length = ::confstr(_CS_PATH, nullptr, 0);
    std::vector<char> path(std::max<size_t>(length, 1), '\0');
    if (length > 0)
        ::confstr(_CS_PATH, path.data(), length);
    for (const QByteArray &folder : QByteArray(path.data()).split(':')) {
        const QByteArray candidate = folder + "/python3";
        if (!folder.isEmpty() && ::access(candidate.constData(), X_OK) == 0)
            return QFile::decodeName(candidate);
    }
    return QStringLiteral("/usr/bin/python3");
}

PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const QString &program, const QStringList &arguments, const QString &logPath)
{
    Stop();
    m_logPath = logPath;

    // Everything the child needs is made before fork(): after it only async-signal-safe calls.
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.append(argument.toUtf8());
    // These pointers lead into the byte arrays in words, which must stay unchanged until the child
    // has called execv().
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of other programs started meanwhile. The copies that
    // dup2() makes in the child lack that flag, so they survive execv() as its standard streams.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int output[2] = {-1, -1};
    if (input < 0 || log < 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        for (int fd : {input, log, output[0], output[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        return false;
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl() took effect would send no death signal any more, so
        // the child checks for that itself. The signal is tied to the thread that called fork():
        // when that thread ends, the child is killed.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        // Reached only if execv() failed. Start() has returned true in the parent regardless, so
        // the failure shows as this line in the log and exit code 127.
        static const char failed[] = "cannot execute the program\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, failed, sizeof failed - 1);
        ::_exit(127);
    }
    ::close(input);
    ::close(log);
    ::close(output[1]);
    if (pid < 0) {
        ::close(output[0]);
        return false;
    }
    m_pid = pid;
    m_output = output[0];
    return true;
}

bool PeerProcess::WaitForLine(const QString &prefix, int timeoutMs, QString *rest)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype end;
        // Lines already received are used up before more is read. With "noise\nREADY 5020\nx"
        // pending and the prefix READY, "noise" is dropped, rest becomes "5020" and "x" stays for
        // the next call.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (line.startsWith(prefix)) {
                *rest = line.mid(prefix.size()).trimmed();
                return true;
            }
        }
        if (m_output < 0 || deadline.hasExpired())
            return false;
        pollfd watch{m_output, POLLIN, 0};
        // At least 1 ms, since the time may run out between the check above and this call.
        const int ready = ::poll(&watch, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) { // the program closed its output: it has ended
            ::close(m_output);
            m_output = -1;
            // Back at the top the closed descriptor ends the loop with false; a last line without
            // a newline is not matched.
            continue;
        }
        m_pending.append(buffer, got);
    }
}

bool PeerProcess::WaitForExit(int timeoutMs, int *exitCode)
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // On a timeout m_pid is kept, so the program can still be waited for or stopped.
    if (!ReapWithin(m_pid, timeoutMs, &status))
        return false;
    // A status of -1, from a process reaped elsewhere, is no normal exit and gives exit code -1,
    // as does an end by signal.
    m_pid = -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool PeerProcess::IsRunning()
{
    if (m_pid <= 0)
        return false;
    // 0 means the child exists and has not ended; one halted by SIGSTOP counts as running as well.
    // Otherwise this call has reaped it and dropped its exit code, so a later WaitForExit()
    // returns false.
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0)
        return true;
    m_pid = -1;
    return false;
}

void PeerProcess::Stop()
{
    if (IsRunning()) {
        int status = 0;
        ::kill(m_pid, SIGTERM);
        // The program gets 3 seconds to shut down in order before it is killed; the second wait
        // reaps it.
        if (!ReapWithin(m_pid, kStopWaitMs, &status)) {
            ::kill(m_pid, SIGKILL);
            ReapWithin(m_pid, kStopWaitMs, &status);
        }
    }
    m_pid = -1;
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
    m_pending.clear();
}

QString PeerProcess::Log() const
{
    // The path outlives Stop(), so the log can still be read after the program has ended, until
    // the next Start() sets another path or empties the file.
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace zorva::test

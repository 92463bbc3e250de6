#pragma once

// A peer program started for a test. Its standard error goes to a log file (a pipe nobody reads
// could fill and stall it), its standard output can be waited on line by line, and it is stopped
// by its process id: SIGTERM, then SIGKILL. It also gets SIGKILL when the thread that started it
// ends, so a test that crashes leaves no peer behind: start peers on the test's own thread.
//
// Started with fork() and exec, not QProcess: Qt 6.4's QProcess starts children the vfork way,
// which leaves ThreadSanitizer blind to the parent's later locking and makes it report races
// that are not there.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace zorva::test {

// Debian's own python3, found on the system's default PATH as `command -p python3` finds it: the
// first python3 on the user's PATH may be one that does not see Debian's packages.
QString SystemPython();

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // program is a path; it is not looked up on PATH.
    bool Start(const QString &program, const QStringList &arguments, const QString &logPath);
    // Waits for a line on standard output that starts with prefix and gives the rest of it.
    // False when the program ends or the time runs out first.
    bool WaitForLine(const QString &prefix, int timeoutMs, QString *rest);
    // Waits for the program to end by itself; exitCode is -1 when a signal ended it. False when
    // it still runs after timeoutMs or was not started.
    bool WaitForExit(int timeoutMs, int *exitCode);
    bool IsRunning();
    void Stop();
    QString Log() const;

private:
    pid_t m_pid = -1;
    int m_output = -1; // read end of the program's standard output
    QByteArray m_pending; // output read but not yet taken as lines
    QString m_logPath;
};

} // namespace zorva::test

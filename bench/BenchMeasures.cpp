/*
 * Takes its readings from Linux's /proc files and from getrusage, afresh at each call, with no
 * state kept between calls. A source that cannot be opened gives a marker instead of an error: "?"
 * for the load, -1 for the memory and the sleeps. The figures per thread come from a walk through
 * the process's task folder.
 */
#include "BenchMeasures.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace zorva::bench {

std::string LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString() : "?";
}

long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The prefix is six characters long: "VmRSS:  169000 kB" leaves "169000 kB", whose first
        // word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

double CpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time together: 1 s and 250,000 microseconds give 1,250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

namespace {

long long VoluntarySwitches(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Matching from the line's start keeps out the nonvoluntary_ctxt_switches line.
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

ThreadShares ThreadMilliseconds(const char *name)
{
    ThreadShares shares;
    // On Linux the main thread's task id equals the process id.
    const QString main = QString::number(getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and the opening; it is then left out.
        if (!schedstat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        // The first field is the time on a processor, in nanoseconds.
        const double ms = schedstat.readAll().split(' ').front().toDouble() / 1e6;
        if (task == main) {
            shares.main += ms;
            shares.mainSleeps = VoluntarySwitches(tasks.filePath(task + QStringLiteral("/status")));
        }
        else if (comm.readAll().trimmed() == name)
            shares.named += ms;
    }
    return shares;
}

} // namespace zorva::bench

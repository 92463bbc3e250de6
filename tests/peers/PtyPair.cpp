/*
 * Runs socat with two pty addresses and reports the pair as usable only once the log shows the
 * transfer loop and both links exist. The end paths are set as the last step of a successful
 * start, so after a failed one they are empty and the error text says why. Each start begins with
 * a stop, so one object can be started again.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace zorva::test {

PtyPair::~PtyPair()
{
    // Runs before the members go, so socat ends while its folder still exists.
    Stop();
}

bool PtyPair::Start()
{
    Stop();
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        m_error = QStringLiteral("socat is not installed");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder for the pty links");
        return false;
    }
    const QString first = m_folder.filePath(QStringLiteral("first"));
    const QString second = m_folder.filePath(QStringLiteral("second"));
    // Giving -d twice raises socat's logging to notices, which the wait below depends on.
    const QStringList arguments{QStringLiteral("-d"), QStringLiteral("-d"),
                                QStringLiteral("pty,raw,echo=0,link=") + first,
                                QStringLiteral("pty,raw,echo=0,link=") + second};
    if (!m_socat.Start(socat, arguments, m_folder.filePath(QStringLiteral("socat.log")))) {
        m_error = QStringLiteral("socat did not start");
        return false;
    }
    // socat says so on its standard error once both ptys are made and it passes data.
    const QDeadlineTimer deadline(10000);
    while (!m_socat.Log().contains(QStringLiteral("starting data transfer loop"))) {
        if (!m_socat.IsRunning() || deadline.hasExpired()) {
            m_error = QStringLiteral("socat did not make the pty pair: ") + m_socat.Log();
            m_socat.Stop();
            return false;
        }
        QThread::msleep(10);
    }
    if (!QFileInfo::exists(first) || !QFileInfo::exists(second)) {
        m_error = QStringLiteral("socat made no pty links: ") + m_socat.Log();
        m_socat.Stop();
        return false;
    }
    m_first = first;
    m_second = second;
    return true;
}

void PtyPair::Stop()
{
    m_socat.Stop();
    m_first.clear();
    m_second.clear();
}

} // namespace zorva::test

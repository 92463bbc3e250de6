#pragma once

// The program's warnings and critical messages (qWarning, qCritical) while an object of this
// class lives, for a test to read; from any thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace zorva::test {

class CapturedWarnings {
public:
    CapturedWarnings()
    {
        const std::lock_guard lock(Mutex());
        Kept().clear();
        m_previous = qInstallMessageHandler(Keep);
    }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    CapturedWarnings(const CapturedWarnings &) = delete;
    CapturedWarnings &operator=(const CapturedWarnings &) = delete;

    // The warnings so far that hold the text.
    QStringList With(const QString &text) const
    {
        const std::lock_guard lock(Mutex());
        return Kept().filter(text);
    }
    QString All() const
    {
        const std::lock_guard lock(Mutex());
        return Kept().join(u'|');
    }

private:
    static QStringList &Kept()
    {
        static QStringList kept;
        return kept;
    }
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void Keep(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return;
        const std::lock_guard lock(Mutex());
        Kept().append(text);
    }

    QtMessageHandler m_previous;
};

} // namespace zorva::test

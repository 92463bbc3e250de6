#pragma once

#include "platform/Shell.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zorva::test {

// Records what the program opens and starts instead of doing it; installs itself for its lifetime
// and puts back the one it replaced. Opening succeeds; starting a program succeeds unless told not
// to.
class RecordingShell : public Shell {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    RecordingShell()
        : m_previous(&Shell::Current())
    {
        Shell::Install(this);
    }
    ~RecordingShell() override { Shell::Install(m_previous); }
    RecordingShell(const RecordingShell &) = delete;
    RecordingShell &operator=(const RecordingShell &) = delete;

    bool Open(const QString &path) override
    {
        opened.append(path);
        return true;
    }
    bool StartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        started.push_back({program, arguments, workingFolder});
        return startSucceeds;
    }

    QStringList opened;
    std::vector<Start> started;
    bool startSucceeds = true;

private:
    Shell *m_previous;
};

} // namespace zorva::test

#pragma once

// Opening files and folders through the desktop's opener, and starting programs by their path
// with an argument list, never through a shell.

#include <QString>
#include <QStringList>

namespace zorva {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file or folder with the desktop's opener; false when it could not be handed over.
    virtual bool Open(const QString &path) = 0;
    // Starts the program detached, by its ResolveProgramPath() name, with the arguments as they
    // are; false when it could not be started.
    virtual bool StartProgram(const QString &program, const QStringList &arguments,
                              const QString &workingFolder) = 0;

    static Shell &Current();
    static void Install(Shell *shell); // nullptr restores the real one
};

// The name the program is started by on this system: the named file, or the file without its
// ".exe" when only that exists.
QString ResolveProgramPath(const QString &path);

} // namespace zorva

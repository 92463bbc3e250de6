#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace zorva {

namespace {

class DesktopShell : public Shell {
public:
    bool Open(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }

    bool StartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        // The child changes to its working folder before it runs the program, so a path relative to
        // ours must be made absolute first.
        QString resolved = ResolveProgramPath(program);
        const QFileInfo file(resolved);
        if (file.isFile())
            resolved = file.absoluteFilePath();
        return QProcess::startDetached(resolved, arguments, workingFolder);
    }
};

Shell &RealShell()
{
    static DesktopShell real;
    return real;
}

Shell *installedShell = nullptr;

const QString ExeSuffix = QStringLiteral(".exe");

} // namespace

Shell &Shell::Current()
{
    return installedShell ? *installedShell : RealShell();
}

void Shell::Install(Shell *shell)
{
    installedShell = shell;
}

QString ResolveProgramPath(const QString &path)
{
    if (QFileInfo(path).isFile() || !path.endsWith(ExeSuffix, Qt::CaseInsensitive))
        return path;
    const QString bare = path.chopped(ExeSuffix.size());
    return QFileInfo(bare).isFile() ? bare : path;
}

} // namespace zorva

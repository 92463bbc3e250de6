#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zorva::test {

// A temporary folder that is also the current folder for the life of the object, as the program
// takes its relative paths against the current folder.
class ScopedWorkFolder {
public:
    ScopedWorkFolder();
    ~ScopedWorkFolder();
    ScopedWorkFolder(const ScopedWorkFolder &) = delete;
    ScopedWorkFolder &operator=(const ScopedWorkFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

QByteArray ReadWholeFile(const QString &path);
void WriteWholeFile(const QString &path, const QByteArray &bytes);
// The key names of an INI file's section, in the order they stand in the file (the section's
// name without regard to case).
QStringList IniSectionKeys(const QString &path, const QString &section);

} // namespace zorva::test

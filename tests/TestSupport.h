#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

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

// A test that needs a second process starts the test program again with ChildEntryVariable set to
// the name of an entry registered here: the test main then runs that entry, with its
// QApplication, instead of the tests, and ends with its result.
inline constexpr char ChildEntryVariable[] = "ZORVA_TEST_CHILD";
bool RegisterChildEntry(const char *name, std::function<int()> entry);
int RunChildEntry(const char *name);

QByteArray ReadWholeFile(const QString &path);
void WriteWholeFile(const QString &path, const QByteArray &bytes);
// The key names of an INI file's section, in the order they stand in the file (the section's
// name without regard to case).
QStringList IniSectionKeys(const QString &path, const QString &section);

// Pumps the event loop until the condition holds or the time runs out.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 5000);

} // namespace zorva::test

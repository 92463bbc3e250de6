/*
 * Gives tests a temporary current folder, entries to run in a child process, whole-file reading
 * and writing, and a wait that keeps Qt events flowing. Registered entries sit in one map for the
 * whole process, looked up by name when the child starts.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace zorva::test {

ScopedWorkFolder::ScopedWorkFolder()
    : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        throw std::runtime_error("cannot enter a temporary folder");
}

ScopedWorkFolder::~ScopedWorkFolder()
{
    // Runs before m_dir is destroyed, so the temporary folder is no longer the current one when it
    // is removed.
    QDir::setCurrent(m_previous);
}

namespace {

std::map<std::string, std::function<int()>> &ChildEntries()
{
    // Built on first use, so entries can be registered from static initialisers in other files,
    // whatever their order.
    static std::map<std::string, std::function<int()>> entries;
    return entries;
}

} // namespace

bool RegisterChildEntry(const char *name, std::function<int()> entry)
{
    // A name already taken keeps its first entry, and the result is false.
    return ChildEntries().emplace(name, std::move(entry)).second;
}

int RunChildEntry(const char *name)
{
    const auto entry = ChildEntries().find(name);
    if (entry == ChildEntries().end()) {
        std::fprintf(stderr, "no child entry named %s\n", name);
        return 2;
    }
    return entry->second();
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList IniSectionKeys(const QString &path, const QString &section)
{
    QStringList keys;
    bool inSection = false;
    for (const QByteArray &raw : ReadWholeFile(path).split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(u'[')) {
            // For "[Main]" the bracket is at 5, so the 4 characters from 1 are compared.
            inSection = line.mid(1, line.indexOf(u']') - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Above 0, as a line starting with '=' has no key name.
        if (inSection && equals > 0 && !line.startsWith(u';'))
            keys.append(line.left(equals).trimmed());
    }
    return keys;
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool WaitFor(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Checked before the deadline, so a condition met during the last round of events still
    // counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace zorva::test

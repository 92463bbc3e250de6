#pragma once

// The running program with an empty project, for the device dialogs and the device commands: the
// project list shown at start has been closed.

#include "FrameFixture.h"

#include "platform/Shell.h"

#include <QString>
#include <QStringList>

#include <map>

namespace zorva {
class TFComponent;
}

namespace zorva::test {

class DeviceTest : public FrameTest {
protected:
    void SetUp() override;
};

// Every named field of the device editor and what it holds (a list's position, a text, a check
// box's state, a colour).
std::map<QString, QString> EditorSnapshot(const TFComponent &editor);
// Puts a value into every named field of the editor, different for each seed.
void FillEditor(TFComponent &editor, int seed);

// Records what the program opens instead of opening it.
class OpenedPaths : public Shell {
public:
    OpenedPaths() { Shell::Install(this); }
    ~OpenedPaths() override { Shell::Install(nullptr); }
    bool Open(const QString &path) override
    {
        opened.append(path);
        return true;
    }
    bool StartProgram(const QString &, const QStringList &, const QString &) override { return false; }
    QStringList opened;
};

} // namespace zorva::test

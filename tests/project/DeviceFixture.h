#pragma once

// The running program with an empty project, for the device dialogs and the device commands: the
// project list shown at start has been closed.

#include "FrameFixture.h"

#include "RecordingShell.h"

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

using OpenedPaths = RecordingShell;

} // namespace zorva::test

#pragma once

// The program's look: Qt's Fusion style with a turquoise-grey palette.

class QApplication;

namespace zorva {

void ApplyProgramStyle(QApplication &app);

} // namespace zorva

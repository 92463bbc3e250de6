#pragma once

// What the device editor's source files share: the marks of the accept, the text of a threshold
// that is not set, and the two phases in which "Zapisz" reads the field map.

#include "config/Mycomponent.h"

#include <QString>

#include <cstdint>

namespace zorva {

struct ComponentRecord;

// The label colour of a failed accept and of the error count (red 157).
inline constexpr uint32_t WarningTextColor = 0x00009D;

// A threshold that is not set (NoValue) reads so.
inline const QString NotSet = QStringLiteral("-");

void SetLabelColor(QWidget *label, uint32_t bgr);
void SetPanelColor(QWidget *panel, uint32_t bgr);

// "Zapisz" reads phase A first, and phase B only once phase A found no error.
enum class Phase { A, B };

// Reads every field of the phase that applies from the controls into the working record (value
// rows 0 .. count - 1); a wrong entry marks its control and counts one error.
void ReadPhase(Phase phase, TFComponent &editor, ComponentRecord &working, int32_t &errors);
// The checks of value row `row` beyond its single fields, run once the row's phase B fields read
// without an error.
void CheckValueRow(TFComponent &editor, const ComponentRecord &working, int row, int32_t &errors);

} // namespace zorva

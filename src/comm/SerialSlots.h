#pragma once

// How the stored settings of a serial slot map onto its port. Every index outside its list takes
// the list's default (the tests are unsigned, so a stored negative index does too).

#include "platform/SerialPort.h"
#include "record/Myproject.h"

#include <cstdint>

namespace zorva {

class IniFile;

// 0 → 9600, 1 → 19200, 2 → 38400, 3 → 57600, 4 → 115200; otherwise 9600.
qint32 BaudRateFromIndex(uint32_t index);
// 0 none, 1 odd, 2 even, 3 mark, 4 space; otherwise none.
SerialParity ParityFromIndex(uint32_t index);
// 0 one, 1 one and a half, 2 two; otherwise one.
SerialStopBits StopBitsFromIndex(uint32_t index);
// 0 → 4, 1 → 5, 2 → 6, 3 → 7, 4 → 8; otherwise 8.
int ByteSizeFromIndex(uint32_t index);

// "COM" + this number: the low 16 bits of `com`, plus one.
int SerialPortNumber(const SlotRecord &slot);
// The port's device (key "COM<n>" of section "Ports" of config, else /dev/ttyS<n-1>) and line.
SerialSettings SlotSerialSettings(const SlotRecord &slot, const IniFile &config);

} // namespace zorva

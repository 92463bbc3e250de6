#pragma once

// The packet export of measurement files.

#include "platform/DateTimeValue.h"

namespace zorva {

// When the packet export is on, one record for the time into the current packet file.
void ExportPacketRecord(DateTimeValue time);

} // namespace zorva

#pragma once

// The online buffer step and the online, alarm and program-event CSV files.

#include "platform/DateTimeValue.h"

#include <QString>

namespace zorva {

// The split prefix of the online file written last; emptied when a project is opened or created.
// Main thread only.
extern QString LastOnlinePrefix;

// One recording step on the main thread: the online buffer row, then the online CSV line when
// that file is on.
void RecordOnline(DateTimeValue time);

} // namespace zorva

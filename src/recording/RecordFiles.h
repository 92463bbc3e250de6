#pragma once

// The online buffer step and the online, alarm and program-event CSV files.

#include "platform/DateTimeValue.h"

#include <QString>

#include <functional>

namespace zorva {

// The split prefix of the online file written last; emptied when a project is opened or created.
// Main thread only.
extern QString LastOnlinePrefix;

// Where a recording step's row of current values goes (the online buffer and the chart); main
// thread. Installed by the frame at start.
using OnlineRowSink = std::function<void(DateTimeValue time)>;
void SetOnlineRowSink(OnlineRowSink sink);

// One recording step on the main thread: the online buffer row, then the online CSV line when
// that file is on.
void RecordOnline(DateTimeValue time);

} // namespace zorva

#pragma once

// The HTML status page.

#include "platform/DateTimeValue.h"

namespace zorva {

// When the HTML export is on, rewrites "DataExport/Send/index.html" of the project for the time.
void ExportHtmlPage(DateTimeValue time);

} // namespace zorva

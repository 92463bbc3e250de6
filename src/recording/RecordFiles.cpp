#include "recording/RecordFiles.h"

#include "views/Tables.h"

namespace zorva {

QString LastOnlinePrefix;

// The row of the online buffer and the chart points; the CSV files come with the recording work.
void RecordOnline(DateTimeValue time)
{
    AddOnlineBufferRow(time);
}

} // namespace zorva

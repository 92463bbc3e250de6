#include "recording/RecordFiles.h"

namespace zorva {

QString LastOnlinePrefix;

// The online buffer row and the CSV files come with the recording work.
void RecordOnline(DateTimeValue)
{
}

} // namespace zorva

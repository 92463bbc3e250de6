#include "recording/DatabaseRecording.h"

namespace zorva {

// The database rows come with the database work.
void RecordDatabase(DateTimeValue)
{
}

void WriteEventToDatabase(DateTimeValue, int32_t, int32_t, uint32_t, uint32_t)
{
}

} // namespace zorva

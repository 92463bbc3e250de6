#include "recording/EventLog.h"

namespace zorva {

// The event table, sounds, mail lines and files of the event log come with the recording work.
void LogEvent(int32_t, uint32_t, uint32_t, uint32_t)
{
}

void LogProgramEvent(const QString &)
{
}

} // namespace zorva

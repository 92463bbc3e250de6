#include "recording/Notification.h"

namespace zorva {

// Mail and external programs come with the recording work.
void SendEmailNotification(bool, const QStringList &)
{
}

void RunExternalProgram(uint32_t)
{
}

} // namespace zorva

#pragma once

// E-mail notification and external programs.

#include <QStringList>

#include <cstdint>

namespace zorva {

// Sends one e-mail with the project's e-mail settings: the queued event lines, or with test set
// the line of the test alarm; logs the outcome as a program event. Blocks while the mail is sent.
// The dispatcher hands over the lines it has taken out of the mail queue, so a line queued while
// the mail is sent waits for the next one.
void SendEmailNotification(bool test, const QStringList &eventLines);

// 0 does nothing; n = 1..10 starts program ID n - 1 of the project's "Programs" folder and returns
// at once.
void RunExternalProgram(uint32_t programSetting);

} // namespace zorva

#pragma once

// The HTML status page "DataExport/Send/index.html": one table per device with each value, its
// unit and its alarm icon, reloaded by the browser every 60 seconds.

#include "platform/DateTimeValue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zorva {

struct ProjectRecord;

// The grid class of a device table for html_cols 0..5; empty for any other number.
QString GetHtmlColumnClass(uint32_t columns);

// The page for the time from the project and the current values and alarm states, one line per
// "\n". Device names, value names, units and the missing-value text are escaped for HTML.
// Main thread.
QString BuildHtmlPage(DateTimeValue time);
// The same with the settings and devices of `settings` (the options dialog's copy).
QString BuildHtmlPage(const ProjectRecord &settings, DateTimeValue time);

// The page as it goes into the file: Windows-1250 with CRLF line ends; a character that the code
// page cannot hold is written as an HTML character reference.
QByteArray HtmlPageBytes(const QString &page);

// "<project folder>/DataExport/Send/index.html" as an absolute path; empty for a project name that
// cannot name a folder.
QString HtmlPagePath(const QString &projectName);

// When the HTML export is on: builds the page for the time on the main thread, has the files lane
// replace "index.html" with it (written whole beside it and renamed over it only then, so a reader
// never sees half a page and a full disk leaves the last page as it was), and then starts the
// program of ftp_programid, also when the page could not be written.
void ExportHtmlPage(DateTimeValue time);
// The same with the settings of `settings` (the options dialog's test); the live project is not read.
void ExportHtmlPage(const ProjectRecord &settings, DateTimeValue time);

} // namespace zorva

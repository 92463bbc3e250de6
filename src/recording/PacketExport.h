#pragma once

// The packet export: measurement records collected into files of a fixed number of records in
// the project's "DataExport" folder; a full file is moved to "DataExport/Send", zipped there when
// asked, and the export's external program is started to upload it.
//
// A step reads the project record and the current values on the main thread; the file work runs
// on the program's files lane, in the order of the steps. What the file work must report (the
// program start, an error) goes back to the main thread.
//
// Every line goes into its file whole or not at all, and a file that is not there yet begins with
// the header. A line that a full disk keeps out waits in memory and is written, in order, at the
// next steps once there is space; only a packet with every line in its file is moved to "Send",
// and the program is started once per packet, when it lies in "Send". A packet that lost a record
// (a write that failed for another reason, or more waiting lines than the bound allows) stays in
// "DataExport" and is reported.

#include "platform/DateTimeValue.h"
#include "record/Myproject.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace zorva {

// The state of the export, main thread only: the name (without folder) of the packet file being
// filled, empty when the next step starts a new file, and the records the current packet still
// takes (0: steps are written and not counted).
extern QString ExportFileName;
extern uint32_t ExportRecordsLeft;

// The start of transmission: the packet count is loaded. A started file is kept: the next step
// continues it, so a packet that a stop interrupted is still filled and sent.
void ResetPacketExport(uint32_t recordsPerPacket);
// The start of transmission, after ResetPacketExport, with the export on: the packets that an
// earlier run (ended by a close or a crash) or a project opened in between left in the project's
// "DataExport" are cut back to their last whole line. The newest one that is not full is
// continued when no started file of this project is kept, counting the records it holds; every
// other one goes to "Send" as a finished packet does, with one start of the export's program.
// Only files surely of this project are taken up (see PacketExport.cpp); any other file named
// like a packet stays as it is, with one event line. The work runs on the files lane a piece at a
// time and its answer is posted back: nothing here waits. A step that comes before the answer
// starts a new file, says so, and the leftovers are then all sent.
void ContinueLeftoverPackets(const ProjectRecord &settings);
// A project is opened: a started file of another project stays unfinished in its "DataExport" (a
// start of transmission in that project takes it up again) and the next step starts a new file
// under the header of the project now open; a file of the project opened again is continued. The
// count is kept.
void PacketExportProjectOpened(const QString &projectName);
// A new project is created: the next step starts a new file.
void ForgetPacketFile();

// One export step of the live project for the time (the time stored with the export flag).
// Does nothing when the export is off.
void ExportPacketRecord(DateTimeValue time);
// The same step with the settings of the given record (the devices, the values and the export
// state are the live ones). The options dialog's test button passes the dialog's own copy of the
// settings, so the test never changes the live project.
void ExportPacketRecord(const ProjectRecord &settings, DateTimeValue time);
// The options dialog's "Test": one step at once, with the dialog's settings.
void ExportPacketTest(const ProjectRecord &dialogSettings);

// The record line of the time, ending in a line feed: date, time, then label and value text of
// every value, each field followed by the separator. A label or missing-value text holding the
// separator, a quote or a line break is quoted (CsvField).
QString BuildExportLine(const ProjectRecord &settings, DateTimeValue time);
// ";" , "," or "." by ftp_sep.
QString GetExportSeparator(const ProjectRecord &settings);
// A value as the exports write it: ftp_error_value for a missing value, otherwise fixed-point
// with the decimals and the decimal mark of ftp_dot.
QString ExportValueText(float value, uint32_t decimals, const ProjectRecord &settings);

// Whether a file prefix can lead a file name in the export folders: no folder separator and no
// wildcard. The empty prefix is safe.
bool IsSafePacketPrefix(const QString &prefix);

// The seams of the export. Empty members take the program's own: RunExternalProgram and
// LogProgramEvent, called on the main thread, and WriteZipArchive, called on the files lane.
// Installed on the main thread before the steps that use them.
struct PacketExportHooks {
    std::function<void(uint32_t programSetting)> startProgram;
    std::function<void(const QString &text)> reportError;
    std::function<bool(const QString &source, const QString &archive, QString *error)> writeArchive;
};
void SetPacketExportHooks(PacketExportHooks hooks);

} // namespace zorva

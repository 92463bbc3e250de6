#pragma once

// The project prepared for reading through one field gateway: the gateway's device list
// "<name>.dev" (an INI file, one section per measured value in order) and the converted project
// "tz207_main.proj", in which value k is read from the gateway over Modbus RTU as a REAL at
// registers 2k and 2k + 1. Both read the record they are given and change nothing in it.

#include <QString>

#include <cstdint>

namespace zorva {

struct ProjectRecord;

// The three choices of the export dialog.
struct GatewaySettings {
    uint32_t slot = 0;        // serial slot of the gateway, 0..4
    uint32_t address = 1;     // the gateway's Modbus address, 1..64
    uint32_t namePattern = 0; // index of GatewayNamePatterns
};

inline constexpr int GatewayNamePatternCount = 8;
// The patterns of the eight-character short name: U a character of the device name, W one of the
// value name, "#" itself.
extern const char *const GatewayNamePatterns[GatewayNamePatternCount];

// The short name of a value under the pattern: the pattern's share of the device name, "#" where
// the pattern has one, the share of the value name, then every space taken out. At most eight
// characters; a pattern index out of range takes the first pattern.
QString GatewayShortName(const QString &deviceName, const QString &valueName, uint32_t pattern);

// "Projects/<name>/<name>.dev" and "Projects/<name>/tz207_main.proj".
QString GatewayListPath(const QString &projectName);
QString GatewayProjectPath(const QString &projectName);

// The record as the gateway reads it: every device in use on the chosen slot and address over
// Modbus RTU, value k at register 2k with function 0x04 as a REAL. Nothing else changes.
void ConvertForGateway(ProjectRecord &record, const GatewaySettings &settings);

// Updates the device list in place: every entry of the project's values and "Main" `DeviceCnt`
// are written, the entries "Device" + k of an earlier, longer list from `DeviceCnt` on are removed,
// and every other section, key and line of the file stays as it was. The file is replaced whole
// (a failed write leaves the old list); it is 8-bit text in Windows-1250, like the program's other
// 8-bit files. False when it cannot be written.
bool WriteGatewayList(const ProjectRecord &record, const GatewaySettings &settings, const QString &path);
// Writes a converted copy of the record with its header stamps and checksum set as a project
// save sets them.
bool WriteGatewayProject(const ProjectRecord &record, const GatewaySettings &settings, const QString &path);

} // namespace zorva

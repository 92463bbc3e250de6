#pragma once

// The project record: the whole project as one block of fixed layout. The layout is also the
// format of "main.proj", so every field, width and reserved area below is part of that format.

#include <cstddef>
#include <cstdint>
#include <string>

#include "record/Limits.h"
#include "record/RecordCodes.h"
#include "record/RecordCounts.h"

#include <QString>

namespace zorva {

struct ComponentRecord {
    uint32_t Count;        // number of values, 1..9; loops take ValuesOf
    uint32_t Size;         // panel type: 0 small, 1 medium, 2 large
    uint32_t Group;        // 1..10, 0 = none
    uint32_t SubGroup;     // 1..20, 0 = none
    int32_t Top;
    int32_t Left;
    uint32_t Panel[DisplayStateCount];       // colours, blue-green-red
    uint32_t Description[DisplayStateCount];
    uint32_t ValueSmall[DisplayStateCount];
    uint32_t ValueBig[DisplayStateCount];
    char16_t Name[31];
    char16_t ValueName[MaxValues][31];
    char16_t Unit[MaxValues][11];
    uint16_t Reserved1;
    uint32_t Dot[MaxValues];
    uint32_t Protocol;     // ModbusProtocol: 0 RTU, 1 ASCII, 2 TCP
    uint32_t Slot;         // 0..4 COM slots, 5 Ethernet
    uint32_t Address;      // 1..255, 0 = not chosen
    char16_t IPAddress[16];
    uint32_t Port;
    uint32_t Timeout;      // reply timeout in 10 ms ticks
    uint32_t Repeat;       // retries after a timeout
    uint32_t ChartColor[MaxValues];
    uint32_t ModbusType[MaxValues];     // ModbusDataType: 0 WORD, 1 INT, 2 DWORD, 3 DINT, 4 REAL
    uint32_t ModbusFunction[MaxValues]; // ReadFunction: 0 holding (0x03), 1 input (0x04)
    uint32_t ModbusRegister[MaxValues];
    float Alarm1LO[MaxValues];
    float Alarm1Hysteresis[MaxValues];
    float Alarm1HI[MaxValues];
    float Alarm2LO[MaxValues];
    float Alarm2Hysteresis[MaxValues];
    float Alarm2HI[MaxValues];
    uint32_t LimitEn[MaxValues];
    float LimitLoValue[MaxValues];
    float LimitHiValue[MaxValues];
    uint32_t Scale[MaxValues];
    float InMin[MaxValues];
    float InMax[MaxValues];
    float OutMin[MaxValues];
    float OutMax[MaxValues];
    char16_t Comment[257];
    uint16_t Reserved2;
    uint32_t CorectType[MaxValues];     // CorrectionType: 0 none, 1 +, 2 -, 3 *, 4 / coefficient
    float CorectCoeff[MaxValues];
    struct ShowPlace {
        uint32_t ShowC; // indicator-box column, 0 = default place
        uint32_t ShowR; // indicator-box row
    } Show[MaxValues];
    uint32_t ShowEnable[MaxValues];
    uint32_t FontSize;     // 0..15 = 8 pt .. 38 pt
    uint32_t PanelWidth;   // 0..54 = 60 px .. 600 px
    uint32_t Byte;         // DataOrder of the bytes in a register: 0 standard, 1 reversed
    uint32_t Register;     // DataOrder of the registers of a 32-bit value: 0 standard, 1 reversed
    uint8_t Reserved3[20];
    uint32_t ChartSize[MaxValues]; // line width index 0..8 = 1..9 px
    uint32_t ChartType[MaxValues]; // 0 solid, 1 dotted, 2 dashed, 3 dash-dot
    uint8_t Reserved4[2196];
};

struct GroupRecord {
    uint32_t DeviceCount;
    uint32_t SubGroupDeviceCount[MaxSubGroups];
    char16_t Name[21];
    char16_t SubGroupName[MaxSubGroups][21];
    uint16_t Reserved;
};

struct SlotRecord {
    uint32_t active;
    uint32_t com;      // serial port number - 1
    uint32_t baudrate; // index
    uint32_t data;     // data-bits index
    uint32_t stop;     // stop-bits index
    uint32_t parity;   // parity index
    uint32_t flow;     // stored only, never applied
};

struct UserRecord {
    char16_t Login[31];
    char16_t Password[21]; // a salted digest, or plain text from old files; see Users.h
    char16_t FirstName[31];
    char16_t LastName[31];
    uint32_t Permissions;
};

struct ProjectRecord {
    // header
    uint32_t Version;
    uint32_t SavedDay;
    uint32_t SavedMonth;
    uint32_t SavedYear;
    uint32_t SavedHour;
    uint32_t SavedMinute;
    uint32_t SavedSecond;
    uint32_t RecordSize;
    uint32_t HeaderReserved;
    char16_t ProjectName[31];
    char16_t ProjectDesc[4097];

    // settings block A
    uint32_t DeviceCount; // loops take DevicesInUse
    uint32_t UseBitmap;
    uint32_t NumbersInTreeView;
    uint32_t ValueShowWidth;
    uint32_t PoolingTime;
    uint32_t BufforTime;
    uint32_t BufferSize;
    uint32_t Alarm1Time;
    uint32_t Alarm2Time;
    uint32_t AlarmComTime;
    uint32_t Alarm1email;
    uint32_t Alarm2email;
    uint32_t AlarmComemail;
    uint32_t AlarmProgemail;
    uint32_t Alarm1sound;
    uint32_t Alarm2sound;
    uint32_t AlarmComsound;
    uint32_t AlarmProgsound;
    uint32_t ChartSize;
    float ChartYMin;
    float ChartYMax;
    uint32_t UserCount;
    uint32_t TableViewCol;
    uint32_t TableViewSize;
    uint32_t FileOnlineCut;
    uint32_t FileOnlineTrig;
    uint32_t FileAlarmsCut;
    uint32_t FileAlarmsTrig;
    uint32_t FileEventsCut;
    uint32_t FileEventsTrig;
    uint32_t AutoConnect;
    uint32_t FileOnlineBitmapTrig;
    uint32_t TableViewMinMax;
    uint32_t TreeWidth;
    uint32_t ValuesInProjectTree;
    char16_t edit_rec[1025];
    char16_t edit_subject[46];
    char16_t edit_sender[46];
    char16_t edit_email[41];
    char16_t edit_smtp[41];
    char16_t edit_pass[41];
    char16_t edit_user[41];
    uint16_t SettingsAReserved;
    uint32_t combo_auth;
    uint32_t edit_port;

    GroupRecord Groups[MaxGroups];
    ComponentRecord Components[MaxDevices];
    SlotRecord Slots[SerialSlotCount];
    uint32_t ethslot1_active;
    UserRecord Users[MaxUsers];

    // settings block B
    uint32_t ChartDays;
    uint32_t ChartXLabel;
    uint32_t ftp_time;
    uint32_t ftp_pack;
    uint32_t ftp_active;
    uint32_t ftp_zip;
    uint32_t ftp_dot;
    char16_t ftp_hash[129];
    char16_t ftp_prefix[9];
    uint32_t ftp_sep;
    uint32_t ftp_programid;
    uint32_t trans_time;
    uint32_t trans_statistic;
    uint32_t trans_echo; // EchoMode: 0 messages only, 1 TX, 2 RX, 3 TX and RX frames
    char16_t ftp_error_value[4];
    uint32_t ftp_header;
    uint32_t file_sep;
    uint32_t file_dot;
    uint32_t Alarm_test_sound;
    uint32_t AlarmTestEmail[TestAlarmCount];
    uint32_t AlarmTestProgram[TestAlarmCount];
    uint32_t AlarmTest[TestAlarmCount];
    uint32_t bmp_x;
    uint32_t bmp_y;
    uint32_t tim_com;
    uint32_t tim_eth;
    uint32_t UseChart;
    uint32_t html_active;
    uint32_t html_cols;
    uint32_t option_db_enable;
    char16_t option_db_name[24];
    char16_t option_db_user[24];
    char16_t option_db_pass[24];
    char16_t option_db_adr[48];
    char16_t option_db_table[24];
    uint32_t option_db_type;

    uint8_t ReservedTail[4044];
    uint32_t ProjectChecksum;
};

inline constexpr std::size_t ProjectRecordSize = 978492;
inline constexpr std::size_t ComponentRecordSize = 4648;
// The checksum covers (RecordSize - 4) modulo 65,536 bytes: the CRC routine takes a 16-bit length.
inline constexpr uint16_t ChecksumSpan = static_cast<uint16_t>(ProjectRecordSize - 4);

// The live project and the second record the open dialog reads files into for its checks.
extern ProjectRecord Project;
extern ProjectRecord PreviewProjectRecord;
// The file the live project was opened from or last saved to; empty for a new project (NewProject
// clears it) until its first save. The save at close writes this file and no other. Main thread only.
extern QString LiveProjectFile;

// Fills a text field of n + 1 units: the first n UTF-16 units of the text, zero-filled and
// zero-terminated.
void CopyStringToWideBuffer(char16_t *destination, const QString &text, unsigned n);
template <std::size_t N>
void CopyStringToWideBuffer(char16_t (&destination)[N], const QString &text)
{
    CopyStringToWideBuffer(destination, text, N - 1);
}
// The text of a field, up to its first zero unit (or its whole length when it has none).
QString WideBufferToString(const char16_t *source, std::size_t units);
template <std::size_t N>
QString WideBufferToString(const char16_t (&source)[N])
{
    return WideBufferToString(source, N);
}

QString IntToStrZeroPad(uint32_t value, uint8_t width);

// Resets the live record to a new project, which has no file yet.
void NewProject();
// Stamps the version, time and checksum into the record and writes it to the path through a
// temporary file in the same folder. Returns false when the file could not be written; the old
// file is then left as it was.
bool WriteProjectRecordFile(ProjectRecord &record, const QString &path);
// WriteProjectRecordFile of the live record.
bool SaveProjectFile(const QString &path);
// Reads up to one record's bytes of the file into the record; returns the number of bytes read
// (-1 when the file cannot be opened, the record is then unchanged).
long long ReadProjectFile(const QString &path, ProjectRecord &record);
uint32_t ComputeProjectChecksum(const ProjectRecord &record);
// The check a file must pass to be opened: the stored checksum over the span that the record's own
// size field names.
bool ProjectChecksumValid(const ProjectRecord &record);

// Whether the counts that size the project are those the program's editors store: at most
// MaxDevices devices, and 1 to MaxValues values in each device in use. A record with other counts
// was not written by the program; clamped into range it would be saved back as another project.
bool ProjectCountsInRange(const ProjectRecord &record);
// Brings every count, index and size of a record read from a file into the range that the arrays
// and divisions of the program need. Values already in range are left exactly as stored.
void SanitizeProjectRecord(ProjectRecord &record);
// Whether a project name can name the project folder: one path component, not "." or "..", no
// separator and no control character.
bool IsSafeProjectName(const QString &name);

// "Projects", "Projects/" + name and "Projects/" + name + "/main.proj", relative to the current
// folder.
extern const QString ProjectsFolder;
QString ProjectFolderPath(const QString &projectName);
QString ProjectFilePath(const QString &projectName);

// Removes device `index` (below DeviceCount) from the record: the devices above it move down one
// place, its group counters are lowered, and DeviceCount drops by one. The freed last place keeps
// the bytes of the former last device; it lies outside the project now.
void RemoveDeviceRecord(ProjectRecord &record, uint32_t index);
// Exchanges two device records (both below DeviceCount); the group counters stay as they are.
void SwapDeviceRecords(ProjectRecord &record, uint32_t a, uint32_t b);

// Version number stamped into files: major * 100 + minor.
inline constexpr uint32_t ProgramVersionNumber(uint32_t major, uint32_t minor)
{
    return major * 100 + minor;
}

} // namespace zorva

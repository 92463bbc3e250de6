/*
 * Keeps the live project and a preview record as globals, and moves project records to and from
 * disk as raw memory images. Because the bytes in memory are the file, the static assertions pin
 * the layout and a save fills in the header before it takes the checksum. Loading is split into
 * steps for the caller: ReadProjectFile only fetches bytes, ProjectChecksumValid and
 * ProjectCountsInRange judge them, and SanitizeProjectRecord then forces indexes, ranges and text
 * terminators into bounds. Both judgements belong before the last step, which changes the bytes
 * and counts they look at. The remaining functions build default projects, convert text, form
 * project paths, and remove or swap devices.
 */
#include "record/Myproject.h"

#include "platform/Checksums.h"
#include "platform/WholeFile.h"
#include "record/Groups.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace zorva {

// Zero-filled at program start, as all static storage is; the default names and settings appear
// only once NewProject has run.
ProjectRecord Project;
ProjectRecord PreviewProjectRecord;
QString LiveProjectFile;

// The record's layout is the file format: pin every field to its offset.
#define ZORVA_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #field)
// A changed field type, order or array size stops the build here instead of silently shifting the
// data of existing project files.
static_assert(sizeof(ComponentRecord) == ComponentRecordSize);
ZORVA_AT(ComponentRecord, Count, 0x000);
ZORVA_AT(ComponentRecord, Size, 0x004);
ZORVA_AT(ComponentRecord, Group, 0x008);
ZORVA_AT(ComponentRecord, SubGroup, 0x00C);
ZORVA_AT(ComponentRecord, Top, 0x010);
ZORVA_AT(ComponentRecord, Left, 0x014);
ZORVA_AT(ComponentRecord, Panel, 0x018);
ZORVA_AT(ComponentRecord, Description, 0x028);
ZORVA_AT(ComponentRecord, ValueSmall, 0x038);
ZORVA_AT(ComponentRecord, ValueBig, 0x048);
ZORVA_AT(ComponentRecord, Name, 0x058);
ZORVA_AT(ComponentRecord, ValueName, 0x096);
ZORVA_AT(ComponentRecord, Unit, 0x2C4);
// Nine units of 11 characters take 198 bytes and end at 0x38A; these two bytes bring Dot to a
// multiple of four.
ZORVA_AT(ComponentRecord, Reserved1, 0x38A);
ZORVA_AT(ComponentRecord, Dot, 0x38C);
ZORVA_AT(ComponentRecord, Protocol, 0x3B0);
ZORVA_AT(ComponentRecord, Slot, 0x3B4);
ZORVA_AT(ComponentRecord, Address, 0x3B8);
ZORVA_AT(ComponentRecord, IPAddress, 0x3BC);
ZORVA_AT(ComponentRecord, Port, 0x3DC);
ZORVA_AT(ComponentRecord, Timeout, 0x3E0);
ZORVA_AT(ComponentRecord, Repeat, 0x3E4);
ZORVA_AT(ComponentRecord, ChartColor, 0x3E8);
ZORVA_AT(ComponentRecord, ModbusType, 0x40C);
ZORVA_AT(ComponentRecord, ModbusFunction, 0x430);
ZORVA_AT(ComponentRecord, ModbusRegister, 0x454);
ZORVA_AT(ComponentRecord, Alarm1LO, 0x478);
ZORVA_AT(ComponentRecord, Alarm1Hysteresis, 0x49C);
ZORVA_AT(ComponentRecord, Alarm1HI, 0x4C0);
ZORVA_AT(ComponentRecord, Alarm2LO, 0x4E4);
ZORVA_AT(ComponentRecord, Alarm2Hysteresis, 0x508);
ZORVA_AT(ComponentRecord, Alarm2HI, 0x52C);
ZORVA_AT(ComponentRecord, LimitEn, 0x550);
ZORVA_AT(ComponentRecord, LimitLoValue, 0x574);
ZORVA_AT(ComponentRecord, LimitHiValue, 0x598);
ZORVA_AT(ComponentRecord, Scale, 0x5BC);
ZORVA_AT(ComponentRecord, InMin, 0x5E0);
ZORVA_AT(ComponentRecord, InMax, 0x604);
ZORVA_AT(ComponentRecord, OutMin, 0x628);
ZORVA_AT(ComponentRecord, OutMax, 0x64C);
ZORVA_AT(ComponentRecord, Comment, 0x670);
// Comment takes 514 bytes, 257 UTF-16 units, so two filler bytes are again needed before the next
// 32-bit field.
ZORVA_AT(ComponentRecord, Reserved2, 0x872);
ZORVA_AT(ComponentRecord, CorectType, 0x874);
ZORVA_AT(ComponentRecord, CorectCoeff, 0x898);
ZORVA_AT(ComponentRecord, Show, 0x8BC);
ZORVA_AT(ComponentRecord, ShowEnable, 0x904);
ZORVA_AT(ComponentRecord, FontSize, 0x928);
ZORVA_AT(ComponentRecord, PanelWidth, 0x92C);
ZORVA_AT(ComponentRecord, Byte, 0x930);
ZORVA_AT(ComponentRecord, Register, 0x934);
ZORVA_AT(ComponentRecord, Reserved3, 0x938);
ZORVA_AT(ComponentRecord, ChartSize, 0x94C);
ZORVA_AT(ComponentRecord, ChartType, 0x970);
ZORVA_AT(ComponentRecord, Reserved4, 0x994);

// 4 bytes of device count, 20 subgroup counts, 21 names of 42 bytes each and 2 filler bytes make
// 968.
static_assert(sizeof(GroupRecord) == 968);
ZORVA_AT(GroupRecord, DeviceCount, 0x000);
ZORVA_AT(GroupRecord, SubGroupDeviceCount, 0x004);
ZORVA_AT(GroupRecord, Name, 0x054);
ZORVA_AT(GroupRecord, SubGroupName, 0x07E);
ZORVA_AT(GroupRecord, Reserved, 0x3C6);

static_assert(sizeof(SlotRecord) == 28);
ZORVA_AT(SlotRecord, active, 0x00);
ZORVA_AT(SlotRecord, com, 0x04);
ZORVA_AT(SlotRecord, baudrate, 0x08);
ZORVA_AT(SlotRecord, data, 0x0C);
ZORVA_AT(SlotRecord, stop, 0x10);
ZORVA_AT(SlotRecord, parity, 0x14);
ZORVA_AT(SlotRecord, flow, 0x18);

static_assert(sizeof(UserRecord) == 232);
ZORVA_AT(UserRecord, Login, 0x00);
ZORVA_AT(UserRecord, Password, 0x3E);
ZORVA_AT(UserRecord, FirstName, 0x68);
ZORVA_AT(UserRecord, LastName, 0xA6);
ZORVA_AT(UserRecord, Permissions, 0xE4);

static_assert(sizeof(ProjectRecord) == ProjectRecordSize);
ZORVA_AT(ProjectRecord, Version, 0x0000);
ZORVA_AT(ProjectRecord, SavedDay, 0x0004);
ZORVA_AT(ProjectRecord, SavedMonth, 0x0008);
ZORVA_AT(ProjectRecord, SavedYear, 0x000C);
ZORVA_AT(ProjectRecord, SavedHour, 0x0010);
ZORVA_AT(ProjectRecord, SavedMinute, 0x0014);
ZORVA_AT(ProjectRecord, SavedSecond, 0x0018);
ZORVA_AT(ProjectRecord, RecordSize, 0x001C);
ZORVA_AT(ProjectRecord, HeaderReserved, 0x0020);
ZORVA_AT(ProjectRecord, ProjectName, 0x0024);
ZORVA_AT(ProjectRecord, ProjectDesc, 0x0062);
ZORVA_AT(ProjectRecord, DeviceCount, 0x2064);
ZORVA_AT(ProjectRecord, UseBitmap, 0x2068);
ZORVA_AT(ProjectRecord, NumbersInTreeView, 0x206C);
ZORVA_AT(ProjectRecord, ValueShowWidth, 0x2070);
ZORVA_AT(ProjectRecord, PoolingTime, 0x2074);
ZORVA_AT(ProjectRecord, BufforTime, 0x2078);
ZORVA_AT(ProjectRecord, BufferSize, 0x207C);
ZORVA_AT(ProjectRecord, Alarm1Time, 0x2080);
ZORVA_AT(ProjectRecord, Alarm2Time, 0x2084);
ZORVA_AT(ProjectRecord, AlarmComTime, 0x2088);
ZORVA_AT(ProjectRecord, Alarm1email, 0x208C);
ZORVA_AT(ProjectRecord, Alarm2email, 0x2090);
ZORVA_AT(ProjectRecord, AlarmComemail, 0x2094);
ZORVA_AT(ProjectRecord, AlarmProgemail, 0x2098);
ZORVA_AT(ProjectRecord, Alarm1sound, 0x209C);
ZORVA_AT(ProjectRecord, Alarm2sound, 0x20A0);
ZORVA_AT(ProjectRecord, AlarmComsound, 0x20A4);
ZORVA_AT(ProjectRecord, AlarmProgsound, 0x20A8);
ZORVA_AT(ProjectRecord, ChartSize, 0x20AC);
ZORVA_AT(ProjectRecord, ChartYMin, 0x20B0);
ZORVA_AT(ProjectRecord, ChartYMax, 0x20B4);
ZORVA_AT(ProjectRecord, UserCount, 0x20B8);
ZORVA_AT(ProjectRecord, TableViewCol, 0x20BC);
ZORVA_AT(ProjectRecord, TableViewSize, 0x20C0);
ZORVA_AT(ProjectRecord, FileOnlineCut, 0x20C4);
ZORVA_AT(ProjectRecord, FileOnlineTrig, 0x20C8);
ZORVA_AT(ProjectRecord, FileAlarmsCut, 0x20CC);
ZORVA_AT(ProjectRecord, FileAlarmsTrig, 0x20D0);
ZORVA_AT(ProjectRecord, FileEventsCut, 0x20D4);
ZORVA_AT(ProjectRecord, FileEventsTrig, 0x20D8);
ZORVA_AT(ProjectRecord, AutoConnect, 0x20DC);
ZORVA_AT(ProjectRecord, FileOnlineBitmapTrig, 0x20E0);
ZORVA_AT(ProjectRecord, TableViewMinMax, 0x20E4);
ZORVA_AT(ProjectRecord, TreeWidth, 0x20E8);
ZORVA_AT(ProjectRecord, ValuesInProjectTree, 0x20EC);
ZORVA_AT(ProjectRecord, edit_rec, 0x20F0);
ZORVA_AT(ProjectRecord, edit_subject, 0x28F2);
ZORVA_AT(ProjectRecord, edit_sender, 0x294E);
ZORVA_AT(ProjectRecord, edit_email, 0x29AA);
ZORVA_AT(ProjectRecord, edit_smtp, 0x29FC);
ZORVA_AT(ProjectRecord, edit_pass, 0x2A4E);
ZORVA_AT(ProjectRecord, edit_user, 0x2AA0);
ZORVA_AT(ProjectRecord, SettingsAReserved, 0x2AF2);
ZORVA_AT(ProjectRecord, combo_auth, 0x2AF4);
ZORVA_AT(ProjectRecord, edit_port, 0x2AF8);
ZORVA_AT(ProjectRecord, Groups, 0x2AFC);
ZORVA_AT(ProjectRecord, Components, 0x50CC);
// Five serial slots of 28 bytes fill the 140 bytes up to 0xE8098. The Ethernet slot has no entry
// in this array, only its own flag right behind it, so EthSlot must not be used as an index here.
ZORVA_AT(ProjectRecord, Slots, 0xE800C);
ZORVA_AT(ProjectRecord, ethslot1_active, 0xE8098);
ZORVA_AT(ProjectRecord, Users, 0xE809C);
ZORVA_AT(ProjectRecord, ChartDays, 0xEDB3C);
ZORVA_AT(ProjectRecord, ChartXLabel, 0xEDB40);
ZORVA_AT(ProjectRecord, ftp_time, 0xEDB44);
ZORVA_AT(ProjectRecord, ftp_pack, 0xEDB48);
ZORVA_AT(ProjectRecord, ftp_active, 0xEDB4C);
ZORVA_AT(ProjectRecord, ftp_zip, 0xEDB50);
ZORVA_AT(ProjectRecord, ftp_dot, 0xEDB54);
ZORVA_AT(ProjectRecord, ftp_hash, 0xEDB58);
ZORVA_AT(ProjectRecord, ftp_prefix, 0xEDC5A);
ZORVA_AT(ProjectRecord, ftp_sep, 0xEDC6C);
ZORVA_AT(ProjectRecord, ftp_programid, 0xEDC70);
ZORVA_AT(ProjectRecord, trans_time, 0xEDC74);
ZORVA_AT(ProjectRecord, trans_statistic, 0xEDC78);
ZORVA_AT(ProjectRecord, trans_echo, 0xEDC7C);
ZORVA_AT(ProjectRecord, ftp_error_value, 0xEDC80);
ZORVA_AT(ProjectRecord, ftp_header, 0xEDC88);
ZORVA_AT(ProjectRecord, file_sep, 0xEDC8C);
ZORVA_AT(ProjectRecord, file_dot, 0xEDC90);
ZORVA_AT(ProjectRecord, Alarm_test_sound, 0xEDC94);
ZORVA_AT(ProjectRecord, AlarmTestEmail, 0xEDC98);
ZORVA_AT(ProjectRecord, AlarmTestProgram, 0xEDCC8);
ZORVA_AT(ProjectRecord, AlarmTest, 0xEDCF8);
ZORVA_AT(ProjectRecord, bmp_x, 0xEDD28);
ZORVA_AT(ProjectRecord, bmp_y, 0xEDD2C);
ZORVA_AT(ProjectRecord, tim_com, 0xEDD30);
ZORVA_AT(ProjectRecord, tim_eth, 0xEDD34);
ZORVA_AT(ProjectRecord, UseChart, 0xEDD38);
ZORVA_AT(ProjectRecord, html_active, 0xEDD3C);
ZORVA_AT(ProjectRecord, html_cols, 0xEDD40);
ZORVA_AT(ProjectRecord, option_db_enable, 0xEDD44);
ZORVA_AT(ProjectRecord, option_db_name, 0xEDD48);
ZORVA_AT(ProjectRecord, option_db_user, 0xEDD78);
ZORVA_AT(ProjectRecord, option_db_pass, 0xEDDA8);
ZORVA_AT(ProjectRecord, option_db_adr, 0xEDDD8);
ZORVA_AT(ProjectRecord, option_db_table, 0xEDE38);
ZORVA_AT(ProjectRecord, option_db_type, 0xEDE68);
ZORVA_AT(ProjectRecord, ReservedTail, 0xEDE6C);
ZORVA_AT(ProjectRecord, ProjectChecksum, 0xEEE38);
#undef ZORVA_AT

// Writes n + 1 units in every case, so the destination must have room for the terminator beyond n.
// Text longer than n is cut. The unused rest is zeroed, which keeps remains of an older, longer
// text out of the saved file: "ABC" with n = 30 gives 3 characters, 27 zeros and the terminator.
void CopyStringToWideBuffer(char16_t *destination, const QString &text, unsigned n)
{
    const auto units = static_cast<unsigned>(text.size());
    for (unsigned i = 0; i < n; ++i)
        destination[i] = i < units ? static_cast<char16_t>(text.at(i).unicode()) : u'\0';
    destination[n] = u'\0';
}

QString WideBufferToString(const char16_t *source, std::size_t units)
{
    // The length is found by hand because a field filled to its end may have no terminator; the
    // search stops at `units` and never reads beyond it.
    std::size_t length = 0;
    while (length < units && source[length] != u'\0')
        ++length;
    // This constructor copies the characters, so the result stays valid after the record changes.
    return QString(reinterpret_cast<const QChar *>(source), static_cast<qsizetype>(length));
}

// The width is a minimum: 7 with width 2 gives "07", but 123 with width 2 stays "123".
QString IntToStrZeroPad(uint32_t value, uint8_t width)
{
    QString text = QString::number(value);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

// Resets only the live project; PreviewProjectRecord is not touched. The path of the live file is
// cleared as well, so the new project is not tied to the file of the one before it.
void NewProject()
{
    // Clears reserved bytes and unused table entries too, because all of them are written to the
    // file. It also sets the device and user counts to 0.
    std::memset(&Project, 0, sizeof(Project));
    LiveProjectFile.clear();
    for (int g = 0; g < MaxGroups; ++g) {
        CopyStringToWideBuffer(Project.Groups[g].Name, QStringLiteral("Grupa %1").arg(g + 1));
        for (int s = 0; s < MaxSubGroups; ++s)
            CopyStringToWideBuffer(Project.Groups[g].SubGroupName[s], QStringLiteral("Podgrupa %1").arg(s + 1));
    }
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Nowy projekt"));
    // These defaults lie inside the ranges that SanitizeProjectRecord enforces. For PoolingTime,
    // BufforTime, BufferSize, ftp_time, bmp_x and bmp_y the 0 left by the memset would not.
    Project.PoolingTime = 15;
    Project.BufforTime = 30;
    Project.BufferSize = 100;
    Project.Alarm1Time = 5;
    Project.Alarm2Time = 5;
    Project.AlarmComTime = 5;
    Project.ChartSize = 3600;
    Project.ChartYMin = -100.0f;
    Project.ChartYMax = 200.0f;
    Project.TableViewCol = 8;
    Project.ftp_time = 15;
    Project.UseChart = 1;
    CopyStringToWideBuffer(Project.ftp_error_value, QStringLiteral("---"));
    Project.tim_com = 3;
    Project.tim_eth = 3;
    Project.bmp_x = 2000;
    Project.bmp_y = 2000;
    // The values follow the field order active, com, baudrate, data, stop, parity, flow: baudrate
    // becomes 1, data 4 and the rest 0.
    for (SlotRecord &slot : Project.Slots)
        slot = SlotRecord{0, 0, 1, 4, 0, 0, 0};
    // Must follow the loop, which switches all serial slots off.
    Project.Slots[0].active = 1;
    Project.ethslot1_active = 0;
}

// ChecksumSpan has to equal the span that ProjectChecksumValid derives from RecordSize, or a
// freshly saved file would fail its own check.
uint32_t ComputeProjectChecksum(const ProjectRecord &record)
{
    return Crc32(reinterpret_cast<const uint8_t *>(&record), ChecksumSpan);
}

// Expects the bytes as they were read: a field changed within the span, for instance by
// SanitizeProjectRecord, makes the comparison fail.
bool ProjectChecksumValid(const ProjectRecord &record)
{
    // The span is taken from the file's own size field, cut to the checksum routine's 16 bits.
    const auto span = static_cast<uint16_t>(record.RecordSize - 4);
    // A size field of 0xEEE3C gives 0xEEE38 after the subtraction and 0xEE38, or 60984 bytes,
    // after the cast. A size below 4 wraps around, so 0 gives 65532. No result exceeds 65535, so a
    // damaged size cannot lead the read past the record or into the stored checksum.
    return Crc32(reinterpret_cast<const uint8_t *>(&record), span) == record.ProjectChecksum;
}

// Stamps the header of the caller's record itself, not of a copy, so its version, time and
// checksum are changed even when the write then fails.
bool WriteProjectRecordFile(ProjectRecord &record, const QString &path)
{
    // The clock is read once, so date and time belong to the same moment even when a save runs
    // across midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    record.Version = ProgramVersionNumber(ZORVA_VERSION_MAJOR, ZORVA_VERSION_MINOR);
    record.SavedDay = static_cast<uint32_t>(date.day());
    record.SavedMonth = static_cast<uint32_t>(date.month());
    record.SavedYear = static_cast<uint32_t>(date.year());
    record.SavedHour = static_cast<uint32_t>(time.hour());
    record.SavedMinute = static_cast<uint32_t>(time.minute());
    record.SavedSecond = static_cast<uint32_t>(time.second());
    record.RecordSize = ProjectRecordSize;
    record.HeaderReserved = 0;
    // Comes after the header fields are set, because the checksum starts at byte 0 and covers
    // them; a later change to them would invalidate it.
    record.ProjectChecksum = ComputeProjectChecksum(record);

    return ReplaceWholeFile(path, QByteArrayView(reinterpret_cast<const char *>(&record), sizeof(record)));
}

// Leaves LiveProjectFile as it is; recording a new path is up to the caller.
bool SaveProjectFile(const QString &path)
{
    return WriteProjectRecordFile(Project, path);
}

// Gives the number of bytes read, or -1 when the file cannot be opened. A short file overwrites
// only the start of the record and leaves the rest as it was, so the caller must compare the
// result with the record size. Bytes beyond the record are ignored, and a longer file gives the
// same result as one of the exact size. The content is not examined here.
long long ReadProjectFile(const QString &path, ProjectRecord &record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    auto *bytes = reinterpret_cast<char *>(&record);
    qint64 total = 0;
    while (total < static_cast<qint64>(sizeof(record))) {
        // One read may deliver less than was asked for, so the loop goes on behind the bytes it
        // already has.
        const qint64 got = file.read(bytes + total, static_cast<qint64>(sizeof(record)) - total);
        // 0 means the end of the file and -1 a read error. Both end the loop, so an error midway
        // shows only as a short total, not as -1.
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

namespace {

// Callers name the type explicitly because a field is uint32_t while its limit is an int, and
// deduction from both would conflict. The comparison is unsigned: a stored 0xFFFFFFFF becomes the
// upper limit, not a negative number.
template <typename T>
void ClampAtMost(T &field, T most)
{
    if (field > most)
        field = most;
}

// `least` must not exceed `most`; std::clamp is undefined otherwise.
template <typename T>
void ClampInto(T &field, T least, T most)
{
    field = std::clamp(field, least, most);
}

// Takes the array by reference so that N is its true size; a plain pointer does not compile. The
// last unit is overwritten whatever it holds, so a 31-unit name keeps at most 30 characters.
template <std::size_t N>
void Terminate(char16_t (&field)[N])
{
    field[N - 1] = u'\0';
}

template <typename T, std::size_t N>
void ClampEachAtMost(T (&fields)[N], T most)
{
    for (T &field : fields)
        ClampAtMost(field, most);
}

void SanitizeComponent(ComponentRecord &c)
{
    // Only what indexes an array or divides is brought into range. A value the polling gives a
    // meaning of its own stays as stored: a Count of 0 gets no request, a Protocol of 3 or more is
    // not polled, a CorectType of 5 or more corrects nothing, the Address sends its low byte and a
    // ModbusRegister its low 16 bits.
    ClampAtMost<uint32_t>(c.Count, MaxValues);
    // The limits on list positions here and below are one less than the item counts in
    // DeviceTemplate: 2 for SizeItems of 3, 5 for DotItems of 6, 54 for PanelWidthItems of 55. If
    // a list grows, its limit must grow too, or the new item is turned into an older one on load.
    ClampAtMost<uint32_t>(c.Size, 2);
    // Groups and subgroups are stored from 1, with 0 for none, so the table size itself is still a
    // valid value.
    ClampAtMost<uint32_t>(c.Group, MaxGroups);
    ClampAtMost<uint32_t>(c.SubGroup, MaxSubGroups);
    Terminate(c.Name);
    for (auto &name : c.ValueName)
        Terminate(name);
    for (auto &unit : c.Unit)
        Terminate(unit);
    Terminate(c.IPAddress);
    Terminate(c.Comment);
    ClampEachAtMost<uint32_t>(c.Dot, 5);
    ClampAtMost<uint32_t>(c.Slot, EthSlot);
    // Has a lower bound as well: a stored 0 becomes 10.
    ClampInto<uint32_t>(c.Timeout, 10, 1000);
    ClampAtMost<uint32_t>(c.Repeat, 9);
    ClampEachAtMost<uint32_t>(c.ModbusType, 4);
    ClampEachAtMost<uint32_t>(c.ModbusFunction, 1);

    for (auto &place : c.Show) {
        ClampAtMost<uint32_t>(place.ShowC, 100);
        ClampAtMost<uint32_t>(place.ShowR, 100);
    }
    ClampAtMost<uint32_t>(c.FontSize, 15);
    ClampAtMost<uint32_t>(c.PanelWidth, 54);
    ClampEachAtMost<uint32_t>(c.ChartSize, 8);
    ClampEachAtMost<uint32_t>(c.ChartType, 3);
}

} // namespace

// Judges without changing anything, and is stricter than SanitizeComponent, which lets a Count of
// 0 stand. After sanitizing, a DeviceCount of 250 would already read 200 and pass. A project
// without devices passes.
bool ProjectCountsInRange(const ProjectRecord &record)
{
    // Must come first, since the scan below trusts DeviceCount as its end and 201 would run past
    // the array.
    if (record.DeviceCount > MaxDevices)
        return false;
    return std::all_of(record.Components, record.Components + record.DeviceCount,
                       [](const ComponentRecord &device) { return device.Count >= 1 && device.Count <= MaxValues; });
}

// Works in place and gives no sign of what it changed. A second run changes nothing more.
void SanitizeProjectRecord(ProjectRecord &r)
{
    Terminate(r.ProjectName);
    Terminate(r.ProjectDesc);
    // Must precede the device loop further down, which uses this count as its bound.
    ClampAtMost<uint32_t>(r.DeviceCount, MaxDevices);
    ClampAtMost<uint32_t>(r.ValueShowWidth, 19);
    ClampInto<uint32_t>(r.PoolingTime, 1, 86399);
    ClampInto<uint32_t>(r.BufforTime, 1, 86399);
    ClampInto<uint32_t>(r.BufferSize, 1, 10000);
    ClampAtMost<uint32_t>(r.Alarm1Time, 86399);
    ClampAtMost<uint32_t>(r.Alarm2Time, 86399);
    ClampAtMost<uint32_t>(r.AlarmComTime, 86399);
    ClampAtMost<uint32_t>(r.Alarm1sound, 7);
    ClampAtMost<uint32_t>(r.Alarm2sound, 7);
    ClampAtMost<uint32_t>(r.AlarmComsound, 7);
    ClampAtMost<uint32_t>(r.AlarmProgsound, 7);
    ClampAtMost<uint32_t>(r.ChartSize, 86399);
    ClampAtMost<uint32_t>(r.UserCount, MaxUsers);
    ClampAtMost<uint32_t>(r.TableViewCol, 8);
    ClampAtMost<uint32_t>(r.TableViewSize, 6);
    ClampAtMost<uint32_t>(r.FileOnlineCut, 4);
    ClampAtMost<uint32_t>(r.FileAlarmsCut, 3);
    ClampAtMost<uint32_t>(r.FileEventsCut, 3);
    ClampAtMost<uint32_t>(r.TreeWidth, 3);
    Terminate(r.edit_rec);
    Terminate(r.edit_subject);
    Terminate(r.edit_sender);
    Terminate(r.edit_email);
    Terminate(r.edit_smtp);
    Terminate(r.edit_pass);
    Terminate(r.edit_user);
    ClampAtMost<uint32_t>(r.combo_auth, 2);

    for (GroupRecord &group : r.Groups) {
        // Each counter is limited on its own and not recounted from the devices, so it may still
        // disagree with them; the counter steps in Groups.cpp allow for that by stopping at 0.
        ClampAtMost<uint32_t>(group.DeviceCount, MaxDevices);
        ClampEachAtMost<uint32_t>(group.SubGroupDeviceCount, MaxDevices);
        Terminate(group.Name);
        for (auto &name : group.SubGroupName)
            Terminate(name);
    }
    // Only devices in use are treated; entries behind DeviceCount stay as read, so raising the
    // count later must come with a freshly filled entry.
    for (uint32_t d = 0; d < r.DeviceCount; ++d)
        SanitizeComponent(r.Components[d]);
    for (SlotRecord &slot : r.Slots) {
        ClampAtMost<uint32_t>(slot.com, 98);
        ClampAtMost<uint32_t>(slot.baudrate, 4);
        ClampAtMost<uint32_t>(slot.data, 4);
        ClampAtMost<uint32_t>(slot.stop, 2);
        ClampAtMost<uint32_t>(slot.parity, 4);
        ClampAtMost<uint32_t>(slot.flow, 2);
    }
    // Goes through the whole table, whatever UserCount says, so the text of unused entries is
    // terminated too.
    for (UserRecord &user : r.Users) {
        Terminate(user.Login);
        Terminate(user.Password);
        Terminate(user.FirstName);
        Terminate(user.LastName);
    }

    ClampAtMost<uint32_t>(r.ChartDays, 11);
    ClampAtMost<uint32_t>(r.ChartXLabel, 7);
    // The lower bound is 5, so a stored 0 does not remain.
    ClampInto<uint32_t>(r.ftp_time, 5, 86399);
    ClampAtMost<uint32_t>(r.ftp_pack, 10000);
    Terminate(r.ftp_hash);
    Terminate(r.ftp_prefix);
    ClampAtMost<uint32_t>(r.ftp_sep, 2);
    ClampAtMost<uint32_t>(r.ftp_programid, 10);
    ClampAtMost<uint32_t>(r.trans_echo, 3);
    Terminate(r.ftp_error_value);
    ClampAtMost<uint32_t>(r.ftp_header, 3);
    ClampAtMost<uint32_t>(r.file_sep, 2);
    ClampAtMost<uint32_t>(r.Alarm_test_sound, 7);
    ClampEachAtMost<uint32_t>(r.AlarmTestProgram, 10);
    ClampEachAtMost<uint32_t>(r.AlarmTest, 86399);
    // The lower bound of 100 keeps both sizes above zero, even for a record full of zeros.
    ClampInto<uint32_t>(r.bmp_x, 100, 9999);
    ClampInto<uint32_t>(r.bmp_y, 100, 9999);
    ClampAtMost<uint32_t>(r.tim_com, 8);
    ClampAtMost<uint32_t>(r.tim_eth, 39);
    ClampAtMost<uint32_t>(r.html_cols, 5);
    Terminate(r.option_db_name);
    Terminate(r.option_db_user);
    Terminate(r.option_db_pass);
    Terminate(r.option_db_adr);
    Terminate(r.option_db_table);
}

// Accepts a name that can stand as a single folder below the projects folder. "a/b" and "a\b"
// would add a level, and ".." would lead out of it. A space (0x20) and letters outside ASCII pass;
// control characters and 0x7F do not.
bool IsSafeProjectName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    }
    return true;
}

// A relative path, so it is resolved against the working directory of the process.
const QString ProjectsFolder = QStringLiteral("Projects");

// Joins without checking the name, so a name typed by a user has to pass IsSafeProjectName first.
QString ProjectFolderPath(const QString &projectName)
{
    return ProjectsFolder + QLatin1Char('/') + projectName;
}

// The folder carries the project's name while the file name is fixed: "Demo" gives
// "Projects/Demo/main.proj".
QString ProjectFilePath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + QStringLiteral("/main.proj");
}

// Closes the gap and so keeps the order of the others, but each device behind `index` moves down
// by one, and an index held elsewhere must follow. An index outside the devices in use changes
// nothing.
void RemoveDeviceRecord(ProjectRecord &record, uint32_t index)
{
    const uint32_t devices = DevicesInUse(record);
    if (index >= devices)
        return;
    // Has to run before the move, while this entry still holds the group and subgroup of the
    // device being removed.
    RemoveDeviceFromGroupCounters(record, record.Components[index]);
    // The ranges overlap, hence memmove. With 5 devices and index 1, 5 - 1 - 1 = 3 records move
    // from places 2..4 to 1..3; for the last device the length is 0. The old last entry stays
    // behind the lowered count as a leftover copy.
    std::memmove(&record.Components[index], &record.Components[index + 1],
                 sizeof(ComponentRecord) * (devices - 1 - index));
    record.DeviceCount = devices - 1;
}

// Exchanges the complete records, so only the order in the table changes. The group counters need
// no update, because each device keeps its group. An index out of range, or two equal ones, does
// nothing.
void SwapDeviceRecords(ProjectRecord &record, uint32_t a, uint32_t b)
{
    const uint32_t devices = DevicesInUse(record);
    if (a >= devices || b >= devices || a == b)
        return;
    std::swap(record.Components[a], record.Components[b]);
}

} // namespace zorva

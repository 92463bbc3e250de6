/*
 * Checks the project file byte by byte and the record helpers behind it. Most tests fill the
 * global Project, save it into a temporary folder, and compare the file or the record read back
 * from it. Because Project is shared, tests that depend on its contents call NewProject first. The
 * later tests cover the text buffers and the conversion and counting of groups.
 */
#include "TestSupport.h"

#include "platform/Checksums.h"
#include "record/Groups.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <memory>

using namespace zorva;
using zorva::test::ReadWholeFile;
using zorva::test::ScopedWorkFolder;
using zorva::test::WriteWholeFile;

namespace {

uint32_t U32At(const QByteArray &bytes, int offset)
{
    uint32_t value = 0;
    // Copying avoids a misaligned read, since offsets need not be multiples of four. The bytes are
    // taken in the host's order, so the expected values hold on a little-endian machine.
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

QString TextAt(const QByteArray &bytes, int offset, int units)
{
    QString text;
    for (int i = 0; i < units; ++i) {
        // The casts to uint8_t come first because a plain char may be negative, and its sign bits
        // would then spill into the other half of the unit.
        const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[offset + 2 * i]) |
                                                static_cast<uint8_t>(bytes[offset + 2 * i + 1]) << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString SaveNewProject(const ScopedWorkFolder &folder)
{
    // This replaces whatever the global Project held before.
    NewProject();
    const QString path = folder.file("main.proj");
    EXPECT_TRUE(SaveProjectFile(path));
    return path;
}

} // namespace

TEST(ProjectFile, NewProjectSavedAtOnceHasTheExpectedBytes)
{
    ScopedWorkFolder folder;
    const QByteArray bytes = ReadWholeFile(SaveNewProject(folder));

    // Offsets written out by hand so that the layout cannot drift with the C++ types.
    ASSERT_EQ(bytes.size(), 978492);
    EXPECT_EQ(U32At(bytes, 0x0000), 200u);        // Version
    EXPECT_EQ(U32At(bytes, 0x001C), 978492u);     // RecordSize
    EXPECT_EQ(U32At(bytes, 0x0020), 0u);          // reserved word
    EXPECT_EQ(TextAt(bytes, 0x0024, 31), QStringLiteral("Nowy projekt"));
    // The name takes 12 units, so units 12 to 30 must be zero. U32At reads two units at a time,
    // and the mask keeps only the first.
    for (int unit = 12; unit < 31; ++unit)
        EXPECT_EQ(U32At(bytes, 0x0024 + 2 * unit) & 0xFFFF, 0u) << unit;
    EXPECT_EQ(TextAt(bytes, 0x2AFC + 0x54, 21), QStringLiteral("Grupa 1"));
    // This is the last subgroup of the last group: groups are 968 bytes apart and names 42 bytes,
    // which is 21 units. The subgroup names start at 0x7E, directly after the group's own name at
    // 0x54.
    EXPECT_EQ(TextAt(bytes, 0x2AFC + 968 * 9 + 0x7E + 42 * 19, 21), QStringLiteral("Podgrupa 20"));
    EXPECT_EQ(U32At(bytes, 0x2074), 15u);         // PoolingTime
    // These are little-endian single-precision floats: the bytes 00 00 C8 C2 form 0xC2C80000,
    // which is -100.
    EXPECT_EQ(bytes.mid(0x20B0, 4), QByteArray::fromHex("0000c8c2")); // ChartYMin -100
    EXPECT_EQ(bytes.mid(0x20B4, 4), QByteArray::fromHex("00004843")); // ChartYMax 200
    for (int slot = 0; slot < 5; ++slot) {
        // Five slots of 28 bytes end at 0xE800C + 140 = 0xE8098, where the Ethernet slot follows.
        // Only the first slot is active in a new project, but all five carry the same default
        // settings.
        const int at = 0xE800C + 28 * slot;
        EXPECT_EQ(U32At(bytes, at + 0x00), slot == 0 ? 1u : 0u) << slot; // active
        EXPECT_EQ(U32At(bytes, at + 0x08), 1u) << slot;                 // baudrate
        EXPECT_EQ(U32At(bytes, at + 0x0C), 4u) << slot;                 // data
    }
    EXPECT_EQ(U32At(bytes, 0xE8098), 0u); // Ethernet slot off
    // The checksum is the last word of the file, although it covers just the beginning.
    EXPECT_EQ(U32At(bytes, 978492 - 4),
              Crc32(reinterpret_cast<const uint8_t *>(bytes.constData()), 60984));
}

TEST(ProjectFile, GoldenBytesCheckedByAnIndependentReader)
{
    ScopedWorkFolder folder;
    const QString path = SaveNewProject(folder);
    QProcess checker;
    // The script shares no code with the program, so a mistake made equally in writing and reading
    // would still show. The test needs Python at this path and the source tree in place.
    checker.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(ZORVA_SOURCE_DIR "/tests/project/check_new_project.py"), path});
    ASSERT_TRUE(checker.waitForFinished(30000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAllStandardOutput().toStdString()
                                     << checker.readAllStandardError().toStdString();
}

TEST(ProjectFile, ChecksumCoversOnlyTheFirst60984Bytes)
{
    NewProject();
    const uint32_t original = ComputeProjectChecksum(Project);

    // These three changes lie outside the covered span, the last of them in the tenth device, so
    // the checksum must stay the same.
    CopyStringToWideBuffer(Project.Users[0].Login, QStringLiteral("operator"));
    Project.ChartDays = 3; // settings block B lies beyond the covered span
    CopyStringToWideBuffer(Project.Components[9].Name, QStringLiteral("Kocioł"));
    EXPECT_EQ(ComputeProjectChecksum(Project), original);

    Project.Components[8].Count = 7; // inside the ninth device's first 3,116 bytes
    EXPECT_NE(ComputeProjectChecksum(Project), original);
    // Cleared again so that the count of 7 has no part in the comparison after the name is
    // changed.
    Project.Components[8].Count = 0;

    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Kotłownia"));
    EXPECT_NE(ComputeProjectChecksum(Project), original);
}

TEST(ProjectFile, SavingTwiceInOneSecondGivesIdenticalFiles)
{
    ScopedWorkFolder folder;
    NewProject();
    QByteArray first;
    QByteArray second;
    // Retry across a second boundary: the stamps have a resolution of one second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(SaveProjectFile(folder.file("a.proj")));
        ASSERT_TRUE(SaveProjectFile(folder.file("b.proj")));
        first = ReadWholeFile(folder.file("a.proj"));
        second = ReadWholeFile(folder.file("b.proj"));
        // If the second changes between the two saves, the stamps differ and the pair is written
        // again, up to three times in all.
        if (first == second)
            break;
    }
    EXPECT_EQ(first, second);
}

TEST(ProjectFile, RoundTripKeepsDevicesGroupsAndUsers)
{
    ScopedWorkFolder folder;
    NewProject();
    Project.DeviceCount = 2;
    ComponentRecord &boiler = Project.Components[0];
    boiler.Count = 3;
    boiler.Group = 2;
    boiler.SubGroup = 3;
    boiler.Top = -5;
    boiler.Left = 1200;
    CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł gazowy"));
    CopyStringToWideBuffer(boiler.Unit[2], QStringLiteral("°C"));
    // NoValue marks a missing number and must come back with the same bits, as the comparison
    // below is made on bytes.
    boiler.Alarm1HI[0] = NoValue;
    boiler.Reserved4[100] = 0x5A; // reserved areas are carried unchanged
    // The copy is made once the fields are filled, so the second device shares group 2 and
    // subgroup 3 and differs only in slot and address.
    Project.Components[1] = boiler;
    Project.Components[1].Slot = EthSlot;
    CopyStringToWideBuffer(Project.Components[1].IPAddress, QStringLiteral("127.0.0.1"));
    AddDeviceToGroupCounters(Project, Project.Components[0]);
    AddDeviceToGroupCounters(Project, Project.Components[1]);
    CopyStringToWideBuffer(Project.Groups[1].SubGroupName[2], QStringLiteral("Hala B"));
    Project.UserCount = 1;
    CopyStringToWideBuffer(Project.Users[0].Login, QStringLiteral("jan"));
    Project.Users[0].Permissions = 0x3FF;
    Project.ReservedTail[10] = 0x77;

    ASSERT_TRUE(SaveProjectFile(folder.file("main.proj")));
    // Copied after the save, so that it includes anything the save itself sets in the record. It
    // lives on the heap because a record takes almost a megabyte.
    auto saved = std::make_unique<ProjectRecord>(Project);

    // The pattern makes any byte that the read fails to fill show up in the comparison.
    std::memset(&Project, 0xAB, sizeof(Project));
    ASSERT_EQ(ReadProjectFile(folder.file("main.proj"), Project), static_cast<long long>(sizeof(Project)));
    EXPECT_EQ(std::memcmp(&Project, saved.get(), sizeof(Project)), 0);
    EXPECT_TRUE(ProjectChecksumValid(Project));
    // Group 2 is stored at index 1 and subgroup 3 at index 2; both devices were counted there.
    EXPECT_EQ(Project.Groups[1].DeviceCount, 2u);
    EXPECT_EQ(Project.Groups[1].SubGroupDeviceCount[2], 2u);
    EXPECT_EQ(WideBufferToString(Project.Components[0].Unit[2]), QStringLiteral("°C"));
}

TEST(ProjectFile, ShortFileFillsOnlyItsBytes)
{
    ScopedWorkFolder folder;
    WriteWholeFile(folder.file("short.proj"), QByteArray(1000, '\x11'));
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0x22, sizeof(ProjectRecord));

    // The return value is the number of bytes read, which lets a caller recognize a short file.
    // Bytes from 1000 on keep their earlier 0x22, so the rest of the record is not cleared.
    EXPECT_EQ(ReadProjectFile(folder.file("short.proj"), *record), 1000);
    const auto *bytes = reinterpret_cast<const uint8_t *>(record.get());
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[999], 0x11);
    EXPECT_EQ(bytes[1000], 0x22);
    EXPECT_EQ(bytes[sizeof(ProjectRecord) - 1], 0x22);

    // A file that cannot be opened gives -1, distinct from any byte count, and leaves the record
    // untouched.
    EXPECT_EQ(ReadProjectFile(folder.file("missing.proj"), *record), -1);
    EXPECT_EQ(bytes[0], 0x11);
}

TEST(ProjectFile, LongerFileIsReadUpToOneRecord)
{
    ScopedWorkFolder folder;
    // The 500 extra bytes must not be written past the record; the result is the record's size,
    // the same as for a file of the right length.
    WriteWholeFile(folder.file("long.proj"), QByteArray(static_cast<int>(ProjectRecordSize) + 500, '\x01'));
    auto record = std::make_unique<ProjectRecord>();
    EXPECT_EQ(ReadProjectFile(folder.file("long.proj"), *record), static_cast<long long>(ProjectRecordSize));
}

TEST(ProjectFile, FailedSaveLeavesTheOldFile)
{
    ScopedWorkFolder folder;
    NewProject();
    ASSERT_TRUE(SaveProjectFile(folder.file("main.proj")));
    const QByteArray before = ReadWholeFile(folder.file("main.proj"));

    // A path whose folder does not exist cannot be written.
    EXPECT_FALSE(SaveProjectFile(folder.file("no/such/folder/main.proj")));
    EXPECT_EQ(ReadWholeFile(folder.file("main.proj")), before);
    // The pattern also matches names with something added after ".proj", so a leftover temporary
    // file of that kind would raise the count above one.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.proj*")}, QDir::Files).size() == 1);
}

TEST(ProjectText, CopyStringToWideBufferCutsAndZeroFills)
{
    char16_t field[6];
    // Filling with 0xFF makes it visible which units the copy writes.
    std::memset(field, 0xFF, sizeof(field));
    CopyStringToWideBuffer(field, QStringLiteral("abc"), 2);
    EXPECT_EQ(field[0], u'a');
    EXPECT_EQ(field[1], u'b');
    EXPECT_EQ(field[2], u'\0');
    EXPECT_EQ(field[3], 0xFFFF); // beyond n + 1 units nothing is touched

    // With a limit of 5 the call owns all six units: three letters, then zeros to the end, so no
    // old contents remain behind the text.
    CopyStringToWideBuffer(field, QStringLiteral("abc"), 5);
    const char16_t expected[6] = {u'a', u'b', u'c', 0, 0, 0};
    EXPECT_EQ(std::memcmp(field, expected, sizeof(field)), 0);

    char16_t name[31];
    // Without a limit the array's size decides: 31 units hold 30 characters and the closing zero.
    CopyStringToWideBuffer(name, QString(40, QLatin1Char('x')));
    EXPECT_EQ(WideBufferToString(name), QString(30, QLatin1Char('x')));
    EXPECT_EQ(name[30], u'\0');
}

TEST(ProjectText, WideBufferWithoutTerminatorStopsAtItsEnd)
{
    char16_t field[4] = {u'a', u'b', u'c', u'd'};
    // The array's length bounds the search, so a field filled to its last unit is read in full
    // without running past it.
    EXPECT_EQ(WideBufferToString(field), QStringLiteral("abcd"));
}

TEST(ProjectText, IntToStrZeroPad)
{
    // The width is a minimum: 7 becomes "007" at width 3, while 1234 keeps its four digits.
    const struct {
        uint32_t value;
        uint8_t width;
        const char *text;
    } cases[] = {{7, 3, "007"}, {1234, 3, "1234"}, {0, 2, "00"}, {0, 3, "000"}, {0, 0, "0"}, {199, 3, "199"}};
    for (const auto &c : cases)
        EXPECT_EQ(IntToStrZeroPad(c.value, c.width), QString::fromLatin1(c.text)) << c.value << " " << int(c.width);
}

TEST(Groups, IndexAndPairConvertBothWays)
{
    const struct {
        // Index 0 means no group. Otherwise a group takes 21 places, first itself without a
        // subgroup and then its 20 subgroups: (group - 1) * 21 + subgroup + 1, so group 5 with
        // subgroup 20 gives 84 + 21 = 105.
        uint32_t index, group, subgroup;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {21, 1, 20}, {22, 2, 0}, {105, 5, 20}, {106, 6, 0}, {210, 10, 20}};
    for (const auto &c : cases) {
        // The starting 99 shows that both outputs are written, even when the result is zero.
        uint32_t group = 99;
        uint32_t subgroup = 99;
        GroupIndexToPair(group, subgroup, c.index);
        EXPECT_EQ(group, c.group) << c.index;
        EXPECT_EQ(subgroup, c.subgroup) << c.index;
        EXPECT_EQ(PairToGroupIndex(c.group, c.subgroup), c.index) << c.index;
    }
    // Without a group the subgroup has no meaning and is ignored.
    EXPECT_EQ(PairToGroupIndex(0, 7), 0u);
}

TEST(Groups, CountersFollowDevicesMovingBetweenGroups)
{
    NewProject();
    ComponentRecord device{};
    device.Group = 2;
    device.SubGroup = 3;
    AddDeviceToGroupCounters(Project, device);
    AddDeviceToGroupCounters(Project, device);

    // Moved to group 5 without a subgroup, as the editor does: old counters down, new up.
    RemoveDeviceFromGroupCounters(Project, device);
    // The group may change only after the old counters are lowered, because they are found through
    // the device's present group. Changed earlier, group 2 would keep a device it no longer has.
    device.Group = 5;
    device.SubGroup = 0;
    AddDeviceToGroupCounters(Project, device);

    EXPECT_EQ(Project.Groups[1].DeviceCount, 1u);
    EXPECT_EQ(Project.Groups[1].SubGroupDeviceCount[2], 1u);
    EXPECT_EQ(Project.Groups[4].DeviceCount, 1u);
    // Subgroup 0 means none, so only the group's own counter rises.
    for (uint32_t count : Project.Groups[4].SubGroupDeviceCount)
        EXPECT_EQ(count, 0u);

    ComponentRecord ungrouped{};
    AddDeviceToGroupCounters(Project, ungrouped);
    ComponentRecord outside{};
    // Group 11 is above the ten that exist and must be ignored by both calls, just as group 0 is,
    // without touching memory outside the table.
    outside.Group = 11;
    outside.SubGroup = 25;
    AddDeviceToGroupCounters(Project, outside);
    RemoveDeviceFromGroupCounters(Project, outside);
    for (int g = 0; g < MaxGroups; ++g)
        EXPECT_EQ(Project.Groups[g].DeviceCount, g == 1 || g == 4 ? 1u : 0u) << g;

    // A counter already at zero (a file whose counts disagree) does not wrap.
    ComponentRecord stray{};
    stray.Group = 7;
    stray.SubGroup = 1;
    // The counters are unsigned, so taking one from zero would otherwise give 4294967295.
    RemoveDeviceFromGroupCounters(Project, stray);
    EXPECT_EQ(Project.Groups[6].DeviceCount, 0u);
    EXPECT_EQ(Project.Groups[6].SubGroupDeviceCount[0], 0u);
}

/*
 * Checks that SanitizeProjectRecord limits the counts, indices and sizes of a project record to
 * their ranges and leaves a record that already keeps them unchanged. The record tests start from
 * NewProjectCopy, which resets the global Project and copies it to the heap; they then change
 * fields, sanitize the copy and compare the outcome. A separate table test checks which project
 * names IsSafeProjectName accepts.
 */
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace zorva;

namespace {

// Project is reset first, so nothing an earlier test left in it reaches the copy. The caller owns
// the copy and can damage it without touching Project.
std::unique_ptr<ProjectRecord> NewProjectCopy()
{
    NewProject();
    return std::make_unique<ProjectRecord>(Project);
}

} // namespace

TEST(SanitizeProjectRecord, LeavesASoundRecordByteForByte)
{
    auto record = NewProjectCopy();
    record->DeviceCount = 3;
    for (int d = 0; d < 3; ++d) {
        ComponentRecord &c = record->Components[d];
        // Many of these values are the limits the next test clamps to, such as Count 9, Group 10
        // and FontSize 15, so a value exactly at its limit must not be lowered.
        c.Count = 9;
        c.Size = 2;
        c.Group = 10;
        c.SubGroup = 20;
        c.Slot = EthSlot;
        c.Protocol = 2;
        c.Address = 255;
        c.Timeout = 1000;
        c.Repeat = 9;
        c.FontSize = 15;
        c.PanelWidth = 54;
        c.Dot[8] = 5;
        c.ModbusType[8] = 4;
        c.Show[8] = {100, 100};
        // The mark for a threshold that is not set has to survive as well.
        c.Alarm1LO[0] = NoValue;
    }
    record->ChartDays = 11;
    record->ftp_pack = 0; // a new project's value, below the editor's range but harmless
    const auto before = std::make_unique<ProjectRecord>(*record);

    SanitizeProjectRecord(*record);
    EXPECT_EQ(std::memcmp(record.get(), before.get(), sizeof(ProjectRecord)), 0);
}

TEST(SanitizeProjectRecord, BringsHostileCountsAndIndicesIntoRange)
{
    auto record = NewProjectCopy();
    record->DeviceCount = 0xFFFFFFFF;
    record->UserCount = 5000;
    // Zero is below the range here, and each field rises to its own minimum: 1 for these times and
    // the buffer size, 5 for ftp_time.
    record->PoolingTime = 0;
    record->BufforTime = 0;
    record->BufferSize = 0;
    record->ftp_time = 0;
    record->TableViewCol = 40;
    record->TableViewSize = 99;
    record->ValueShowWidth = 1000;
    record->tim_com = 77;
    record->tim_eth = 400;
    record->bmp_x = 0;
    record->bmp_y = 100000;
    record->Alarm1sound = 8;
    record->AlarmTestProgram[11] = 200;
    record->Slots[4].baudrate = 17;
    record->Slots[4].com = 4000;
    std::memset(record->ProjectName, 0x41, sizeof(record->ProjectName)); // no terminator
    // Index 199 is the last one a count of 200 allows, so this component shows that the sanitizer
    // goes through the table to its end.
    ComponentRecord &c = record->Components[199];
    c.Count = 200;
    c.Slot = 40;
    c.Group = 99;
    c.SubGroup = 77;
    c.Dot[0] = 12;
    c.ModbusType[1] = 9;
    c.Timeout = 0;
    c.FontSize = 40;
    c.PanelWidth = 1000;
    c.Show[2] = {5000, 7000};
    std::memset(c.Name, 0x42, sizeof(c.Name));

    SanitizeProjectRecord(*record);

    EXPECT_EQ(record->DeviceCount, 200u);
    EXPECT_EQ(record->UserCount, 100u);
    EXPECT_EQ(record->PoolingTime, 1u);
    EXPECT_EQ(record->BufforTime, 1u);
    EXPECT_EQ(record->BufferSize, 1u);
    EXPECT_EQ(record->ftp_time, 5u);
    EXPECT_EQ(record->TableViewCol, 8u);
    EXPECT_EQ(record->TableViewSize, 6u);
    EXPECT_EQ(record->ValueShowWidth, 19u);
    EXPECT_EQ(record->tim_com, 8u);
    EXPECT_EQ(record->tim_eth, 39u);
    EXPECT_EQ(record->bmp_x, 100u);
    EXPECT_EQ(record->bmp_y, 9999u);
    EXPECT_EQ(record->Alarm1sound, 7u);
    EXPECT_EQ(record->AlarmTestProgram[11], 10u);
    EXPECT_EQ(record->Slots[4].baudrate, 4u);
    EXPECT_EQ(record->Slots[4].com, 98u);
    EXPECT_EQ(WideBufferToString(record->ProjectName).size(), 30);
    EXPECT_EQ(c.Count, 9u);
    EXPECT_EQ(c.Slot, 5u);
    EXPECT_EQ(c.Group, 10u);
    EXPECT_EQ(c.SubGroup, 20u);
    EXPECT_EQ(c.Dot[0], 5u);
    EXPECT_EQ(c.ModbusType[1], 4u);
    EXPECT_EQ(c.Timeout, 10u);
    EXPECT_EQ(c.FontSize, 15u);
    EXPECT_EQ(c.PanelWidth, 54u);
    EXPECT_EQ(c.Show[2].ShowC, 100u);
    EXPECT_EQ(c.Show[2].ShowR, 100u);
    // Unit 30 becomes the terminator, so at most 30 characters of a name remain.
    EXPECT_EQ(c.Name[30], u'\0');
}

TEST(SanitizeProjectRecord, DoesNotTouchTheStoredChecksumOrReservedBytes)
{
    auto record = NewProjectCopy();
    // Arbitrary marks: the sanitizer may neither recompute the checksum nor clear reserved bytes.
    record->ProjectChecksum = 0xDEADBEEF;
    record->ReservedTail[0] = 0x99;
    record->DeviceCount = 1;
    // Zero is inside the range of Count, so it is not raised as the zero times are.
    record->Components[0].Count = 0;
    record->Components[0].Reserved4[0] = 0x55;

    SanitizeProjectRecord(*record);
    EXPECT_EQ(record->ProjectChecksum, 0xDEADBEEFu);
    EXPECT_EQ(record->ReservedTail[0], 0x99);
    EXPECT_EQ(record->Components[0].Reserved4[0], 0x55);
    EXPECT_EQ(record->Components[0].Count, 0u); // a device without values gets no request
}

TEST(ProjectName, SafePathComponent)
{
    // Separators, control characters, the empty name and the two directory names are refused;
    // spaces, letters beyond ASCII and leading dots followed by other text pass.
    const struct {
        const char16_t *name;
        bool safe;
    } cases[] = {
        {u"Nowy projekt", true}, {u"Kotłownia 2", true}, {u"...x", true},   {u"", false},
        {u".", false},           {u"..", false},         {u"a/b", false},   {u"..\\..\\etc", false},
        {u"a\tb", false},        {u"line\nbreak", false}, {u"del\x7f", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSafeProjectName(QString::fromUtf16(c.name)), c.safe) << QString::fromUtf16(c.name).toStdString();
}

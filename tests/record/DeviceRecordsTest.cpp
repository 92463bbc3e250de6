// Moving device records within the project: removing one, exchanging two, appending copies; the
// group counters follow.

#include "DeviceBuilder.h"

#include "record/CopyPlacement.h"
#include "record/Groups.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorva::test {
namespace {

// Devices "D0".."Dn-1" at addresses 1..n, device i in group (i % 2) + 1, subgroup 1.
void Fill(ProjectRecord &record, uint32_t n)
{
    // The tests fill the same record repeatedly, so the devices and counters of the previous case
    // have to be cleared first.
    record = ProjectRecord{};
    for (uint32_t i = 0; i < n; ++i) {
        ComponentRecord &device = AppendDevice(record, 0, 0, i + 1, {TestValue{}});
        // The group must be set before the counters are raised, because they are chosen by the
        // device's Group and SubGroup.
        device.Group = i % 2 + 1;
        device.SubGroup = 1;
        AddDeviceToGroupCounters(record, device);
    }
}

std::vector<uint32_t> Addresses(const ProjectRecord &record)
{
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < record.DeviceCount; ++i)
        addresses.push_back(record.Components[i].Address);
    return addresses;
}

TEST(DeviceRecords, RemoveMovesTheDevicesAboveDownAndLowersTheGroupCounters)
{
    // The group counts follow from the alternating groups: of four devices, removing index 0 takes
    // one from group 1 and leaves 1 and 2, while removing index 3 takes one from group 2. A full
    // table holds 100 in each group, and its last device belongs to group 2.
    const struct {
        uint32_t count, removed;
        std::vector<uint32_t> addresses;
        uint32_t group1, group2;
    } cases[] = {
        {4, 0, {2, 3, 4}, 1, 2},
        {4, 3, {1, 2, 3}, 2, 1},
        {4, 4, {1, 2, 3, 4}, 2, 2}, // past the devices: nothing
        {1, 0, {}, 0, 0},
        {MaxDevices, MaxDevices - 1, {}, 100, 99},
    };
    auto record = std::make_unique<ProjectRecord>();
    for (const auto &c : cases) {
        Fill(*record, c.count);
        RemoveDeviceRecord(*record, c.removed);
        // An empty list stands for addresses not compared, as for the full table; the counts below
        // still cover those cases.
        if (!c.addresses.empty()) {
            EXPECT_EQ(Addresses(*record), c.addresses) << c.count << "/" << c.removed;
        }
        EXPECT_EQ(record->DeviceCount, c.count - (c.removed < c.count ? 1 : 0));
        EXPECT_EQ(record->Groups[0].DeviceCount, c.group1) << c.count << "/" << c.removed;
        EXPECT_EQ(record->Groups[1].DeviceCount, c.group2) << c.count << "/" << c.removed;
        // Groups and subgroups count from 1 but are stored from 0. With all devices in subgroup 1,
        // its counter must equal that of the group.
        EXPECT_EQ(record->Groups[0].SubGroupDeviceCount[0], c.group1);
    }
}

TEST(DeviceRecords, SwapExchangesTwoDevicesOfTheProjectOnly)
{
    auto record = std::make_unique<ProjectRecord>();
    Fill(*record, 3);
    SwapDeviceRecords(*record, 0, 2);
    EXPECT_EQ(Addresses(*record), (std::vector<uint32_t>{3, 2, 1}));
    // Index 3 is the first one past three devices, so the call must leave the record as it was, as
    // must swapping a device with itself.
    SwapDeviceRecords(*record, 1, 3); // past the devices
    SwapDeviceRecords(*record, 1, 1);
    EXPECT_EQ(Addresses(*record), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(record->Groups[0].DeviceCount, 2u);
}

TEST(DeviceRecords, CopiesAreAppendedWithTheirPlacesAddressesAndNamesUpToTheTable)
{
    auto record = std::make_unique<ProjectRecord>();
    Fill(*record, 2);
    // The second copy has no name of its own and keeps the source's, "D1". Both inherit group 2
    // from device 1, which raises that counter from 1 to 3.
    const QList<CopyPlacement> copies = {{100, 50, 7, QStringLiteral("Kopia 1")}, {120, 50, 8, QString()}};
    EXPECT_EQ(AppendDeviceCopies(*record, 1, copies), 2u);
    ASSERT_EQ(record->DeviceCount, 4u);
    EXPECT_EQ(Addresses(*record), (std::vector<uint32_t>{1, 2, 7, 8}));
    EXPECT_EQ(record->Components[2].Left, 100);
    EXPECT_EQ(WideBufferToString(record->Components[2].Name), QStringLiteral("Kopia 1"));
    EXPECT_EQ(WideBufferToString(record->Components[3].Name), QStringLiteral("D1"));
    EXPECT_EQ(record->Groups[1].DeviceCount, 3u);

    // A full table takes no more; a source outside the project copies nothing.
    Fill(*record, MaxDevices - 1);
    // One place is left for two copies, so only the first is appended and the return value says
    // so.
    EXPECT_EQ(AppendDeviceCopies(*record, 0, copies), 1u);
    EXPECT_EQ(record->DeviceCount, static_cast<uint32_t>(MaxDevices));
    Fill(*record, 2);
    EXPECT_EQ(AppendDeviceCopies(*record, 2, copies), 0u);
    EXPECT_EQ(record->DeviceCount, 2u);
}

} // namespace
} // namespace zorva::test

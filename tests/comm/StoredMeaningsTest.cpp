// Values of a device record that lie outside their lists keep the meaning the polling gives them
// after the record has been read (and checked): they are never turned into another valid setting.

#include "CommFixture.h"

#include "comm/ValuePipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zorva::test {
namespace {

class StoredMeanings : public CommTest {
protected:
    // The record as a project file brings it: read, then checked as the open command checks it.
    void Open(const std::function<void(ComponentRecord &)> &change)
    {
        auto file = std::make_unique<ProjectRecord>(Project);
        ComponentRecord &device = file->Components[0];
        change(device);
        SanitizeProjectRecord(*file);
        Project = *file;
    }
    void SendFirst()
    {
        hooks = FakeHooks{};
        SendRequest(RequestQueues[0].Entries[0], 0, hooks);
    }
};

TEST_F(StoredMeanings, OutOfListValuesKeepTheirMeaningThroughOpenQueuesAndPipeline)
{
    const struct {
        const char *name;
        std::function<void(ComponentRecord &)> change;
        uint32_t requests;                // queued on COM slot 1
        std::vector<uint8_t> frameStart;  // unit, function, register high, register low
    } cases[] = {
        {"protocol 3 on a COM line is not polled", [](ComponentRecord &c) { c.Protocol = 3; }, 0, {}},
        {"protocol 0xFFFFFFFF is not polled", [](ComponentRecord &c) { c.Protocol = 0xFFFFFFFFu; }, 0, {}},
        {"a count of 0 gets no request", [](ComponentRecord &c) { c.Count = 0; }, 0, {}},
        {"the address sends its low byte", [](ComponentRecord &c) { c.Address = 300; }, 1, {0x2C, 0x03, 0x00, 0x07}},
        {"a register past the range keeps its low 16 bits",
         [](ComponentRecord &c) { c.ModbusRegister[0] = 70000; }, 1, {0x01, 0x03, 0x11, 0x70}},
    };
    for (const auto &c : cases) {
        SetUp();
        AddDevice(0, 0, 1, {{0, 0, 7}});
        Open(c.change);
        EXPECT_EQ(BuildRequestQueues(), c.requests) << c.name;
        if (c.requests == 0)
            continue;
        SendFirst();
        ASSERT_EQ(hooks.sent.size(), 1u) << c.name;
        const std::vector<uint8_t> &frame = hooks.sent[0].frame;
        EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), c.frameStart) << c.name;
    }
}

TEST_F(StoredMeanings, ACorrectionTypeBeyondTheListCorrectsNothing)
{
    AddDevice(0, 0, 1, {{0, 0, 0}});
    for (const uint32_t type : {5u, 9u, 0xFFFFFFFFu}) {
        Open([type](ComponentRecord &c) {
            c.CorectType[0] = type;
            c.CorectCoeff[0] = 4.0f;
        });
        EXPECT_EQ(ApplyValuePipeline(Project.Components[0], 0, 12.0f), 12.0f) << type;
    }
}

} // namespace
} // namespace zorva::test

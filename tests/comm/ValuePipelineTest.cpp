/*
 * Checks the arithmetic between a decoded reading and the value that is shown. The steps run in a
 * fixed order: decimals, limit, scaling, correction. A reading that is missing, outside the limit
 * or no longer finite ends as NoValue. The last test covers the step before these, the decoding of
 * bytes into a float.
 */
#include "comm/ValuePipeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva {
namespace {

// The numeric type codes as ModbusType stores them. The value 5 is used below as one past the
// list.
constexpr uint32_t Word = 0, Int = 1, DWord = 2, DInt = 3, Real = 4;

// Columns that a row does not use are zero. The limit is an open interval, so a value equal to lo
// or hi is refused.
struct PipelineCase {
    const char *name;
    uint32_t type;
    uint32_t dot;
    bool limit;
    float lo, hi;
    bool scale;
    float inMin, inMax, outMin, outMax;
    uint32_t corectType;
    float coeff;
    float reading;
    float expected;
};

TEST(ValuePipeline, StepsInFloat32)
{
    // Expected values match exactly, in float. The order shows in pairs of rows: 1000 with one
    // decimal becomes 100 before the limit and is refused, while 12 passes the limit 0..15 and may
    // then be scaled to 50. Scaling is linear and does not clip, so 0 on 4..20 gives (0 - 4) / 16
    // * 100 = -25. An empty input range divides by zero and gives infinity for 12 or NaN for 5,
    // and both end as NoValue. Corrections 1 to 4 add, subtract, multiply and divide.
    const PipelineCase cases[] = {
        {"decimals 1", Word, 1, false, 0, 0, false, 0, 0, 0, 0, 0, 0, 10.0f, 1.0f},
        {"decimals 0", Int, 0, false, 0, 0, false, 0, 0, 0, 0, 0, 0, -123.0f, -123.0f},
        {"decimals 1 of one", Word, 1, false, 0, 0, false, 0, 0, 0, 0, 0, 0, 1.0f, 0.1f},
        {"decimals 2, negative", DInt, 2, false, 0, 0, false, 0, 0, 0, 0, 0, 0, -12345.0f, -123.45f},
        {"decimals 5", DWord, 5, false, 0, 0, false, 0, 0, 0, 0, 0, 0, 1310730.0f, 13.1073f},
        {"decimals beyond 5 count as 5", Word, 9, false, 0, 0, false, 0, 0, 0, 0, 0, 0, 12345.0f, 0.12345f},
        {"real is never divided", Real, 2, false, 0, 0, false, 0, 0, 0, 0, 0, 0, 10.0f, 10.0f},
        {"limit: upper bound excluded", Real, 0, true, 0, 100, false, 0, 0, 0, 0, 0, 0, 100.0f, NoValue},
        {"limit: lower bound excluded", Real, 0, true, 0, 100, false, 0, 0, 0, 0, 0, 0, 0.0f, NoValue},
        {"limit: inside stays", Real, 0, true, 0, 100, false, 0, 0, 0, 0, 0, 0, 99.9f, 99.9f},
        {"limit: below", Real, 0, true, 0, 100, false, 0, 0, 0, 0, 0, 0, -0.5f, NoValue},
        {"limit after decimals", Word, 1, true, 0, 100, false, 0, 0, 0, 0, 0, 0, 1000.0f, NoValue},
        {"limit after decimals, inside", Word, 1, true, 0, 100, false, 0, 0, 0, 0, 0, 0, 999.0f, 99.9f},
        {"limit off", Real, 0, false, 0, 100, false, 0, 0, 0, 0, 0, 0, 150.0f, 150.0f},
        {"limit before scaling", Word, 0, true, 0, 15, true, 4, 20, 0, 100, 0, 0, 12.0f, 50.0f},
        {"scaling 4..20 to 0..100", Real, 0, false, 0, 0, true, 4, 20, 0, 100, 0, 0, 12.0f, 50.0f},
        {"scaling below the input range", Real, 0, false, 0, 0, true, 4, 20, 0, 100, 0, 0, 0.0f, -25.0f},
        {"scaling in float32", Word, 1, false, 0, 0, true, 0, 3, 0, 1, 0, 0, 10.0f, 1.0f / 3.0f},
        {"scaling then minus", Real, 0, false, 0, 0, true, 4, 20, 0, 100, 2, 0.5f, 12.0f, 49.5f},
        {"plus", Real, 0, false, 0, 0, false, 0, 0, 0, 0, 1, 0.25f, 1.0f, 1.25f},
        {"times", Int, 1, false, 0, 0, false, 0, 0, 0, 0, 3, 2.0f, -15.0f, -3.0f},
        {"divided", Real, 0, false, 0, 0, false, 0, 0, 0, 0, 4, 4.0f, 10.0f, 2.5f},
        {"unknown correction", Real, 0, false, 0, 0, false, 0, 0, 0, 0, 7, 4.0f, 10.0f, 10.0f},
        {"missing stays missing", Word, 2, true, -1, 1, true, 4, 20, 0, 100, 1, 1.0f, NoValue, NoValue},
        {"scaling with an empty input range", Real, 0, false, 0, 0, true, 5, 5, 0, 100, 0, 0, 12.0f, NoValue},
        {"zero over an empty input range", Real, 0, false, 0, 0, true, 5, 5, 0, 100, 0, 0, 5.0f, NoValue},
        {"division by zero", Real, 0, false, 0, 0, false, 0, 0, 0, 0, 4, 0.0f, 10.0f, NoValue},
        {"overflow past the float range", Real, 0, false, 0, 0, false, 0, 0, 0, 0, 3, 1.0e30f, 1.0e30f, NoValue},
    };
    for (const PipelineCase &c : cases) {
        // A fresh zeroed record for each row, so that no setting carries over from the row before.
        ComponentRecord device{};
        // Every setting goes to index 3, and the pipeline is asked for index 3. Code that read
        // another index would find zeros there and fail the rows that depend on a setting.
        device.ModbusType[3] = c.type;
        device.Dot[3] = c.dot;
        device.LimitEn[3] = c.limit;
        device.LimitLoValue[3] = c.lo;
        device.LimitHiValue[3] = c.hi;
        device.Scale[3] = c.scale;
        device.InMin[3] = c.inMin;
        device.InMax[3] = c.inMax;
        device.OutMin[3] = c.outMin;
        device.OutMax[3] = c.outMax;
        device.CorectType[3] = c.corectType;
        device.CorectCoeff[3] = c.coeff;
        EXPECT_EQ(ApplyValuePipeline(device, 3, c.reading), c.expected) << c.name;
    }
}

TEST(ValuePipeline, DecodeReadingConvertsEachTypeToFloat)
{
    struct {
        uint32_t type;
        uint8_t bytes[4];
        float expected;
    } const cases[] = {
        {Word, {0xFF, 0xFE, 0, 0}, 65534.0f},
        {Int, {0xFF, 0xFE, 0, 0}, -2.0f},
        {DWord, {0x00, 0x01, 0xFF, 0xFE}, 4294836225.0f},
        {DInt, {0x00, 0x01, 0xFF, 0xFE}, -131071.0f},
        {Real, {0x00, 0x00, 0x41, 0x20}, 10.0f},
        {5, {0x00, 0x00, 0x41, 0x20}, NoValue},
    };
    for (const auto &c : cases) {
        ComponentRecord device{};
        device.ModbusType[0] = c.type;
        EXPECT_EQ(DecodeReading(device, 0, c.bytes), c.expected) << "type " << c.type;
    }
}

} // namespace
} // namespace zorva

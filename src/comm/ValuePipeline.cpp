/*
 * Turns register bytes into a finished reading in two stages: DecodeReading picks a decoder by the
 * value's type, and ApplyValuePipeline then runs decimals, limits, scaling and correction in that
 * order. NoValue links the stages: once a step yields it, the later steps are skipped. The order
 * matters, as the limits are compared with the value after its decimals but before its scaling.
 */
#include "comm/ValuePipeline.h"

#include "comm/ValueDecoders.h"

#include <algorithm>
#include <cmath>

namespace zorva {

namespace {

constexpr double PowersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0};
constexpr uint32_t MaxDot = 5;

// Each step is worked out in double and rounded to a float once, as the stored value is a float
// after every step.
float Decimals(float reading, uint32_t dot)
{
    // A dot above 5 is treated as 5, which keeps the index inside the table. A reading of 1234
    // with dot 2 becomes 12.34.
    return static_cast<float>(reading / PowersOfTen[std::min(dot, MaxDot)]);
}

float Scaled(const ComponentRecord &device, uint32_t v, float value)
{
    const double inMin = device.InMin[v];
    const double outMin = device.OutMin[v];
    // Maps the input span onto the output span: with input 0..100 and output 4..20, 50 becomes 16
    // / 100 * 50 + 4 = 12. Values outside the input span are extrapolated, not cut off.
    return static_cast<float>((device.OutMax[v] - outMin) / (device.InMax[v] - inMin) * (value - inMin) + outMin);
}

float Corrected(const ComponentRecord &device, uint32_t v, float value)
{
    const double coefficient = device.CorectCoeff[v];
    switch (FieldAs<CorrectionType>(device.CorectType[v])) {
    case CorrectionType::Add:
        return static_cast<float>(value + coefficient);
    case CorrectionType::Subtract:
        return static_cast<float>(value - coefficient);
    case CorrectionType::Multiply:
        return static_cast<float>(value * coefficient);
    case CorrectionType::Divide:
        return static_cast<float>(value / coefficient);
    default:
        return value;
    }
}

} // namespace

float DecodeReading(const ComponentRecord &device, uint32_t v, const uint8_t *registers)
{
    switch (FieldAs<ModbusDataType>(device.ModbusType[v])) {
    case ModbusDataType::Word: {
        const uint16_t raw = GetWordValue(registers, 0, device.Byte);
        return raw == 0xFFFF ? NoValue : static_cast<float>(raw);
    }
    case ModbusDataType::Int: {
        const int16_t raw = GetIntValue(registers, 0, device.Byte);
        return raw == -1 ? NoValue : static_cast<float>(raw);
    }
    case ModbusDataType::DWord: {
        const uint32_t raw = GetDWordValue(registers, 0, device.Byte, device.Register);
        // The code is compared as an integer, before the conversion: as floats, 0xFFFFFFFE and
        // 0xFFFFFFFF round to the same number and could not be told apart.
        return raw == 0xFFFFFFFF ? NoValue : static_cast<float>(raw);
    }
    case ModbusDataType::DInt: {
        const int32_t raw = GetDIntValue(registers, 0, device.Byte, device.Register);
        return raw == -1 ? NoValue : static_cast<float>(raw);
    }
    case ModbusDataType::Real: {
        const float raw = GetRealValue(registers, 0, device.Byte, device.Register);
        return std::isfinite(raw) ? raw : NoValue;
    }
    default:
        return NoValue;
    }
}

float ApplyValuePipeline(const ComponentRecord &device, uint32_t v, float reading)
{
    float value = reading;
    if (value != NoValue && device.ModbusType[v] != ToField(ModbusDataType::Real))
        value = Decimals(value, device.Dot[v]);
    // Both bounds are excluded: with limits 0 and 100, a value of 100 is dropped and 99.5 passes.
    if (value != NoValue && device.LimitEn[v]
        && !(device.LimitLoValue[v] < value && value < device.LimitHiValue[v]))
        value = NoValue;
    if (value != NoValue && device.Scale[v])
        value = Scaled(device, v, value);
    if (value != NoValue)
        value = Corrected(device, v, value);
    // Catches an infinity or NaN from scaling or correction here, so those steps need no zero
    // checks of their own.
    return std::isfinite(value) ? value : NoValue;
}

} // namespace zorva

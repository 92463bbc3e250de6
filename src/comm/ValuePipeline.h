#pragma once

// From the register bytes of one device value to its engineering value: decode by type and
// orders, missing-value codes, decimal places, limit range, linear scaling, correction. Every
// step takes and gives a 32-bit float; NoValue passes through untouched.

#include "record/Myproject.h"

#include <cstdint>

namespace zorva {

// The raw reading of value v at `registers` (its first register's high byte), by the value's
// ModbusType and the device's Byte and Register orders. Missing-value codes give NoValue: a WORD
// of 65535, an INT, DWORD or DINT of all 0xFF bytes, a REAL that is NaN or infinite, an unknown
// type.
float DecodeReading(const ComponentRecord &device, uint32_t v, const uint8_t *registers);

// Decimals (not for REAL), limit range (strict, before scaling), scaling and correction of value
// v. A result that is not finite (scaling with InMin = InMax, division by a coefficient of 0) is
// NoValue.
float ApplyValuePipeline(const ComponentRecord &device, uint32_t v, float reading);

} // namespace zorva

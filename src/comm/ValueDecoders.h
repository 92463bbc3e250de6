#pragma once

// Register contents to numbers. The byte order (a device's Byte) and the word order (its
// Register) are DataOrder: 0 "Standadowa" or 1 "Odwrócona"; any order but Standard counts as
// reversed.
// The value is assembled most significant byte first from the bytes b0..b3 at the offset:
//
//   byte order  word order  32-bit value  16-bit value
//        0          0       b2 b3 b0 b1     b0 b1
//        0          1       b0 b1 b2 b3     b0 b1
//        1          0       b3 b2 b1 b0     b1 b0
//        1          1       b1 b0 b3 b2     b1 b0
//
// The decoders return the bits as they are; what counts as a missing reading is decided by
// DecodeReading (ValuePipeline.h).

#include "record/RecordCodes.h"

#include <cstdint>

namespace zorva {

uint16_t GetWordValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder);
int16_t GetIntValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder);
uint32_t GetDWordValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder);
int32_t GetDIntValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder);
float GetRealValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder);

} // namespace zorva

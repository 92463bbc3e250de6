/*
 * Builds 16-bit and 32-bit numbers from raw register bytes. GetWordValue settles the byte order,
 * GetDWordValue joins two of its words by the word order, and the signed and float decoders
 * reinterpret those bits unchanged. The caller must supply two readable bytes from the offset, or
 * four for a 32-bit value.
 */
#include "comm/ValueDecoders.h"

#include <bit>

namespace zorva {

uint16_t GetWordValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder)
{
    const uint8_t b0 = bytes[offset];
    const uint8_t b1 = bytes[offset + 1];
    if (byteOrder == ToField(DataOrder::Standard))
        return static_cast<uint16_t>(b0 << 8 | b1);
    return static_cast<uint16_t>(b1 << 8 | b0);
}

int16_t GetIntValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder)
{
    return static_cast<int16_t>(GetWordValue(bytes, offset, byteOrder));
}

uint32_t GetDWordValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder)
{
    const uint32_t first = GetWordValue(bytes, offset, byteOrder);
    const uint32_t second = GetWordValue(bytes, offset + 2, byteOrder);
    // The later register is the high half here: bytes 12 34 56 78 with standard byte order give
    // 0x56781234.
    if (wordOrder == ToField(DataOrder::Standard))
        return second << 16 | first;
    return first << 16 | second;
}

int32_t GetDIntValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder)
{
    return static_cast<int32_t>(GetDWordValue(bytes, offset, byteOrder, wordOrder));
}

float GetRealValue(const uint8_t *bytes, uint32_t offset, uint32_t byteOrder, uint32_t wordOrder)
{
    return std::bit_cast<float>(GetDWordValue(bytes, offset, byteOrder, wordOrder));
}

} // namespace zorva

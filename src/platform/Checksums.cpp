/*
 * Computes the checksums over byte buffers and converts single bytes to and from hexadecimal text.
 * The 16-bit CRC uses a table built at compile time, so each byte costs one lookup, and the
 * hexadecimal helpers work one byte at a time.
 */
#include "platform/Checksums.h"

#include <zlib.h>

#include <array>

namespace zorva {

namespace {

// The reflected 0xA001 table; the two byte tables of the serial-line recommendation are its
// halves.
constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        // One step per bit of the index: entry 1 ends as 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> Crc16Table = MakeCrc16Table();

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

uint32_t Crc32(const uint8_t *bytes, uint16_t length)
{
    // zlib's crc32 is the same reflected 0xEDB88320 CRC with the same start and final complement.
    return static_cast<uint32_t>(crc32(0L, bytes, length));
}

uint16_t ModbusCrc16(const uint8_t *bytes, uint16_t length)
{
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ Crc16Table[(crc ^ bytes[i]) & 0xFF]);
    // Swaps the register's bytes: 0x1234 is returned as 0x3412.
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

uint8_t ModbusLrc(const uint8_t *bytes, uint16_t length)
{
    uint8_t sum = 0;
    for (uint16_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    // Sum and result wrap at 8 bits: bytes 0x01 and 0x03 give 0xFC, and adding that to the sum
    // gives 0.
    return static_cast<uint8_t>(-sum);
}

uint32_t WriteByteAsHex(uint8_t *buffer, uint32_t position, uint8_t byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    // High digit first, so 0x3A becomes '3' and 'A'. The buffer needs room for both characters.
    buffer[position] = static_cast<uint8_t>(Digits[byte >> 4]);
    buffer[position + 1] = static_cast<uint8_t>(Digits[byte & 0x0F]);
    return 2;
}

int HexPairToByte(char first, char second)
{
    const int high = HexDigitValue(first);
    const int low = HexDigitValue(second);
    if (high < 0 || low < 0)
        return -1;
    // '3' and 'a' give 3 * 16 + 10 = 58.
    return high * 16 + low;
}

} // namespace zorva

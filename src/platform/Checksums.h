#pragma once

// Checksums of the Modbus serial framings and of the project file, and the hexadecimal helpers
// of Modbus ASCII.

#include <QString>

#include <cstdint>

namespace zorva {

// IEEE 802.3 CRC-32 of the first `length` bytes; the length is 16-bit, as the project file's
// checksum relies on.
uint32_t Crc32(const uint8_t *bytes, uint16_t length);

// CRC-16/MODBUS arranged for the wire: the high byte of the result is the byte sent first (the
// low-order byte of the CRC register). A length of 0 gives 0xFFFF.
uint16_t ModbusCrc16(const uint8_t *bytes, uint16_t length);

// Modbus ASCII longitudinal redundancy check: the two's complement of the byte sum.
uint8_t ModbusLrc(const uint8_t *bytes, uint16_t length);

// Writes the byte as two upper-case hexadecimal characters at buffer[position] and
// buffer[position + 1]; returns the number of characters written (2).
uint32_t WriteByteAsHex(uint8_t *buffer, uint32_t position, uint8_t byte);

// The value 0..255 of two hexadecimal digits (either case), the first one high; -1 when either
// character is not a hexadecimal digit.
int HexPairToByte(char first, char second);

} // namespace zorva

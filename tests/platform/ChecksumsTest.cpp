/*
 * Compares the checksum and hex helpers with fixed results, so a change of start value, byte order
 * or accepted digits shows as a mismatch. The same nine ASCII digits feed all three checksums, and
 * empty input is covered too.
 */
#include "platform/Checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zorva {
namespace {

struct ChecksumCase {
    std::vector<uint8_t> bytes;
    uint16_t crc16;
    uint8_t lrc;
};

std::vector<uint8_t> Digits()
{
    const char *text = "123456789";
    return std::vector<uint8_t>(text, text + 9);
}

TEST(Checksums, ModbusCrc16AndLrcVectors)
{
    // The CRC has its two bytes swapped against the usual notation: the digits give 0x374B, not
    // 0x4B37. The LRC is the negated byte sum: 01+03+02 is 06, which gives FA.
    const ChecksumCase cases[] = {
        {Digits(), 0x374B, 0x23},
        {{}, 0xFFFF, 0x00},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, 0xC40B, 0xFA},
        {{0x11, 0x04, 0x01, 0x2C, 0x00, 0x12}, 0xB2A2, 0xAC},
        {{0x01, 0x83, 0x02}, 0xC0F1, 0x7A},
        {{0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x14}, 0xDA3E, 0xDA},
    };
    for (const ChecksumCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ModbusCrc16(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())), c.crc16);
        EXPECT_EQ(ModbusLrc(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())), c.lrc);
    }
}

TEST(Checksums, Crc32Vectors)
{
    const std::vector<uint8_t> digits = Digits();
    EXPECT_EQ(Crc32(digits.data(), 9), 0xCBF43926u);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Crc32(abc, 3), 0x352441C2u);
    EXPECT_EQ(Crc32(abc, 0), 0x00000000u);
}

TEST(Checksums, WriteByteAsHexWritesTwoUpperCaseDigits)
{
    const std::pair<uint8_t, const char *> cases[] = {{0x00, "00"}, {0x0A, "0A"}, {0x2C, "2C"}, {0xFF, "FF"}};
    for (const auto &[byte, text] : cases) {
        // The dots on both sides show that nothing outside the two digits is written.
        uint8_t buffer[4] = {'.', '.', '.', '.'};
        EXPECT_EQ(WriteByteAsHex(buffer, 1, byte), 2u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), std::string(".") + text + ".");
    }
}

TEST(Checksums, HexPairToByte)
{
    // The refused characters include the neighbours of the valid ranges: ':' follows '9', '@'
    // precedes 'A' and 'G' follows 'F'.
    const std::pair<const char *, int> cases[] = {
        {"2C", 44}, {"2c", 44}, {"00", 0}, {"FF", 255}, {"fa", 250}, {"9A", 154},
        {"G1", -1}, {"1:", -1}, {"0x", -1}, {"@0", -1}, {"0g", -1}, {" 1", -1},
    };
    for (const auto &[pair, value] : cases)
        EXPECT_EQ(HexPairToByte(pair[0], pair[1]), value) << pair;
}

} // namespace
} // namespace zorva

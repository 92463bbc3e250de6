/*
 * Checks how the numeric fields of a serial slot become port settings. One index is looked up
 * separately as baud rate, parity, stop bits and data bits. A whole slot record is then resolved
 * against an ini file to the settings of a real port.
 */
#include "comm/SerialSlots.h"

#include "TestSupport.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include <ostream>

namespace zorva {
namespace {

struct LineCase {
    uint32_t index;
    qint32 baud;
    SerialParity parity;
    SerialStopBits stop;
    int dataBits;
};

// Has to stay in the namespace of LineCase, because the test library finds it by argument lookup
// when it prints a parameter.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << "index " << c.index;
}

class SerialSlotLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SerialSlotLine, IndexesMapOntoThePortAndOutOfRangeTakesTheDefault)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(BaudRateFromIndex(c.index), c.baud);
    EXPECT_EQ(ParityFromIndex(c.index), c.parity);
    EXPECT_EQ(StopBitsFromIndex(c.index), c.stop);
    EXPECT_EQ(ByteSizeFromIndex(c.index), c.dataBits);
}

// Each list has its own length. Stop bits end at index 2, so 3 and 4 already give One, while the
// other three lists run to 4. From 5 on all four give their defaults: 9600, None, One and 8.
INSTANTIATE_TEST_SUITE_P(
    Indexes, SerialSlotLine,
    ::testing::Values(LineCase{0, 9600, SerialParity::None, SerialStopBits::One, 4},
                      LineCase{1, 19200, SerialParity::Odd, SerialStopBits::OneAndHalf, 5},
                      LineCase{2, 38400, SerialParity::Even, SerialStopBits::Two, 6},
                      LineCase{3, 57600, SerialParity::Mark, SerialStopBits::One, 7},
                      LineCase{4, 115200, SerialParity::Space, SerialStopBits::One, 8},
                      LineCase{5, 9600, SerialParity::None, SerialStopBits::One, 8},
                      LineCase{9, 9600, SerialParity::None, SerialStopBits::One, 8},
                      LineCase{0xFFFFFFFFu, 9600, SerialParity::None, SerialStopBits::One, 8}));

TEST(SerialSlotPort, ComesFromConfigOrTheNumberedDevice)
{
    const test::ScopedWorkFolder work;
    IniFile config(QDir::current().filePath(QStringLiteral("config.ini")));
    config.WriteString(QStringLiteral("Ports"), QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB7"));

    // The stored port counts from zero, so 98 gives 99. Bits above the low part are dropped:
    // 0x10002 gives 3, as 2 would.
    EXPECT_EQ(SerialPortNumber(SlotRecord{1, 0, 0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(SerialPortNumber(SlotRecord{1, 98, 0, 0, 0, 0, 0}), 99);
    EXPECT_EQ(SerialPortNumber(SlotRecord{1, 0x10002, 0, 0, 0, 0, 0}), 3);

    // Stored port 2 is number 3, so the Ports entry COM3 supplies the device. In the last check
    // port 1 has no entry, and the device falls back to ttyS1, numbered as stored.
    const SerialSettings configured = SlotSerialSettings(SlotRecord{1, 2, 4, 3, 2, 2, 1}, config);
    EXPECT_EQ(configured.device, QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(configured.baudRate, 115200);
    EXPECT_EQ(configured.dataBits, 7);
    EXPECT_EQ(configured.stopBits, SerialStopBits::Two);
    EXPECT_EQ(configured.parity, SerialParity::Even);
    EXPECT_EQ(SlotSerialSettings(SlotRecord{1, 1, 0, 4, 0, 0, 0}, config).device, QStringLiteral("/dev/ttyS1"));
}

} // namespace
} // namespace zorva

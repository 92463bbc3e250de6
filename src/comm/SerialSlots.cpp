/*
 * Turns the indices stored in a slot record into line settings by table lookup. SlotSerialSettings
 * runs all the lookups and resolves the device path from the configuration. The lookups share one
 * bounds-checked helper, keep no state and may be called in any order.
 */
#include "comm/SerialSlots.h"

#include "platform/IniFile.h"

#include <array>

namespace zorva {

namespace {

// N comes from the table's own type, so the bound follows a table that grows. In a table of five,
// index 4 is the last entry and index 5 gives the fallback.
template <typename T, std::size_t N>
T FromIndex(const std::array<T, N> &values, uint32_t index, T fallback)
{
    return index < N ? values[index] : fallback;
}

} // namespace

qint32 BaudRateFromIndex(uint32_t index)
{
    static constexpr std::array<qint32, 5> Rates = {9600, 19200, 38400, 57600, 115200};
    return FromIndex(Rates, index, 9600);
}

SerialParity ParityFromIndex(uint32_t index)
{
    static constexpr std::array<SerialParity, 5> Parities = {SerialParity::None, SerialParity::Odd, SerialParity::Even,
                                                             SerialParity::Mark, SerialParity::Space};
    return FromIndex(Parities, index, SerialParity::None);
}

SerialStopBits StopBitsFromIndex(uint32_t index)
{
    static constexpr std::array<SerialStopBits, 3> StopBits = {SerialStopBits::One, SerialStopBits::OneAndHalf,
                                                               SerialStopBits::Two};
    return FromIndex(StopBits, index, SerialStopBits::One);
}

int ByteSizeFromIndex(uint32_t index)
{
    static constexpr std::array<int, 5> Sizes = {4, 5, 6, 7, 8};
    return FromIndex(Sizes, index, 8);
}

int SerialPortNumber(const SlotRecord &slot)
{
    // The mask drops the high bits before the addition, so the result stays within 1 to 65536: a
    // `com` of 0x00010002 gives 3.
    return static_cast<int>(slot.com & 0xFFFF) + 1;
}

SerialSettings SlotSerialSettings(const SlotRecord &slot, const IniFile &config)
{
    SerialSettings settings;
    settings.device = SerialDevicePath(SerialPortNumber(slot), config);
    settings.baudRate = BaudRateFromIndex(slot.baudrate);
    settings.stopBits = StopBitsFromIndex(slot.stop);
    settings.dataBits = ByteSizeFromIndex(slot.data);
    settings.parity = ParityFromIndex(slot.parity);
    return settings;
}

} // namespace zorva

#pragma once

// Names for the numbers that the coded fields of the records hold. The fields stay uint32_t, as
// the project file stores them; code compares a field with ToField(name), or reads it as a name
// with FieldAs<Name>(field), so that the meaning of each number is written down once. A field read
// from a file may hold a number with no name: a switch over FieldAs needs its default.

#include <cstdint>
#include <type_traits>

namespace zorva {

// ComponentRecord::ModbusType, per value: what its registers hold.
enum class ModbusDataType : uint32_t {
    Word = 0,  // unsigned 16 bits, one register
    Int = 1,   // signed 16 bits, one register
    DWord = 2, // unsigned 32 bits, two registers
    DInt = 3,  // signed 32 bits, two registers
    Real = 4,  // 32-bit float, two registers
};

// ComponentRecord::ModbusFunction, per value: which registers are read. The function code on
// the wire is the stored number + 3: 0x03 "Read Holding Registers", 0x04 "Read Input Registers".
enum class ReadFunction : uint32_t {
    HoldingRegisters = 0,
    InputRegisters = 1,
};

// ComponentRecord::Protocol. A device with a higher number is not polled.
enum class ModbusProtocol : uint32_t {
    Rtu = 0,
    Ascii = 1,
    Tcp = 2,
};

// ComponentRecord::Byte, the order of the two bytes in a register (standard: high byte first),
// and ComponentRecord::Register, the order of the two registers of a 32-bit value (standard:
// low-order register first). Any number but Standard counts as reversed.
enum class DataOrder : uint32_t {
    Standard = 0,
    Reversed = 1,
};

// ComponentRecord::CorectType, per value: the last step of the value pipeline, with the value's
// CorectCoeff. Any other number corrects nothing.
enum class CorrectionType : uint32_t {
    None = 0,
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Divide = 4,
};

// ProjectRecord::trans_echo: which frames the terminal window shows besides its messages.
enum class EchoMode : uint32_t {
    MessagesOnly = 0,
    Tx = 1,
    Rx = 2,
    TxRx = 3,
};

// The stored number of a name.
template <typename Code>
    requires std::is_enum_v<Code>
constexpr std::underlying_type_t<Code> ToField(Code code)
{
    return static_cast<std::underlying_type_t<Code>>(code);
}

// A stored number as a name; the number may have no name.
template <typename Code>
    requires std::is_enum_v<Code>
constexpr Code FieldAs(std::underlying_type_t<Code> field)
{
    return static_cast<Code>(field);
}

// Whether the terminal shows the frames sent, and the frames received, under a trans_echo.
constexpr bool EchoesTx(uint32_t echo)
{
    return echo == ToField(EchoMode::Tx) || echo == ToField(EchoMode::TxRx);
}
constexpr bool EchoesRx(uint32_t echo)
{
    return echo == ToField(EchoMode::Rx) || echo == ToField(EchoMode::TxRx);
}

} // namespace zorva

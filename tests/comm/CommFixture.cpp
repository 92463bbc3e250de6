/*
 * Puts the Modbus master's global state back to a known start and builds the frames that the tests
 * feed it. A test adds devices to Project, then opens a request, which builds the queues from
 * those devices, and then hands a frame to the real parser or checker. Results appear in the
 * recording hooks and in the global tables, so a case that runs after another needs SetUp first.
 */
#include "CommFixture.h"

#include "platform/Checksums.h"

#include <QByteArray>

#include <cstring>
#include <iterator>

namespace zorva {

void PrintTo(ReplyRejection rejection, std::ostream *os)
{
    // Indexed by the enumerator's value, so the order of the names must follow the enum; a value
    // past the end prints "?".
    static constexpr const char *Names[] = {"None", "Length", "Framing", "Checksum", "Unit", "Function", "ByteCount"};
    const auto index = static_cast<size_t>(rejection);
    *os << (index < std::size(Names) ? Names[index] : "?");
}

} // namespace zorva

namespace zorva::test {

void CommTest::SetUp()
{
    hooks = FakeHooks{};
    std::memset(&Project, 0, sizeof Project);
    ResetCommRuntime();
    for (SlotState &state : SlotStates)
        state.FrameGap = 2;
    for (auto &row : CurrentValues)
        for (auto &value : row)
            value.store(0.0f);
}

ComponentRecord &CommTest::AddDevice(uint32_t protocol, uint32_t slot, uint32_t address,
                                     const std::vector<ValueSpec> &values)
{
    return AppendDevice(Project, protocol, slot, address, values);
}

void CommTest::OpenRequest(uint32_t slot, uint32_t index)
{
    // The queues are built from Project here, so devices must be added first. States of other
    // slots are left alone, which lets a test hold requests open on two slots at once.
    BuildRequestQueues();
    SlotState &state = SlotStates[slot];
    state.SlotBusy = true;
    state.RequestIndex = index;
    state.PolledDevice = RequestQueues[slot].Entries[index].Device;
    // An arbitrary nonzero start: tests tell an accepted reply, which brings it to 0, from a bad
    // frame, which leaves it at 100.
    state.ReplyTimeoutCountdown = 100;
}

void CommTest::Parse(uint32_t slot, const std::vector<uint8_t> &frame)
{
    ParseReply(frame.data(), static_cast<uint16_t>(frame.size()), slot, hooks);
}

ReplyRejection CommTest::Rejection(uint32_t slot, const std::vector<uint8_t> &frame) const
{
    const RequestEntry &entry = RequestQueues[slot].Entries[SlotStates[slot].RequestIndex];
    uint8_t scratch[MaxUnitPduLength];
    return CheckReply(*FramingFor(Project.Components[entry.Device].Protocol), ReadRequestFor(entry), frame.data(),
                      static_cast<uint32_t>(frame.size()), scratch)
        .Rejection;
}

std::vector<ValueSpec> NineReals()
{
    std::vector<ValueSpec> values;
    // A REAL takes two registers, hence the step of 2; the nine span 18 registers, 300 to 317.
    for (uint32_t v = 0; v < 9; ++v)
        values.push_back({4, 1, 300 + 2 * v});
    return values;
}

std::vector<uint8_t> Hex(const char *text)
{
    const QByteArray bytes = QByteArray::fromHex(text);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Text(const char *text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

std::vector<uint8_t> RtuFrame(const std::vector<uint8_t> &unitPdu)
{
    std::vector<uint8_t> frame = unitPdu;
    const uint16_t crc = ModbusCrc16(unitPdu.data(), static_cast<uint16_t>(unitPdu.size()));
    // The high half of the helper's result goes out first, matching literal frames such as 01 03
    // 00 00 00 02 C4 0B.
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    return frame;
}

std::vector<uint8_t> AsciiFrame(const std::vector<uint8_t> &unitPdu)
{
    QByteArray text = ":";
    QByteArray bytes(reinterpret_cast<const char *>(unitPdu.data()), static_cast<qsizetype>(unitPdu.size()));
    // The LRC is added before the hex conversion so that it becomes the last digit pair: 01 03 00
    // 00 00 02 sums to 6, giving FA.
    bytes.append(static_cast<char>(ModbusLrc(unitPdu.data(), static_cast<uint16_t>(unitPdu.size()))));
    text += bytes.toHex().toUpper();
    text += "\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> TcpFrame(const std::vector<uint8_t> &unitPdu)
{
    const auto length = unitPdu.size();
    std::vector<uint8_t> frame = {0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    frame.insert(frame.end(), unitPdu.begin(), unitPdu.end());
    return frame;
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> frame, size_t index, uint8_t byte)
{
    // The index is not checked and must lie inside the frame.
    frame[index] = byte;
    return frame;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> frame, size_t length)
{
    frame.resize(length);
    return frame;
}

} // namespace zorva::test

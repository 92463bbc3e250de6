#pragma once

// A clean Modbus master for each test: empty project, queues, slot states and run-time tables,
// and hooks that record what the master asks of the polling sequence.

#include "DeviceBuilder.h"

#include "comm/ModbusFraming.h"
#include "comm/Transmision.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace zorva {

// Rejections by name in failure messages.
void PrintTo(ReplyRejection rejection, std::ostream *os);

} // namespace zorva

namespace zorva::test {

class FakeHooks : public PollingHooks {
public:
    struct SentFrame {
        uint32_t slot;
        uint32_t device;
        std::vector<uint8_t> frame;
    };

    void AddTerminalLine(uint32_t slot, const QString &line) override { lines.emplace_back(slot, line); }
    void SendFrame(uint32_t slot, uint32_t device, const uint8_t *frame, uint32_t length) override
    {
        sent.push_back({slot, device, std::vector<uint8_t>(frame, frame + length)});
    }
    void ValuesChanged() override { ++valuesChanged; }
    void NextRequest(uint32_t slot) override { nextRequests.push_back(slot); }
    DateTimeValue Now() override { return 45000.5; }

    std::vector<std::pair<uint32_t, QString>> lines;
    std::vector<SentFrame> sent;
    std::vector<uint32_t> nextRequests;
    int valuesChanged = 0;
};

using ValueSpec = TestValue;

class CommTest : public ::testing::Test {
protected:
    // Also called at the start of each case of a table.
    void SetUp() override;

    // Appends a device to Project with its values at the given registers.
    ComponentRecord &AddDevice(uint32_t protocol, uint32_t slot, uint32_t address,
                               const std::vector<ValueSpec> &values);
    // Builds the queues and makes request `index` of the slot the open one, as the polling
    // sequence does after sending it.
    void OpenRequest(uint32_t slot, uint32_t index = 0);
    void Parse(uint32_t slot, const std::vector<uint8_t> &frame);
    // Why CheckReply turns the frame down as an answer to the slot's open request (None when it
    // does not).
    ReplyRejection Rejection(uint32_t slot, const std::vector<uint8_t> &frame) const;

    FakeHooks hooks;
};

// Nine REAL values at input registers 300, 302, ... 316.
std::vector<ValueSpec> NineReals();

// Bytes from text such as "01 03 04 00 0A"; characters that are not hex digits are skipped.
std::vector<uint8_t> Hex(const char *text);
// Bytes of plain text, for ASCII frames.
std::vector<uint8_t> Text(const char *text);
// Complete reply frames around unit and PDU bytes, built with the checksum helpers.
std::vector<uint8_t> RtuFrame(const std::vector<uint8_t> &unitPdu);
std::vector<uint8_t> AsciiFrame(const std::vector<uint8_t> &unitPdu);
std::vector<uint8_t> TcpFrame(const std::vector<uint8_t> &unitPdu);
// A frame with one byte changed, or cut to a length.
std::vector<uint8_t> WithByte(std::vector<uint8_t> frame, size_t index, uint8_t byte);
std::vector<uint8_t> Truncated(std::vector<uint8_t> frame, size_t length);

} // namespace zorva::test

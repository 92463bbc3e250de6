#pragma once

// The one way the tests make device records: a named device with its values at given registers,
// in the look the view tests tell the display states apart by.

#include "record/Myproject.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zorva::test {

struct TestValue {
    uint32_t type = 0;     // 0 WORD .. 4 REAL
    uint32_t function = 0; // 0 holding, 1 input
    uint32_t reg = 0;
};

// Colours that tell the four display states of each colour array apart.
uint32_t StateColour(int array, uint32_t state);

struct DeviceShape {
    uint32_t count = 1;
    uint32_t size = 0;
    uint32_t fontSize = 0;
    uint32_t panelWidth = 0;
};

// A device of the shape: "Urządzenie n", values "Wartość v" in "bar" with v - 1 decimals (at most
// 2), no threshold set (hysteresis 0), every value in the indicator boxes, the colours of
// StateColour.
ComponentRecord MakeDevice(const DeviceShape &shape, int n = 1);

// Appends a device polled over `protocol` on `slot` from unit `address`, with one value per entry
// at its register (a reply timeout of 1 s, generous for a slave on a loaded machine); named "D"
// and its index.
ComponentRecord &AppendDevice(ProjectRecord &record, uint32_t protocol, uint32_t slot, uint32_t address,
                              const std::vector<TestValue> &values);
// The same on the Ethernet slot, at 127.0.0.1 and the port.
ComponentRecord &AppendTcpDevice(ProjectRecord &record, uint32_t address, uint16_t port,
                                 const std::vector<TestValue> &values);

} // namespace zorva::test

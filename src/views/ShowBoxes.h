#pragma once

// The indicator boxes of the device values, in the scroll box of the indicator view.

#include <cstdint>

class QWidget;

namespace zorva {

struct ComponentRecord;
struct DeviceControls;

// Box width in pixels for the project's ValueShowWidth index.
uint32_t GetShowBoxWidth(uint32_t index);

// The scrolled area of ValueBox that holds the boxes; made on first use.
QWidget *ShowBoxArea();
// The nine boxes of a device with their labels, hidden until styled.
void CreateShowBoxes(DeviceControls &controls, uint32_t device);
// Destroys one device's boxes.
void DisposeShowBoxes(DeviceControls &controls);
// Texts, fonts, colours and visibility of a device's boxes from its record.
void StyleShowBoxes(DeviceControls &controls, const ComponentRecord &component);

// Places and sizes the boxes of every device value.
void LayoutShowBoxes();
// Destroys the boxes of every device.
void DestroyShowBoxes();

} // namespace zorva

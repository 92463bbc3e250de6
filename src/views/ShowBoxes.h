#pragma once

// The indicator boxes of the device values.

namespace zorva {

// Places and sizes the boxes of every device value.
void LayoutShowBoxes();
// Destroys the boxes of devices 0 .. DeviceCount - 1.
void DestroyShowBoxes();

} // namespace zorva

#pragma once

// The map area: its size and background, and the removal of one device.

#include <cstdint>

namespace zorva {

// Sizes the map from the project and loads or clears its background picture.
void LoadMapBackground();
// Removes device `index` (below DeviceCount) from the project and rebuilds the views.
void DeleteComponent(uint32_t index);

} // namespace zorva

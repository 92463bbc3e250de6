#pragma once

// The device panels on the map: one panel per device with its labels, found by generated names.

namespace zorva {

// Creates the panels of devices 0 .. DeviceCount - 1; the caller has destroyed the earlier ones.
void CreateAllComponentPanels();
// Destroys the panels of devices 0 .. DeviceCount - 1.
void DestroyComponentPanels();
// Stores each device panel's position on the map into its device record.
void SavePanelPositions();

} // namespace zorva

#pragma once

// The map area: its size, position and background, and the removal of one device.

#include <QPoint>
#include <QSize>

#include <cstdint>

namespace zorva {

// The map's place for a proposed top-left corner: never right of or below the page's origin,
// and never leaving a gap at the page's right or bottom edge, which wins when the map is smaller.
QPoint ClampMapPosition(QPoint proposed, QSize page, QSize map);
// Moves MapPanel to the clamped position within PageMapPanel.
void MoveMapPanel(int left, int top);

// Sizes the map from the project and loads its background picture, or leaves it without one.
void LoadMapBackground();

} // namespace zorva

#pragma once

// The project tree: groups, subgroups, devices and values.

#include <QString>

#include <cstdint>

namespace zorva {

// Rebuilds the tree from the open project while the tree is visible.
void BuildProjectTree();
// The value redraw's write into the tree: the value node's text (when values are shown in the
// tree) and its image for the display state; nothing when the value has no node in the tree.
void UpdateTreeValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state);

} // namespace zorva

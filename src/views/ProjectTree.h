#pragma once

// The project tree: groups, subgroups, devices and values.

#include <QString>

#include <cstdint>

class QTreeWidgetItem;

namespace zorva {

// Rebuilds the tree from the open project while the tree is visible.
void BuildProjectTree();
// The value redraw's write into the tree: the value node's text (when values are shown in the
// tree) and its image for the display state; nothing when the value has no node in the tree.
// From another thread it is posted to the main thread.
void UpdateTreeValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state);

// The node of a device value in the current tree; null when the last build gave it none.
QTreeWidgetItem *ValueNodeOf(uint32_t device, uint32_t value);

// Images of the tree: group, subgroup, device, then a value in each display state.
enum TreeImage : int {
    TreeImageGroup = 0,
    TreeImageSubGroup = 1,
    TreeImageDevice = 2,
    TreeImageValue = 3, // + the value's display state
};
inline constexpr int TreeImageCount = 7;
// Each node keeps the index of its image under this item data role.
inline constexpr int TreeImageRole = Qt::UserRole;

} // namespace zorva

#pragma once

// The project tree: groups, subgroups, devices and values.

namespace zorva {

// Rebuilds the tree from the open project while the tree is visible.
void BuildProjectTree();

} // namespace zorva

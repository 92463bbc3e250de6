#include "views/ProjectTree.h"

namespace zorva {

// The tree comes with the tree view's work.
void BuildProjectTree()
{
}

void UpdateTreeValueNode(uint32_t, uint32_t, const QString &, uint32_t)
{
}

} // namespace zorva

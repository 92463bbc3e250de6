#include "views/ProjectTree.h"

namespace zorva {

// The tree comes with the tree view's work.
void BuildProjectTree()
{
}

} // namespace zorva

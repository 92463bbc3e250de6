#include "views/ShowBoxes.h"

namespace zorva {

// The boxes come with the indicator view's work.
void LayoutShowBoxes()
{
}

void DestroyShowBoxes()
{
}

} // namespace zorva

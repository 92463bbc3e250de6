#include "views/MapArea.h"

namespace zorva {

// The map's size, background and device removal come with the map's work.
void LoadMapBackground()
{
}

void DeleteComponent(uint32_t)
{
}

} // namespace zorva

#include "views/ComponentPanels.h"

namespace zorva {

// The panels come with the map's work.
void CreateAllComponentPanels()
{
}

void DestroyComponentPanels()
{
}

void SavePanelPositions()
{
}

} // namespace zorva

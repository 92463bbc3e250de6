#include "project/Main.h"

namespace zorva {

// The reset of one device's MIN/MAX comes with the MIN/MAX work.
void TFMain::PopupMenuComponent_ClearMinMaxClick()
{
}

} // namespace zorva

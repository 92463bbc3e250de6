#include "views/ViewWidgets.h"

namespace zorva {

namespace {

ViewWidgets *Installed = nullptr;

} // namespace

void SetViewWidgets(ViewWidgets *widgets)
{
    Installed = widgets;
    // Handed over, they are drawn as they are found.
    if (widgets) {
        for (auto &device : widgets->Drawn)
            for (ViewWidgets::DrawnValue &value : device)
                value.drawn = false;
    }
}

ViewWidgets *Widgets()
{
    return Installed;
}

} // namespace zorva

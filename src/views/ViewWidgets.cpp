#include "views/ViewWidgets.h"

namespace zorva {

namespace {

ViewWidgets *Installed = nullptr;

} // namespace

void SetViewWidgets(ViewWidgets *widgets)
{
    Installed = widgets;
}

ViewWidgets *Widgets()
{
    return Installed;
}

} // namespace zorva

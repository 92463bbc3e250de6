#include "recording/HtmlPage.h"

namespace zorva {

// The page comes with the export work.
void ExportHtmlPage(DateTimeValue)
{
}

} // namespace zorva

// The main window's export commands of the map's popup menu.

#include "project/Eksport.h"
#include "project/Main.h"

namespace zorva {

void TFMain::Eksportujdoxml1Click()
{
    ExportSensorsXml();
}

void TFMain::Eksportujdodev1Click()
{
    FEksport->show();
    FEksport->raise();
}

void TFMain::Eksportujdocsv1Click()
{
    ExportDevConfigCsv();
}

} // namespace zorva

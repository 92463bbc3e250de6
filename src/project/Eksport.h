#pragma once

// The exports of the map's popup menu and the gateway export dialog. Each export writes from a
// copy of the project on the files lane; on the main thread it then shows its success message and
// opens the project folder, or, when a file could not be written, shows which one and opens
// nothing.

#include "platform/ProgramForm.h"
#include "recording/GatewayExport.h"

#include <functional>

class QComboBox;
class QPushButton;

namespace zorva {

class TFEksport : public ProgramForm {
    Q_OBJECT
public:
    explicit TFEksport(QWidget *mainWindow);

    // The gateway's slot, address and short-name pattern as chosen.
    GatewaySettings Selection() const;
    // Runs the export; the dialog closes when both files were written and stays open when not.
    void OkButtonClick();

    QComboBox *EksportSlot;
    QComboBox *EksportAddress;
    QComboBox *EksportName;
    QPushButton *OkButton;
};

// "sensors_export.xml" and "dev_config.csv" of the current project.
void ExportSensorsXml();
void ExportDevConfigCsv();
// The gateway device list and the converted project, with the choices of the dialog; `done` gets
// whether both were written.
void ExportDevFile(const GatewaySettings &settings, std::function<void(bool)> done = {});

} // namespace zorva

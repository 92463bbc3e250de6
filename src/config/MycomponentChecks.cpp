// The device editor's "Zapisz": the two phases of the field map, the checks beyond single fields,
// and the store of a device that passed them.

#include "config/Mycomponent.h"

#include "config/MycomponentParts.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "record/Groups.h"
#include "record/Myproject.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/MinMaxReset.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"
#include "views/ViewWidgets.h"

#include <QLabel>
#include <QLineEdit>

#include <cstring>

namespace zorva {

namespace {

// The handlers that clear a field's mark leave this label alone, so the count of the last attempt
// stays visible while the operator corrects entries. LoadComponentToForm and
// SetNewComponentDefaults hide it again.
void ShowErrorCount(TFComponent &editor, int32_t errors)
{
    editor.ErrorLabel->setText(QStringLiteral("Błędy: ") + QString::number(errors));
    editor.ErrorLabel->setVisible(true);
}

} // namespace

// ReadPhase calls this in phase B, and only for a row whose phase B fields were read without
// error, so the numbers compared here are real entries. One row can add two errors, one for each
// check.
void CheckValueRow(TFComponent &editor, const ComponentRecord &working, int r, int32_t &errors)
{
    // The value pipeline divides by these: a scaling over an empty input range and a division by
    // zero have no result.
    const TFComponent::ValueRow &row = editor.Rows[r];
    // An unscaled row keeps InMin and InMax at zero because its edits are not read, so the Scale
    // test must stay or 0 == 0 would reject that row. Both edits are marked, but they count as one
    // error.
    if (working.Scale[r] && working.InMin[r] == working.InMax[r]) {
        MarkField(row.InMin, ErrorMarkColor);
        MarkField(row.InMax, ErrorMarkColor);
        ++errors;
    }
    // The coefficient is zero whenever the row has no correction, so zero is an error only for
    // Divide.
    if (working.CorectType[r] == static_cast<uint32_t>(CorrectionType::Divide) && working.CorectCoeff[r] == 0.0f) {
        MarkField(row.CorectCoeff, ErrorMarkColor);
        ++errors;
    }
}

void TFComponent::OkButtonClick()
{
    StoreDevice();
}

// Returns true only once the record is in the project. Each false return comes before the first
// change to Project and leaves the dialog open.
bool TFComponent::StoreDevice()
{
    // The editor of a new device stays open while other commands may fill the device table.
    if (NewComponent && Project.DeviceCount >= MaxDevices) {
        ShowMessage(QStringLiteral("Projekt zawiera już %1 urządzeń. Nie można dodać kolejnego urządzenia.")
                        .arg(MaxDevices),
                    QStringLiteral("Dodaj urządzenie"), DialogButtons::Ok, DialogIcon::Warning);
        return false;
    }
    if (!NewComponent && EditedComponent >= DevicesInUse(Project)) {
        ShowMessage(QStringLiteral("Edytowanego urządzenia nie ma już w projekcie."),
                    QStringLiteral("Edytuj urządzenie"), DialogButtons::Ok, DialogIcon::Warning);
        return false;
    }

    ComponentRecord working;
    // ReadPhase skips fields that do not apply and rows past the chosen count; zeroing first means
    // they are stored as zero and not as stack contents.
    std::memset(&working, 0, sizeof working);
    int32_t errors = 0;
    ReadPhase(Phase::A, *this, working, errors);
    const QPoint click = MapClickPlace ? MapClickPlace() : QPoint();
    working.Left = click.x();
    working.Top = click.y();
    // Phase B is read only after a clean phase A, so its errors first appear on a later attempt.
    if (errors != 0) {
        ShowErrorCount(*this, errors);
        return false;
    }
    ReadPhase(Phase::B, *this, working, errors);
    if (errors != 0) {
        ShowErrorCount(*this, errors);
        return false;
    }

    uint32_t device = EditedComponent;
    if (NewComponent) {
        AddDeviceToGroupCounters(Project, working);
        // The old count is the new index: with 3 devices the record goes to index 3, and the count
        // becomes 4 after the panel is created.
        device = Project.DeviceCount;
        Project.Components[device] = working;
        ClearDeviceRuntimeRows(device, device + 1);
        CreateComponentPanel(working, device, true);
        ++Project.DeviceCount;
    } else {
        ComponentRecord &stored = Project.Components[device];
        // Must run before the stored record is overwritten, since it needs the old group.
        RemoveDeviceFromGroupCounters(Project, stored);
        AddDeviceToGroupCounters(Project, working);
        // The map click places new devices only; an edited one keeps its position.
        working.Top = stored.Top;
        working.Left = stored.Left;
        stored = working;
        CreateComponentPanel(working, device, false);
    }
    BuildProjectTree();
    accept();
    LayoutShowBoxes();
    if (Widgets() && Widgets()->Chart)
        SetupCharts(*Widgets()->Chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
    ResetAllMinMax();
    if (SaveProject)
        SaveProject();
    return true;
}

} // namespace zorva

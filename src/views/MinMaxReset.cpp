/*
 * Carries out the reset commands of the menus. Each checks the permission first, then asks the
 * user, and clears something only after a Yes; a true result from CheckPermission ends the
 * command.
 */
#include "views/MinMaxReset.h"

#include "record/Permission.h"
#include "platform/Dialogs.h"
#include "record/Myproject.h"
#include "views/Charts.h"
#include "views/MinMax.h"
#include "views/Tables.h"

namespace zorva {

namespace {

bool Confirmed(const QString &question, const QString &caption)
{
    return ShowMessage(question, caption, DialogButtons::YesNo, DialogIcon::Question) == DialogResult::Yes;
}

bool ConfirmMinMaxReset()
{
    // The && stops at a refused permission, so the question is not asked then.
    return !CheckPermission(PermResets) &&
           Confirmed(QStringLiteral("Czy na pewno chcesz zresetować wartości MIN / MAX?"),
                     QStringLiteral("Resetuj MIN / MAX"));
}

} // namespace

void ResetAllMinMax()
{
    // Covers the whole table, not just the devices in use; ResetMinMax itself leaves out the
    // redraw for places outside the project.
    for (uint32_t d = 0; d < MaxDevices; ++d)
        for (uint32_t v = 0; v < MaxValues; ++v)
            ResetMinMax(d, v);
}

void ResetAllMinMaxCommand()
{
    if (ConfirmMinMaxReset())
        ResetAllMinMax();
}

void ResetDeviceMinMaxCommand(int32_t device)
{
    if (!ConfirmMinMaxReset() || device < 0)
        return;
    for (uint32_t v = 0; v < MaxValues; ++v)
        ResetMinMax(static_cast<uint32_t>(device), v);
}

void ResetOnlineBufferCommand()
{
    if (CheckPermission(PermResets))
        return;
    if (Confirmed(QStringLiteral("Czy na pewno chcesz zresetować bufor ONLINE?"), QStringLiteral("Resetuj bufor ONLINE")))
        ClearOnlineBuffer();
}

void ResetChartCommand(TimeChart &chart)
{
    // With the chart switched off, neither the permission check nor the question is reached.
    if (!Project.UseChart || CheckPermission(PermResets))
        return;
    if (Confirmed(QStringLiteral("Czy na pewno chcesz zresetować wykres?"), QStringLiteral("Resetuj wykres")))
        ResetCharts(chart, Project);
}

} // namespace zorva

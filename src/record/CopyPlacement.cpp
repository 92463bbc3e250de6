/*
 * Plans a grid of device copies and then adds them to the project record. PlanCopies only computes
 * places, addresses and names, so a caller can look at addressesFit before AppendDeviceCopies
 * changes the record.
 */
#include "record/CopyPlacement.h"

#include "record/Groups.h"
#include "record/Myproject.h"

#include <algorithm>

namespace zorva {

CopyGrid CopyGridLimits(QSize map, QRect panel)
{
    // The rows are limited by the room below the panel's top, as the columns by the room right of
    // its left edge, so that no copy lies beyond the map's bottom.
    const int columns = (map.width() - panel.left()) / (panel.width() + CopySpacing) - 1;
    // With 540 pixels of room and a pitch of 100, 540 / 100 - 1 gives 4 rows, the source's own
    // included.
    const int rows = (map.height() - panel.top()) / (panel.height() + CopySpacing) - 1;
    // At least 1 by 1, which holds just the source and yields no copies.
    return {std::max(columns, 1), std::max(rows, 1)};
}

std::optional<int32_t> ParseStartNumber(const QString &text)
{
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const int32_t number = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString NumberedCopyName(const QString &text, int64_t number)
{
    // Every question mark is replaced: "P?-?" with 7 gives "P7-7". A text without one gives all
    // copies the same name.
    return QString(text).replace(QLatin1Char('?'), QString::number(number));
}

CopyPlan PlanCopies(const CopyRequest &request)
{
    CopyPlan plan{{}, true};
    uint32_t address = request.sourceAddress;
    // 64 bits, so counting on from the largest start number cannot overflow.
    int64_t number = request.startNumber;
    for (int y = 0; y < request.grid.rows; ++y) {
        for (int x = 0; x < request.grid.columns; ++x) {
            if (x == 0 && y == 0)
                continue;
            if (plan.copies.size() >= request.freePlaces)
                return plan;
            CopyPlacement copy{request.panel.left() + (request.panel.width() + CopySpacing) * x,
                               request.panel.top() + (request.panel.height() + CopySpacing) * y,
                               request.sourceAddress, QString()};
            if (request.incrementAddress) {
                // Tested before the increment: a copy following the highest address would exceed
                // it. Planning goes on, and only the flag tells the caller.
                if (address >= MaxUnitAddress)
                    plan.addressesFit = false;
                copy.address = ++address;
            }
            if (!request.nameText.isEmpty())
                copy.name = NumberedCopyName(request.nameText, number++);
            plan.copies.append(copy);
        }
    }
    return plan;
}

uint32_t AppendDeviceCopies(ProjectRecord &record, uint32_t source, const QList<CopyPlacement> &copies)
{
    // The smaller bound keeps the index inside the array even if the stored count is too large.
    if (source >= std::min<uint32_t>(record.DeviceCount, MaxDevices))
        return 0;
    uint32_t appended = 0;
    for (const CopyPlacement &placement : copies) {
        const uint32_t index = record.DeviceCount;
        if (index >= static_cast<uint32_t>(MaxDevices))
            break;
        ComponentRecord &copy = record.Components[index];
        // The whole record is copied first, so whatever is not set below, including the name when
        // the placement has none, stays the source's.
        copy = record.Components[source];
        copy.Left = placement.left;
        copy.Top = placement.top;
        copy.Address = placement.address;
        if (!placement.name.isEmpty())
            CopyStringToWideBuffer(copy.Name, placement.name);
        AddDeviceToGroupCounters(record, copy);
        record.DeviceCount = index + 1;
        ++appended;
    }
    return appended;
}

} // namespace zorva

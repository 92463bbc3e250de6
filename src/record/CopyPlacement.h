#pragma once

// Where the copy command puts its copies: a grid of X columns and Y rows of panels whose top-left
// cell is the source device, filled row by row, each copy with its address and name. Pure
// arithmetic, so it is tested by tables.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorva {

// Panels of a grid lie this many pixels apart.
inline constexpr int CopySpacing = 20;
// A Modbus frame carries the unit address in one byte; 0 is the broadcast address.
inline constexpr uint32_t MaxUnitAddress = 255;

struct CopyGrid {
    int columns;
    int rows;
};

// The largest grid whose copies all lie inside the map, for the source panel's place and size;
// never below 1 x 1 (the source alone), also for a panel close to the map's right or bottom edge.
CopyGrid CopyGridLimits(QSize map, QRect panel);

// The start number of the copies' names: 1 for an empty text, else the text as a signed 32-bit
// integer; nothing when it is not one.
std::optional<int32_t> ParseStartNumber(const QString &text);

// The name text with every "?" replaced by the number; the text itself when it holds no "?".
QString NumberedCopyName(const QString &text, int64_t number);

struct CopyRequest {
    CopyGrid grid;         // as chosen, the source's cell included
    QRect panel;           // the source panel on the map
    uint32_t sourceAddress;
    bool incrementAddress;
    QString nameText;      // empty: every copy keeps the source's name
    int64_t startNumber;
    int freePlaces;        // places left in the device table
};

struct CopyPlacement {
    int left;
    int top;
    uint32_t address;
    QString name; // empty: the source's name
};

struct CopyPlan {
    QList<CopyPlacement> copies; // in the order they are made
    // False when an incremented address would pass MaxUnitAddress: then no copy may be made.
    bool addressesFit;
};

CopyPlan PlanCopies(const CopyRequest &request);

struct ProjectRecord;
// Appends a copy of device `source` at each placement (its place, address and name), counting each
// in its group, as far as the device table has room; gives the number appended.
uint32_t AppendDeviceCopies(ProjectRecord &record, uint32_t source, const QList<CopyPlacement> &copies);

} // namespace zorva

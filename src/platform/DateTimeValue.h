#pragma once

// The platform's date-time: a double of days since 1899-12-30 00:00 local time, the fraction
// being the time of day.

#include <QDateTime>

namespace zorva {

using DateTimeValue = double;

DateTimeValue ToDateTimeValue(const QDateTime &dateTime);
QDateTime FromDateTimeValue(DateTimeValue value);
DateTimeValue NowDateTimeValue();

} // namespace zorva

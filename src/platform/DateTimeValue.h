#pragma once

// The platform's date-time: a double of days since 1899-12-30 00:00 local time, the fraction
// being the time of day.

#include <QDateTime>

namespace zorva {

using DateTimeValue = double;

DateTimeValue ToDateTimeValue(const QDateTime &dateTime);
QDateTime FromDateTimeValue(DateTimeValue value);
DateTimeValue NowDateTimeValue();

// Without TZ in the environment the C library looks at the zone file again on every conversion to
// local time (a stat per call, several microseconds per reply); with TZ naming that file it loads
// the zone once. Call at start, before any thread does.
void KeepLocalTimeZoneLoaded();

} // namespace zorva

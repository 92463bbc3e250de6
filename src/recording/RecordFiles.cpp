#include "recording/RecordFiles.h"

#include <utility>

namespace zorva {

QString LastOnlinePrefix;

namespace {

OnlineRowSink RowSink;

} // namespace

void SetOnlineRowSink(OnlineRowSink sink)
{
    RowSink = std::move(sink);
}

// The row of the online buffer and the chart points; the CSV files come with the recording work.
void RecordOnline(DateTimeValue time)
{
    if (RowSink)
        RowSink(time);
}

} // namespace zorva

#include "views/Tables.h"

namespace zorva {

// The grids come with the tables' work.
void SetupProjectTables()
{
}

void SetupAlarmTable()
{
}

void WriteTableViewValue(uint32_t, uint32_t, const QString &, const QString &)
{
}

} // namespace zorva

#include "views/Tables.h"

namespace zorva {

// The grids come with the tables' work.
void SetupProjectTables()
{
}

void SetupAlarmTable()
{
}

} // namespace zorva

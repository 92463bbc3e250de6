#pragma once

// The field separator of the record files, the program-event file and the reports.

#include <QString>

namespace zorva {

// The separator chosen by the project's file_sep: 0 ";", 1 ",", 2 "."; any other value ";".
QString GetCsvSeparator();

} // namespace zorva

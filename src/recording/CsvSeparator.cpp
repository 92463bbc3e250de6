/*
 * Maps the project's file_sep to a separator string, reading it on each call, so a changed setting
 * applies from the next call.
 */
#include "recording/CsvSeparator.h"

#include "record/Myproject.h"

namespace zorva {

QString GetCsvSeparator()
{
    switch (Project.file_sep) {
    case 1:
        return QStringLiteral(",");
    case 2:
        return QStringLiteral(".");
    default:
        return QStringLiteral(";");
    }
}

} // namespace zorva

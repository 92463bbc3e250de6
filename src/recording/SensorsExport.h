#pragma once

// The two one-shot exports of every measured value of a project for another system: the list of
// sensors "sensors_export.xml" and the device configuration "dev_config.csv". Both are UTF-8
// without a byte-order mark, every line ended by CR LF, values in device order and, within a
// device, in value order. They read the record and change nothing in it.

#include <QByteArray>
#include <QString>

namespace zorva {

struct ProjectRecord;

// "Projects/<name>/sensors_export.xml" and "Projects/<name>/dev_config.csv".
QString SensorsXmlPath(const QString &projectName);
QString DevConfigCsvPath(const QString &projectName);

// The whole text of each file. The XML keeps one element per line; the project's texts in it are
// escaped, so that any name leaves the file well-formed. A CSV field that holds the separator, a
// quote or a line break is quoted (RFC 4180).
QByteArray SensorsXmlText(const ProjectRecord &record);
QByteArray DevConfigCsvText(const ProjectRecord &record);

// Writes the file whole, replacing an old one; false when it could not be written (an old file
// then stays as it was). The project folder must exist: the exports make no folder.
bool WriteSensorsXml(const ProjectRecord &record, const QString &path);
bool WriteDevConfigCsv(const ProjectRecord &record, const QString &path);

} // namespace zorva

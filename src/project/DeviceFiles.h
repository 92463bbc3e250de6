#pragma once

// Device definition files in the device editor: "Devices/" + name + ".cmp", read into and written
// from the editor's controls through their plain form, DeviceTemplate.

#include "record/DeviceTemplate.h"

#include <QString>
#include <QStringList>

namespace zorva {

class TFComponent;

inline const QString DevicesFolder = QStringLiteral("Devices");

// One line for every file of the folder (not a folder), in the order the folder gives them: the
// file name without its last four characters (a name of fewer than four characters whole).
QStringList ListDeviceFiles(const QString &folder);

// The path of the definition file `baseName` + ".cmp" in the folder: the file of that name, else
// one whose name differs only in case, else the path a new file of that name gets.
QString DeviceFilePath(const QString &folder, const QString &baseName);

// Fills the editor's controls from the file (a missing file or key gives the key's default; a list
// position outside its list leaves the list with nothing chosen). The comment and the editor's
// mode are left as they were.
void LoadComponentTemplate(TFComponent &editor, const QString &path);

// The template dialog's texts, written into "MAIN" beside the editor's fields.
struct TemplateHeader {
    QString name;
    QString producer;
    QString website;
    QString description; // one line
};

// Writes what the editor shows into the file (an existing file is updated key by key). False when
// the file cannot be written.
bool WriteComponentTemplate(const TFComponent &editor, const TemplateHeader &header, const QString &path);

} // namespace zorva

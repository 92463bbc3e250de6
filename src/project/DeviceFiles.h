#pragma once

// Device definition files: "Devices/" + name + ".cmp", INI files that hold every setting of one
// device as the device editor shows it, except its map position and its comment.

#include <QList>
#include <QString>

namespace zorva {

class TFComponent;

inline const QString DevicesFolder = QStringLiteral("Devices");

// One definition file of a folder: the line the add dialog lists (the name without its ".cmp")
// and the file's name as the folder holds it.
struct DeviceFileEntry {
    QString line;
    QString fileName;
};

// The files of the folder whose names end in ".cmp" in any case, in the order the folder gives
// them. Folders are not listed.
QList<DeviceFileEntry> ListDeviceFiles(const QString &folder);

// The path of the definition file `baseName` + ".cmp" in the folder: the file of that name, else
// one whose name differs only in case, else the path a new file of that name gets.
QString DeviceFilePath(const QString &folder, const QString &baseName);

// What the add dialog shows of a file, each field with its reading default; the number of values
// and the protocol brought into the editor's ranges.
struct DeviceFileHeader {
    QString name;
    QString producer;
    QString website;
    QString description;
    int count = 3;
    int protocol = 0;
};
DeviceFileHeader ReadDeviceFileHeader(const QString &path);

// Fills the editor's controls from the file (a missing file or key gives the key's default; a
// number outside its field's range is brought into it). The comment and the editor's mode are
// left as they were.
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

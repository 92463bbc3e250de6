#pragma once

// ZIP archives of one file, over minizip and zlib.

#include <QString>

namespace zorva {

// Writes a new ZIP archive at archivePath (replacing one that is there) holding the file at
// sourcePath at its root, under the file's own name, deflated at the fastest level, with the
// file's modification time. The name is stored in the DOS code page 852, as Polish Windows
// archivers do, or in UTF-8 (flagged as such) when that code page cannot hold it. The archive is
// written under a temporary name, flushed to disk and only then renamed into place, so a failure
// leaves any earlier archive as it was and no partial one. On failure returns false and, when
// error is given, sets it to a description naming the file concerned.
bool WriteZipArchive(const QString &sourcePath, const QString &archivePath, QString *error = nullptr);

} // namespace zorva

#pragma once

// Writing a file whole: the bytes go into a temporary file beside the target, which is renamed
// over it only when every byte was written, so a failed write never leaves a torn file and an old
// file stays as it was.

#include <QByteArrayView>
#include <QString>

namespace zorva {

// False when the file could not be created, written or renamed into place.
bool ReplaceWholeFile(const QString &path, QByteArrayView bytes);

} // namespace zorva

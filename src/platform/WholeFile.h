#pragma once

// Writes that never leave a torn file behind, for a disk that fills up.
//
// A file that replaces another is written whole into a temporary file beside it; every write, the
// sync to disk and the close are checked, and only then is it renamed over the old file, which
// otherwise stays exactly as it was. An append is all or nothing: a write that fails is cut back
// to the length the file had before it, so the next line starts on a clean line.

#include <QByteArrayView>
#include <QString>

namespace zorva {

// False when the file could not be created, written, synced, closed or renamed into place; the
// reason goes to *error when given. A link at the path is followed: its target is replaced, with
// the permissions the old file had. The temporary file is the target's name with a mark of its
// own (".~zorva-save.<process id>.<8 hex digits>"), locked while the save lasts; such files that
// no save holds, left beside the target by a save cut short, are removed first. Any other file
// stays, whatever its name. Saves of one file at the same time, in one process or several, all
// succeed; the last rename wins.
bool ReplaceWholeFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);

// Appends the bytes to the file at the path. When no file is there yet, it is made and receives
// `leadOfNewFile` (a header) before them, in the same write. False when anything failed, with the
// system's error number in *error when given: the file then has its length from before the call
// again, and a file the call made is removed.
bool AppendWholeOrNothing(const QString &path, QByteArrayView bytes, QByteArrayView leadOfNewFile = {},
                          int *error = nullptr);

// Whether a failure's error number says that the disk (or the user's quota on it) is full: a
// write that may succeed once space is freed.
bool IsOutOfSpace(int error);

} // namespace zorva

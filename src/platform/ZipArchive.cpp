#include "ZipArchive.h"

#include "CodePage.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <minizip/zip.h>
#include <zlib.h>

namespace zorva {

namespace {

constexpr uLong Utf8NameFlag = 1u << 11; // general purpose bit 11: the stored name is UTF-8
constexpr qint64 ChunkSize = 64 * 1024;
constexpr qint64 Zip32Limit = 0xFFFFFFFFll;

// minizip's file operations over the QSaveFile that receives the archive: the save file writes a
// temporary file and renames it into place only on commit.
QSaveFile *Target(voidpf stream)
{
    return static_cast<QSaveFile *>(stream);
}

voidpf ZCALLBACK OpenTarget(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong ZCALLBACK ReadTarget(voidpf, voidpf stream, void *buffer, uLong size)
{
    const qint64 read = Target(stream)->read(static_cast<char *>(buffer), qint64(size));
    return read < 0 ? 0 : uLong(read);
}

uLong ZCALLBACK WriteTarget(voidpf, voidpf stream, const void *buffer, uLong size)
{
    const qint64 written = Target(stream)->write(static_cast<const char *>(buffer), qint64(size));
    return written < 0 ? 0 : uLong(written);
}

ZPOS64_T ZCALLBACK TellTarget(voidpf, voidpf stream)
{
    return ZPOS64_T(Target(stream)->pos());
}

long ZCALLBACK SeekTarget(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QSaveFile *target = Target(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = target->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = target->size();
    return target->seek(base + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK CloseTarget(voidpf, voidpf)
{
    return 0; // committed or discarded by its owner
}

int ZCALLBACK TargetError(voidpf, voidpf stream)
{
    return Target(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

// The name as archivers of Polish Windows store it, in code page 852, when that code page holds
// it; otherwise UTF-8 with the flag that says so.
QByteArray StoredName(const QString &name, uLong *flags)
{
    const QByteArray dos = ToCodePage(name, CodePageId::Cp852);
    if (FromCodePage(dos, CodePageId::Cp852) == name) {
        *flags = 0;
        return dos;
    }
    *flags = Utf8NameFlag;
    return name.toUtf8();
}

// The DOS date of an entry spans 1980 to 2107.
tm_zip EntryTime(const QDateTime &modified)
{
    const QDateTime local = std::clamp(modified.toLocalTime(), QDateTime(QDate(1980, 1, 1), QTime(0, 0)),
                                       QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)));
    tm_zip time{};
    time.tm_year = uInt(local.date().year());
    time.tm_mon = uInt(local.date().month() - 1);
    time.tm_mday = uInt(local.date().day());
    time.tm_hour = uInt(local.time().hour());
    time.tm_min = uInt(local.time().minute());
    time.tm_sec = uInt(local.time().second());
    return time;
}

bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool WriteZipArchive(const QString &sourcePath, const QString &archivePath, QString *error)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));

    const QFileInfo sourceInfo(sourcePath);

    QSaveFile target(archivePath);
    const auto archiveFailure = [&](const QString &what) {
        const QString reason = target.error() != QFileDevice::NoError ? target.errorString() : what;
        return Fail(error, QStringLiteral("cannot write the archive %1: %2").arg(archivePath, reason));
    };
    if (!target.open(QIODevice::WriteOnly))
        return archiveFailure(QString());

    zlib_filefunc64_def io{OpenTarget, ReadTarget,  WriteTarget, TellTarget,
                           SeekTarget, CloseTarget, TargetError, &target};
    zipFile zip = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip)
        return archiveFailure(QStringLiteral("cannot start it"));
    // zipClose also ends an entry left open and frees the handle, whether or not it succeeds.
    const auto abandon = [&](const QString &what) {
        zipClose(zip, nullptr);
        return archiveFailure(what);
    };

    zip_fileinfo entry{};
    entry.tmz_date = EntryTime(sourceInfo.lastModified());
    uLong flags = 0;
    const QByteArray name = StoredName(sourceInfo.fileName(), &flags);
    const int zip64 = source.size() >= Zip32Limit ? 1 : 0; // only where the sizes need it
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &entry, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                flags, zip64)
        != ZIP_OK)
        return abandon(QStringLiteral("cannot add %1").arg(sourceInfo.fileName()));

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(buffer.data(), ChunkSize);
        if (read < 0) {
            zipClose(zip, nullptr);
            return Fail(error, QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
        }
        if (read == 0)
            break;
        if (zipWriteInFileInZip(zip, buffer.constData(), unsigned(read)) != ZIP_OK)
            return abandon(QStringLiteral("compression failed"));
    }
    if (zipCloseFileInZip(zip) != ZIP_OK)
        return abandon(QStringLiteral("cannot finish the entry"));
    if (zipClose(zip, nullptr) != ZIP_OK)
        return archiveFailure(QStringLiteral("cannot finish it"));
    // The commit would rename the archive into place even when its last buffered bytes did not
    // reach a full disk; an archive that is not committed is removed.
    if (!target.flush() || !target.commit())
        return archiveFailure(QString());
    return true;
}

} // namespace zorva

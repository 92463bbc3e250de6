/*
 * Reads a ZIP archive into memory, entry by entry in the archive's order, with the stored name,
 * method, time and inflated content. Problems are reported as test failures, and the entries read
 * so far are still returned.
 */
#include "ZipReader.h"

#include <gtest/gtest.h>

#include <QFile>

namespace zorva::test {

std::vector<ArchivedFile> ReadArchive(const QString &path)
{
    std::vector<ArchivedFile> files;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        ADD_FAILURE() << "not a ZIP archive: " << path.toStdString();
        return files;
    }
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512] = {};
        // One byte less than the buffer, so the name stays zero-terminated.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(zip) != UNZ_OK) {
            ADD_FAILURE() << "unreadable entry";
            break;
        }
        ArchivedFile file;
        file.storedName = QByteArray(name, qsizetype(info.size_filename));
        // Bit 11 of the ZIP flags marks a name stored as UTF-8.
        file.utf8Name = (info.flag & (1u << 11)) != 0;
        file.method = info.compression_method;
        file.time = info.tmu_date;
        char buffer[16384];
        int read = 0;
        while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            file.content.append(buffer, read);
        // 0 is the end of the entry; a negative result is an error.
        EXPECT_EQ(read, 0) << "inflating failed";
        // The checksum is compared on closing, once the content has been read to its end.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC mismatch";
        files.push_back(file);
    }
    unzClose(zip);
    return files;
}

} // namespace zorva::test

#pragma once

// Reading ZIP archives back with minizip's own reader, for the tests of what the program packs.

#include <QByteArray>
#include <QString>

#include <minizip/unzip.h>

#include <vector>

namespace zorva::test {

struct ArchivedFile {
    QByteArray storedName;
    bool utf8Name = false;
    uLong method = 0;
    tm_unz time{};
    QByteArray content;
};

// Every entry of the archive, inflated by minizip's reader, which also checks each entry's CRC;
// a failure of the reader fails the test.
std::vector<ArchivedFile> ReadArchive(const QString &path);

} // namespace zorva::test

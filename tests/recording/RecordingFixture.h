#pragma once

// A project "Zakład" in a temporary current folder with its three data folders, every record file
// on, a clock the test sets, the event table rows and the sounds recorded, and a way to wait until
// the I/O worker and what it posted back to the main thread have run.

#include "DeviceBuilder.h"
#include "RecordingSound.h"
#include "TestSupport.h"

#include "comm/Transmision.h"
#include "recording/Alarms.h"
#include "recording/EventLog.h"
#include "recording/RecordFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <ostream>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zorva::test {

class RecordingFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the worker has run everything, including what the failures it met logged.
    void Settle();

    // "Projects/Zakład/" + relative.
    QString ProjectPath(const QString &relative) const;
    QByteArray Read(const QString &relative) const;
    // The file names of one data folder, sorted.
    QStringList FilesIn(const QString &folder) const;
    // The event table's rows as written: type of each, newest last.
    std::vector<uint32_t> Types() const;

    static QDateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

    std::unique_ptr<ScopedWorkFolder> work;
    RecordingSound sound;
    QDateTime now;
    std::vector<EventRecord> events;
};

} // namespace zorva::test

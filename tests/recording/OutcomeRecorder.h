#pragma once

#include "recording/Notification.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace zorva::test {

// Records the program events and database events of mail and program starts instead of writing
// them; installs itself for its lifetime.
class OutcomeRecorder : public OutcomeReporter {
public:
    struct DatabaseRow {
        int32_t value;
        uint32_t code;
        bool operator==(const DatabaseRow &) const = default;
    };

    OutcomeRecorder() { Install(this); }
    ~OutcomeRecorder() override { Install(nullptr); }
    OutcomeRecorder(const OutcomeRecorder &) = delete;
    OutcomeRecorder &operator=(const OutcomeRecorder &) = delete;

    void ProgramEvent(const QString &text) override { programEvents.append(text); }
    void DatabaseEvent(DateTimeValue, int32_t value, uint32_t code) override { database.push_back({value, code}); }

    QStringList programEvents;
    std::vector<DatabaseRow> database;
};

// Runs the main thread's event loop until the condition holds; false when the time ran out first.
inline bool PumpUntil(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace zorva::test

#pragma once

// The tests' view of the program's three I/O lanes at once.

#include "platform/IoWorker.h"

#include <chrono>
#include <cstddef>

namespace zorva::test {

// Waits until each lane has run what was posted to it; false when the limit passed first. A lane
// task hands on to another lane only through the main thread, so one pass over the lanes is enough.
inline bool WaitLanesIdle(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (IoWorker *lane : {&FilesLane(), &DatabaseLane(), &MailLane()}) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!lane->WaitIdle(left > std::chrono::milliseconds::zero() ? left : std::chrono::milliseconds::zero()))
            return false;
    }
    return true;
}

inline std::size_t LanesQueued()
{
    return FilesLane().Queued() + DatabaseLane().Queued() + MailLane().Queued();
}

} // namespace zorva::test

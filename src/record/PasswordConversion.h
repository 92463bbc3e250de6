#pragma once

// Turning the plain passwords of an older project file into digests, off the main thread: a
// derive costs 0.15 to 0.25 s, so a project of 100 such users would hold the window for 15 to 25 s.
// The derives run on a few worker threads; each digest is put into the live project on the main
// thread, and only while that user's field still holds the plain text it was made from (a user
// edited, logged in or removed meanwhile keeps what the program put there). Until its digest is
// in, a user logs in with the plain text, and a save writes the plain text the file held already.

#include "record/Myproject.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zorva {

class PlainPasswordConversion {
public:
    PlainPasswordConversion() = default;
    // Cancels, and so waits for the workers.
    ~PlainPasswordConversion();
    PlainPasswordConversion(const PlainPasswordConversion &) = delete;
    PlainPasswordConversion &operator=(const PlainPasswordConversion &) = delete;

    // Cancels the conversion under way, then starts one for the plain passwords of the live
    // project's users in use. Main thread only.
    void Start();
    // Puts no further digest in and waits for the workers, each at most the derive it is running.
    // Main thread only.
    void Cancel();
    // How many plain passwords of the last Start have not been put in yet. Main thread only.
    uint32_t Pending() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_workers;
};

} // namespace zorva

/*
 * Converts plain passwords in three stages: Start copies the affected user records into a job
 * list, workers derive digests from those copies, and main-thread callbacks store the results in
 * the live project. The list is complete before the first worker starts and stays unchanged, so it
 * is read without a lock. Workers and callbacks share ownership of the state, so a late callback
 * still finds its own jobs and cancel flag.
 */
#include "record/PasswordConversion.h"

#include "platform/MainThread.h"
#include "record/Users.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

namespace zorva {

namespace {

// A few threads: 100 users convert in seconds, and the other cores stay free.
constexpr unsigned MaxWorkers = 4;

} // namespace

struct PlainPasswordConversion::State {
    struct Job {
        uint32_t index;
        UserRecord plain; // the user's record as it was at the start; its Password is the plain text
    };
    std::vector<Job> jobs;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancelled{false};
    uint32_t pending = 0; // main thread only
};

PlainPasswordConversion::~PlainPasswordConversion()
{
    Cancel();
}

void PlainPasswordConversion::Start()
{
    Q_ASSERT(IsMainThread());
    Cancel();
    auto state = std::make_shared<State>();
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    for (uint32_t i = 0; i < users; ++i) {
        if (!IsDigestPassword(Project.Users[i]))
            state->jobs.push_back({i, Project.Users[i]});
    }
    if (state->jobs.empty())
        return;
    state->pending = static_cast<uint32_t>(state->jobs.size());
    m_state = state;

    const auto work = [state] {
        for (;;) {
            // Hands each job to one worker; an index past the list ends that worker.
            const std::size_t at = state->next.fetch_add(1);
            if (at >= state->jobs.size() || state->cancelled.load())
                return;
            const State::Job &job = state->jobs[at];
            UserRecord digest = job.plain;
            bool made = true;
            try {
                StoreUserPassword(digest, WideBufferToString(job.plain.Password));
            } catch (const std::exception &) {
                made = false; // the user keeps the plain text, which still logs in
            }
            RunOnMainThread([state, at, digest, made] {
                if (state->cancelled.load())
                    return;
                // Failed derives and changed users count down too, so failures do not hold the
                // count above 0.
                --state->pending;
                const State::Job &job = state->jobs[at];
                UserRecord &user = Project.Users[job.index];
                // Removing a user moves later records down, so the index may now lie past the end
                // or name another user.
                if (made && job.index < std::min<uint32_t>(Project.UserCount, MaxUsers) &&
                    std::memcmp(user.Password, job.plain.Password, sizeof user.Password) == 0)
                    std::memcpy(user.Password, digest.Password, sizeof user.Password);
            });
        }
    };
    // hardware_concurrency may return 0; the floor of 2 still gives one worker. With 16 threads
    // and 3 jobs, min(4, 8, 3) starts 3.
    const unsigned hardware = std::max(2u, std::thread::hardware_concurrency());
    const auto workers = std::min<std::size_t>({MaxWorkers, hardware / 2, state->jobs.size()});
    for (std::size_t i = 0; i < workers; ++i)
        m_workers.emplace_back(work);
}

void PlainPasswordConversion::Cancel()
{
    Q_ASSERT(IsMainThread());
    // Set before the joins, or the workers would first finish the whole list.
    if (m_state)
        m_state->cancelled.store(true);
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    m_state.reset();
}

uint32_t PlainPasswordConversion::Pending() const
{
    return m_state ? m_state->pending : 0;
}

} // namespace zorva

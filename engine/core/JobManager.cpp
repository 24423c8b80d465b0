/*
 * Steps the listed jobs in turn and erases those that are done, stopped or no longer valid,
 * keeping m_count in line with the list. RunToCompletion loops on one job by itself, outside that
 * list.
 */
#include "engine/core/JobManager.h"

namespace PL {

void JobManager::AddJob(const Handle<Job>& job) {
    if (!job.IsValid()) return;
    // Clears an earlier stop request, which would otherwise end the job after its first step.
    job->m_stop = 0;
    job->m_running = 1;
    m_jobs.push_back(job);
    ++m_count;
}

void JobManager::Tick() {
    if (!m_paused) Update();
}

void JobManager::Update() {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        // This copy holds its own reference to a valid job throughout its Step.
        Handle<Job> job = *it;
        bool done = true; // an entry whose job is gone is dropped
        if (job.IsValid()) {
            job->Step();
            done = job->IsDoneOrStopped();
        }
        if (done) {
            if (job.IsValid()) job->m_running = 0;
            it = m_jobs.erase(it);
            --m_count;
        } else {
            ++it;
        }
    }
}

int32_t JobManager::GetFrameBoundJobCount() const {
    int32_t count = 0;
    for (const Handle<Job>& job : m_jobs)
        if (job.IsValid() && job->NeedsFrames()) ++count;
    return count;
}

void JobManager::RunToCompletion(const Handle<Job>& job) {
    if (!job.IsValid()) return;
    Handle<Job> keep = job;
    keep->m_stop = 0;
    keep->m_running = 1;
    while (!keep->IsDoneOrStopped()) keep->Step();
    keep->m_running = 0;
}

} // namespace PL

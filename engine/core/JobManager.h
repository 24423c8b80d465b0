#pragma once
#include <cstdint>
#include <list>

#include "engine/core/Handle.h"
#include "engine/core/Job.h"

namespace PL {

// Steps every added job once per frame, in the order they were added, and
// drops each on the update in which it reports done.
class JobManager : public Object {
public:
    void AddJob(const Handle<Job>& job);
    template <class T>
    void AddJobHandle(const Handle<T>& job) {
        AddJob(Handle<Job>(job));
    }
    void Tick();
    void Update();
    // Blocks until the job is done; the job is not put into the list.
    void RunToCompletion(const Handle<Job>& job);

    void SetPaused(bool paused) { m_paused = paused ? 1 : 0; }
    bool IsPaused() const { return m_paused != 0; }
    int32_t GetJobCount() const { return m_count; }
    // The jobs that only the coming frames move on (see Job::NeedsFrames).
    int32_t GetFrameBoundJobCount() const;

private:
    // std::list: entries can be removed mid-walk and appended during a step.
    std::list<Handle<Job>> m_jobs;
    int32_t m_count = 0;
    uint8_t m_paused = 0;
};

} // namespace PL

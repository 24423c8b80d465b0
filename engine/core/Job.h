#pragma once
#include <cstdint>

#include "engine/core/Object.h"

namespace PL {

// One cooperative slice of long work per Step, on the main thread.
class Job : public Object {
public:
    // Clears the flags and the job word; job classes that override it call it.
    void Init() override;
    virtual void Step() = 0;
    // Finished; a job manager also counts a job with its stop flag set as done.
    virtual bool IsDone() = 0;
    virtual float GetProgress() { return 0.0f; }
    // Whether only the coming frames move it on. A job that waits on the
    // outside and wakes the main loop (CallWakeHook) once there is something
    // to step says no: a resting editor then draws nothing meanwhile.
    virtual bool NeedsFrames() { return true; }

    bool IsDoneOrStopped() { return m_stop != 0 || IsDone(); }
    void RequestStop() { m_stop = 1; }
    bool IsStopRequested() const { return m_stop != 0; }
    bool IsRunning() const { return m_running != 0; }

    uint64_t jobWord = 0; // for the job class's own use

private:
    friend class JobManager;
    uint8_t m_stop = 0;
    uint8_t m_running = 0;
};

} // namespace PL

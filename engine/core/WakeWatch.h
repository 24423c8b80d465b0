#pragma once
// One thread that waits until one of a set of file descriptors is ready, or a
// time-out passes, and then calls the wake hook once (CallWakeHook): what the
// resting main loop waits on off its own thread (the transfers' sockets, the
// project folder's change notices).
#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace PL {

class WakeWatch {
public:
    WakeWatch();
    ~WakeWatch();
    WakeWatch(const WakeWatch&) = delete;
    WakeWatch& operator=(const WakeWatch&) = delete;

    // Waits on these (a negative time-out: no limit) in place of whatever it
    // waited on before. The descriptors are only polled, never read, so one
    // closed meanwhile costs at most an early wake. False when no thread
    // could watch: the caller then has to look by itself.
    bool Arm(std::vector<pollfd> descriptors, int timeoutMs);
    // Still waiting: it has not called the hook since the last Arm.
    bool IsArmed();
    // Stops waiting until the next Arm.
    void Disarm();
    // Ends the thread; Arm fails from then on.
    void Stop();

private:
    void Interrupt();
    void Run();

    int m_cancel = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<pollfd> m_descriptors;
    int m_timeoutMs = 0;
    uint64_t m_generation = 0;
    bool m_armed = false;
    bool m_stopping = false;
};

} // namespace PL

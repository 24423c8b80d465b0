/*
 * Runs a poll on a thread of its own, which the first successful Arm starts and Stop joins. Arm
 * stores a descriptor set under m_mutex, raises m_generation and writes to the eventfd m_cancel,
 * which is polled along with the set, so that a running wait ends and the thread sees the change.
 * A wait whose generation is still current when it ends by itself disarms the watch and then calls
 * the wake hook.
 */
#include "engine/core/WakeWatch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/core/Platform.h"

namespace PL {

WakeWatch::WakeWatch() : m_cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeWatch::~WakeWatch() { Stop(); }

bool WakeWatch::Arm(std::vector<pollfd> descriptors, int timeoutMs) {
    if (m_cancel < 0) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        m_descriptors = std::move(descriptors);
        m_timeoutMs = timeoutMs;
        m_armed = true;
        ++m_generation;
    }
    Interrupt();
    m_changed.notify_one();
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // m_thread is still not joinable here, so the next Arm tries to start it again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_armed = false;
            return false;
        }
    }
    return true;
}

bool WakeWatch::IsArmed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_armed;
}

void WakeWatch::Disarm() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_armed) return;
        m_armed = false;
        ++m_generation;
    }
    Interrupt();
}

void WakeWatch::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_armed = false;
    }
    Interrupt();
    m_changed.notify_one();
    // The thread polls m_cancel, so it must have ended before the descriptor is closed.
    if (m_thread.joinable()) m_thread.join();
    if (m_cancel >= 0) ::close(m_cancel);
    m_cancel = -1;
}

void WakeWatch::Interrupt() {
    const uint64_t one = 1;
    if (m_cancel >= 0 && ::write(m_cancel, &one, sizeof one) < 0) {
        // Already signalled (the counter is full): the poll ends anyway.
    }
}

void WakeWatch::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_armed; });
        if (m_stopping) return;
        const uint64_t generation = m_generation;
        std::vector<pollfd> fds = m_descriptors;
        const int timeoutMs = m_timeoutMs;
        lock.unlock();
        fds.push_back({m_cancel, POLLIN, 0});
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs < 0 ? -1 : timeoutMs);
        // Saved at once, since the read below can change errno.
        const int pollError = errno;
        if (fds.back().revents & POLLIN) {
            uint64_t count = 0;
            if (::read(m_cancel, &count, sizeof count) < 0) {
                // Nothing to drain.
            }
        }
        lock.lock();
        // A new set or a disarm while polling: this wait no longer counts.
        if (m_stopping) return;
        if (generation != m_generation) continue;
        // The signal from the Arm that set this very generation may arrive only after the thread
        // has copied the set; the same set is then polled again, with its full time-out.
        const bool cancelled = ready > 0 && (fds.back().revents & POLLIN) != 0;
        if (cancelled || (ready < 0 && pollError == EINTR)) continue;
        // Cleared before the hook runs, so an Arm made during the call is not lost.
        m_armed = false;
        lock.unlock();
        CallWakeHook();
        lock.lock();
    }
}

} // namespace PL

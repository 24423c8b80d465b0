#pragma once
// Work that might wait on a named pipe, run under a deadline: a test fails
// instead of hanging when the wait comes back. Past the deadline, a watchdog
// opens each pipe from the other end, again and again, so a reader or writer
// stuck in its open or read goes on (a reader meets the end of the pipe) and
// the test ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Patience.h"

namespace PL::test {

class PipeWatchdog {
public:
    PipeWatchdog(std::vector<std::string> pipes, std::chrono::milliseconds deadline)
        : m_pipes(std::move(pipes)) {
        // A writer let go by a reader that leaves at once would get SIGPIPE.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &m_oldPipe);
        m_thread = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_wake.wait_for(lock, deadline, [this] { return m_done; })) return;
            m_expired = true;
            while (!m_done) {
                for (const std::string& pipe : m_pipes) {
                    for (int flags : {O_WRONLY, O_RDONLY}) {
                        const int fd = ::open(pipe.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0) ::close(fd);
                    }
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
            }
        });
    }
    ~PipeWatchdog() { Stop(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Ends the watch; true when the deadline passed first.
    bool Stop() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
            sigaction(SIGPIPE, &m_oldPipe, nullptr);
        }
        return m_expired;
    }

private:
    std::vector<std::string> m_pipes;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_expired{false};
    struct sigaction m_oldPipe {};
    std::thread m_thread;
};

// Runs the work on this thread under the watchdog; true when it ended
// before the deadline. Work stuck on a pipe waits for ever, so the deadline
// only bounds how long a failing test takes: it is the patience of a busy
// machine, never a measure of speed.
inline bool EndsWithin(const std::vector<std::string>& pipes, const std::function<void()>& work) {
    PipeWatchdog watchdog(pipes, kPatience);
    work();
    return !watchdog.Stop();
}

// Makes a named pipe, a folder or a listening socket at the path; false
// when it cannot.
enum class OtherKind { kPipe, kFolder, kSocket };
inline const char* NameOf(OtherKind kind) {
    return kind == OtherKind::kPipe ? "pipe" : kind == OtherKind::kFolder ? "folder" : "socket";
}
inline bool MakeOtherKind(const std::string& path, OtherKind kind) {
    switch (kind) {
    case OtherKind::kPipe: return ::mkfifo(path.c_str(), 0644) == 0;
    case OtherKind::kFolder: return ::mkdir(path.c_str(), 0755) == 0;
    case OtherKind::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return false;
        path.copy(address.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // The socket's file stays once bound, listened on or not.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    }
    return false;
}

} // namespace PL::test

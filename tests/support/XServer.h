#pragma once
// An X server of the test's own (Xvfb on a display number no other server
// holds), so that a test may end it under a program without harming any
// other window or test.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/Patience.h"

namespace PL::test {

class XServer {
public:
    // The screen as Xvfb takes it (width x height x depth); its output goes
    // to the file.
    XServer(const std::string& screen, const std::string& output) {
        const std::string xvfb = FindOnPath("Xvfb");
        int ready[2];
        if (xvfb.empty() || ::pipe2(ready, O_CLOEXEC) != 0) return;
        // The child's end, open across its exec: Xvfb writes the display
        // number it took there once it accepts connections.
        const int childEnd = ::dup(ready[1]);
        const pid_t pid =
            StartChild(xvfb, {"-displayfd", std::to_string(childEnd), "-screen", "0", screen, "-nolisten", "tcp"},
                       CurrentEnvironment(), output, childEnd);
        m_server.emplace(pid);
        ::close(childEnd);
        ::close(ready[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{ready[0], POLLIN, 0};
            if (::poll(&wait, 1, 100) != 1) continue;
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (!number.empty()) m_name = ":" + number;
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Whether it runs and accepts connections.
    bool Started() const { return m_server && m_server->Started() && !m_name.empty(); }
    // Its display's name, ":N".
    const std::string& Name() const { return m_name; }
    // Sends the signal and waits until the server has ended; whether it did.
    bool End(int signal) {
        if (!m_server) return false;
        m_server->Signal(signal);
        return m_server->EndsWithin(kPatience);
    }

private:
    std::optional<Child> m_server;
    std::string m_name;
};

} // namespace PL::test

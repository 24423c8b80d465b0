#pragma once
// The editor as a process of its own, for the tests that start it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestPaths.h"
#include "support/ChildProcess.h"

namespace PL::process_test {

using Clock = std::chrono::steady_clock;

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The editor the build made, started with the environment changed as given
// (an empty value unsets), its output in a file; waited for with deadlines.
class EditorProcess {
public:
    // Killed with the test process however that ends, so that no editor is
    // left running behind a test that failed.
    EditorProcess(const std::string& outputPath, const std::vector<std::pair<std::string, std::string>>& changes)
        : m_output(outputPath),
          m_child(test::StartChild(PL_BUILD_ASSETS_DIR "/../plotloom", {}, Changed(changes), outputPath)) {}
    bool Started() const { return m_child.Started(); }
    std::string Output() const { return ReadText(m_output); }
    // Until the output holds the text, the process ends, or the time is up.
    bool WaitForOutput(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            if (Ended()) return Output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // True once it ended; its status is then kept.
    bool Ended() { return m_child.Ended(); }
    bool EndsWithin(std::chrono::seconds limit) { return m_child.EndsWithin(limit); }
    void Signal(int signal) { m_child.Signal(signal); }
    pid_t Pid() const { return m_child.Pid(); }
    // As waitpid gave it (Xlib names a macro Status).
    int WaitStatus() const { return m_child.WaitStatus(); }

private:
    static std::vector<std::string> Changed(const std::vector<std::pair<std::string, std::string>>& changes) {
        std::vector<std::string> environment;
        for (const std::string& entry : test::CurrentEnvironment()) {
            bool changed = false;
            for (const auto& [name, value] : changes) changed |= entry.rfind(name + "=", 0) == 0;
            if (!changed) environment.push_back(entry);
        }
        for (const auto& [name, value] : changes)
            if (!value.empty()) environment.push_back(name + "=" + value);
        return environment;
    }

    std::string m_output;
    test::Child m_child;
};

inline std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace PL::process_test

#pragma once
// The editor as a process of its own, for the tests that start it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

extern char** environ;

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
    EditorProcess(const std::string& outputPath, const std::vector<std::pair<std::string, std::string>>& changes)
        : m_output(outputPath) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool changed = false;
            for (const auto& [name, value] : changes) changed |= entry.rfind(name + "=", 0) == 0;
            if (!changed) environment.push_back(entry);
        }
        for (const auto& [name, value] : changes)
            if (!value.empty()) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = PL_BUILD_ASSETS_DIR "/../plotloom";
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EditorProcess() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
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
    bool Ended() {
        if (m_ended) return true;
        if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }
    bool EndsWithin(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!Ended() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_ended;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }
    int Status() const { return m_status; }

private:
    std::string m_output;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

inline std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace PL::process_test

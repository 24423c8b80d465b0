#pragma once
// A program a test starts (the editor, an X server of its own) that never
// outlives the test process, however that ends: a failed assertion's early
// return, Xlib's exit at an X error, a crash or a SIGKILL. The kernel kills
// the child when the thread that started it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace PL::test {

// The test process's environment, as StartChild takes it.
inline std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    return environment;
}

// Starts the program (a path) with the arguments after it and the
// environment given, standard input from /dev/null and standard output and
// error to the file (made anew), or the test's own when the path is empty.
// The descriptor `keep` stays open in the child (-1: none). Its pid, or -1.
inline pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, const std::string& output, int keep = -1) {
    // Everything the child needs is made before the fork: after it, only
    // what a signal handler may call.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child < 0 ? -1 : child;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) ::_exit(127);
    if (!output.empty()) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    }
    // Whatever else the test process has open is not the child's.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) ::close(fd);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The program of that name on $PATH, or empty.
inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Whether the process runs another program than this one: a child started
// from this program has done its exec.
inline bool RunsAnotherProgram(pid_t pid) {
    char self[4096], other[4096];
    const ssize_t a = ::readlink("/proc/self/exe", self, sizeof self);
    const ssize_t b = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), other, sizeof other);
    return a > 0 && b > 0 && std::string(self, size_t(a)) != std::string(other, size_t(b));
}

// "sleep" running for ten minutes, its exec done: a pid that a program of
// another kind than this one holds now. -1 when it could not be started.
inline pid_t StartAnotherProgram() {
    const std::string sleep = FindOnPath("sleep");
    const pid_t pid = sleep.empty() ? -1 : StartChild(sleep, {"600"}, CurrentEnvironment(), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (pid > 0 && !RunsAnotherProgram(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (pid > 0 && RunsAnotherProgram(pid)) return pid;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

// A started program (StartChild's pid), killed and reaped when this goes
// unless it ended first.
class Child {
public:
    explicit Child(pid_t pid = -1) : m_pid(pid) {}
    ~Child() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) {
        if (m_pid > 0 && !m_ended) ::kill(m_pid, signal);
    }
    // True once it ended; its wait status is then kept.
    bool Ended() {
        if (m_pid > 0 && !m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }
    bool EndsWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!Ended() && m_pid > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_ended;
    }
    // As waitpid gave it.
    int WaitStatus() const { return m_status; }

private:
    pid_t m_pid;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace PL::test

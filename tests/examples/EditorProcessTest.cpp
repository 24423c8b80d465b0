// The editor as a process of its own, as the desktop starts and ends it:
// without a desktop video driver it says so and ends, and a SIGTERM ends it
// within seconds with an alert on the screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TestPaths.h"
#include "support/TempDir.h"

extern char** environ;

namespace PL {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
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
    int Status() const { return m_status; }

private:
    std::string m_output;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class EditorProcessTest : public ::testing::Test {
protected:
    // Settings of its own, opening the folder given at start; the sanitizer's
    // leak check at exit is left to the in-process tests.
    std::vector<std::pair<std::string, std::string>> Environment(const std::string& bookmark) {
        std::filesystem::create_directories(dir / "config/plotloom");
        std::ofstream settings(dir / "config/plotloom/settings.conf");
        settings << "project bookmark = " << bookmark << "\n"
                 << "openai.base = off\ntts.base = off\nstatistics.collector = off\n";
        return {{"XDG_CONFIG_HOME", dir / "config"},
                {"XDG_DATA_HOME", dir / "data"},
                {"ASAN_OPTIONS", "detect_leaks=0:intercept_tls_get_addr=0"},
                {"SDL_AUDIODRIVER", "dummy"}};
    }
    TempDir dir;
};

// Forced onto a video driver that shows no window, the editor runs no
// invisible session: it names the display variables and ends, failing.
TEST_F(EditorProcessTest, WithoutADesktopVideoDriverItSaysSoAndEnds) {
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        auto environment = Environment(dir / "none");
        environment.push_back({"SDL_VIDEODRIVER", driver});
        EditorProcess editor(dir / (std::string(driver) + ".log"), environment);
        ASSERT_TRUE(editor.Started());
        ASSERT_TRUE(editor.EndsWithin(std::chrono::seconds(60))) << editor.Output();
        EXPECT_TRUE(WIFEXITED(editor.Status()) && WEXITSTATUS(editor.Status()) != 0) << Describe(editor.Status());
        const std::string output = editor.Output();
        EXPECT_NE(output.find("DISPLAY"), std::string::npos) << output;
        EXPECT_NE(output.find("WAYLAND_DISPLAY"), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("\"") + driver + "\""), std::string::npos) << output;
    }
}

// Started on a project folder whose project file is named otherwise, the
// editor shows its alert; the desktop's SIGTERM ends it at once all the same.
TEST_F(EditorProcessTest, ASigtermEndsItWithAnAlertUp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::string folder = dir / "Game";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Other.plp") << "";
    EditorProcess editor(dir / "editor.log", Environment(folder));
    ASSERT_TRUE(editor.Started());
    ASSERT_TRUE(editor.WaitForOutput("No project file", std::chrono::seconds(90))) << editor.Output();
    // A few frames with the alert up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_FALSE(editor.Ended()) << editor.Output();
    editor.Signal(SIGTERM);
    ASSERT_TRUE(editor.EndsWithin(std::chrono::seconds(10))) << "still running 10 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(editor.Status()) && WEXITSTATUS(editor.Status()) == 0) << Describe(editor.Status());
}

} // namespace
} // namespace PL

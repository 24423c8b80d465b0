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

#include "EditorProcess.h"
#include "TestPaths.h"
#include "support/TempDir.h"

namespace PL {
namespace {

using namespace process_test;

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
        EXPECT_TRUE(WIFEXITED(editor.WaitStatus()) && WEXITSTATUS(editor.WaitStatus()) != 0)
            << Describe(editor.WaitStatus());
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
    EXPECT_TRUE(WIFEXITED(editor.WaitStatus()) && WEXITSTATUS(editor.WaitStatus()) == 0)
        << Describe(editor.WaitStatus());
}

} // namespace
} // namespace PL

// The editor as a process of its own whose every frame takes a quarter of a
// second longer ($PLOTLOOM_SLOW_FRAMES), as on a busy machine, clicked with
// presses sent to its window as the X server sends them, each with the
// server's time. The editor in this process, on the same project and at the
// same size, tells where the rows are.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Last: it includes Xlib.
#include "ProcessWindow.h"

namespace PL::window_test {
namespace {

class SlowFramesProcess : public ProcessWindow {
protected:
    const char* StepsFolder() const override { return "SlowFramesProcess"; }
};

TEST_F(SlowFramesProcess, AProjectRowOpensOnADoubleClickAndOnNothingElse) {
    // A second scene, in the row below the first.
    std::filesystem::copy_file(project + "/Main.pls", project + "/Main2.pls");
    ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Main2.pls") != nullptr; }));
    Frames(2);
    const ImVec2 main = Probed("Project/Main.pls");
    const ImVec2 below(main.x, main.y + 24.0f);
    ASSERT_TRUE(UiProbe::Find("Project/Main2.pls")->rect.Contains(below)) << "24 px down is the next row";

    EditorProcess editor(dir / "process.log",
                         ProcessEnvironment("process", project, {{"PLOTLOOM_SLOW_FRAMES", "0.25"}}));
    ASSERT_TRUE(editor.Started());
    ASSERT_TRUE(WaitForWindow(editor, nullptr, "Untitled Scene"));
    ASSERT_TRUE(Rests());
    const std::string untitled = Title();

    // 24 px apart within the double-click time, on two rows: two clicks.
    TwoClicks(main, below, 100000, 150);
    EXPECT_EQ(Title(), untitled) << "nothing opened";
    // On one row 0.45 s apart: two clicks.
    TwoClicks(main, main, 200000, 450);
    EXPECT_EQ(Title(), untitled) << "nothing opened";
    // On one row 0.3 s apart: a double click, which opens the scene.
    TwoClicks(below, below, 300000, 300);
    // Reading the scene may outlast a rest's time on a loaded machine.
    const auto opened = std::chrono::steady_clock::now() + test::kPatience;
    while (Title().find(project + "/Main2.pls") == std::string::npos && std::chrono::steady_clock::now() < opened)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Title().find(project + "/Main2.pls"), std::string::npos) << Title();
    editor.Signal(SIGTERM);
    EXPECT_TRUE(editor.EndsWithin(std::chrono::seconds(30)));
}

} // namespace
} // namespace PL::window_test

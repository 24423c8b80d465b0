// The editor as a process of its own on an X server of the test's own, which
// ends under it (the desktop's session ends, a forwarded connection drops)
// in each state its window may be in: the editor ends at once, failing, with
// one line on standard error, and talks to the dead connection no more.
// Xlib's own handler ended it through exit, whose destructors talked to the
// connection again (twice "X connection to ... broken"), and SDL's hiding of
// the window then could wait for a reply for ever, at one core, with the
// desktop's SIGTERM caught and never acted on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os/DisplayLoss.h"
#include "support/XServer.h"

// Last: it includes Xlib.
#include "ProcessWindow.h"

namespace PL::window_test {
namespace {

enum class State { kAtRest, kMoving, kDragging, kFieldEdited, kAlertUp };

struct Loss {
    const char* name;
    State state;
    bool slowFrames;
    int serverSignal;
    // The desktop's SIGTERM reaches the editor as its display goes.
    bool sigterm;
};

class DisplayLossProcess : public ProcessWindow {
protected:
    const char* StepsFolder() const override { return "DisplayLossProcess"; }
    void SetUp() override {
        ProcessWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Where the process's window has them, from this editor's: the
        // Project pane's Main.pls, the scene's button on the stage, and the
        // Inspector's Name field once the button is selected.
        m_mainRow = Probed("Project/Main.pls");
        const Handle<GameObject> button = OpenMainScenesButton();
        ASSERT_TRUE(button.IsValid());
        m_button = ToWindow(button->GetWorldPosition());
        Click(m_button);
        Frames(2);
        m_nameField = Probed("##_Name");
    }

    // Brings the editor into the state, its window mapped.
    void Reach(EditorProcess& editor, const char* display, State state) {
        if (state == State::kAlertUp) {
            ASSERT_TRUE(WaitForWindow(editor, display, "NO PROJECT OPEN"));
            ASSERT_TRUE(editor.WaitForOutput("No project file", test::kPatience)) << editor.Output();
            ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
            return;
        }
        ASSERT_TRUE(WaitForWindow(editor, display, "Untitled Scene"));
        ASSERT_TRUE(Rests(std::chrono::milliseconds(800)));
        Time time = 100000;
        if (state == State::kMoving) {
            // More motion than its frames have taken when the server goes.
            for (int i = 0; i < 40; ++i)
                SendMotion(ImVec2(m_button.x + float(i * 4), m_button.y), time += 20);
            ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
            return;
        }
        if (state == State::kAtRest) return;
        // Main.pls opened by a double click on its row.
        TwoClicks(m_mainRow, m_mainRow, time, 150);
        ASSERT_FALSE(HasFatalFailure());
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (Title().find("Main.pls") == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(Title().find("Main.pls"), std::string::npos) << Title();
        time += 2000;
        if (state == State::kDragging) {
            // The button held and moved, and held still while the server goes.
            SendMotion(m_button, time);
            SendButton(true, m_button, time += 20);
            for (int i = 1; i <= 30; ++i)
                SendMotion(ImVec2(m_button.x + float(i * 3), m_button.y), time += 20);
            ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
            return;
        }
        // The button selected, then its name being edited: the caret's blink
        // draws frames with no input.
        for (const ImVec2 at : {m_button, m_nameField}) {
            SendMotion(at, time += 500);
            SendButton(true, at, time += 20);
            SendButton(false, at, time += 60);
            ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(FramesPass(FramesDrawn(), 2)) << "no caret blinks: no field is being edited";
    }

    ImVec2 m_mainRow, m_button, m_nameField;
};

TEST_F(DisplayLossProcess, TheEditorEndsAtOnceWithItsLineWhateverItWasDoing) {
    const Loss losses[] = {
        {"at rest, the server ended", State::kAtRest, false, SIGTERM, false},
        {"at rest, the server killed", State::kAtRest, false, SIGKILL, false},
        {"slow frames, the pointer moving", State::kMoving, true, SIGKILL, false},
        {"slow frames, an object dragged", State::kDragging, true, SIGTERM, false},
        {"an object dragged", State::kDragging, false, SIGKILL, false},
        {"a field being edited", State::kFieldEdited, false, SIGTERM, false},
        {"an alert up", State::kAlertUp, false, SIGKILL, false},
        {"at rest, a SIGTERM as the server goes", State::kAtRest, false, SIGKILL, true},
        {"slow frames, a SIGTERM as the server goes", State::kMoving, true, SIGTERM, true},
    };
    // A folder whose project file is named otherwise: the editor's alert.
    const std::string misnamed = dir / "Misnamed";
    std::filesystem::create_directories(misnamed);
    std::ofstream(misnamed + "/Other.plp") << "";
    int n = 0;
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        const std::string name = "loss" + std::to_string(++n);
        test::XServer server("1920x1080x24", dir / (name + "-xvfb.log"));
        ASSERT_TRUE(server.Started()) << process_test::ReadText(dir / (name + "-xvfb.log"));
        const std::string bookmark = loss.state == State::kAlertUp ? misnamed : project;
        EditorProcess editor(
            dir / (name + ".log"),
            ProcessEnvironment(name, bookmark,
                               {{"DISPLAY", server.Name()}, {"PLOTLOOM_SLOW_FRAMES", loss.slowFrames ? "0.25" : ""}}));
        ASSERT_TRUE(editor.Started());
        Reach(editor, server.Name().c_str(), loss.state);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(editor.Ended()) << editor.Output();

        CloseDisplay();
        ASSERT_TRUE(server.End(loss.serverSignal));
        if (loss.sigterm) editor.Signal(SIGTERM);
        const auto gone = std::chrono::steady_clock::now();
        // It ends within a second or two; the limit is for a busy machine.
        ASSERT_TRUE(editor.EndsWithin(std::chrono::seconds(20))) << "still running 20 s after its display went";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
        SCOPED_TRACE("ended " + std::to_string(seconds) + " s after its display went");
        EXPECT_TRUE(WIFEXITED(editor.WaitStatus()) && WEXITSTATUS(editor.WaitStatus()) == kDisplayLostExit)
            << process_test::Describe(editor.WaitStatus());
        const std::string output = editor.Output();
        const std::string line = "plotloom: the connection to the display \"" + server.Name() +
                                 "\" was lost (its X server ended or the connection dropped): ending at once, and "
                                 "any unsaved changes are lost\n";
        const size_t at = output.find(line);
        EXPECT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.find(line, at + 1), std::string::npos) << "said twice:\n" << output;
        EXPECT_EQ(output.find("X connection to"), std::string::npos) << "Xlib's own end talked to it:\n" << output;
    }
}

} // namespace
} // namespace PL::window_test

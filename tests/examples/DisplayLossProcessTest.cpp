// The editor as a process of its own on an X server of the test's own, which
// ends under it (the desktop's session ends, a forwarded connection drops)
// in each state its window may be in: the editor ends at once, failing, with
// one line on standard error, and talks to the dead connection no more.
// Xlib's own handler ended it through exit, whose destructors talked to the
// connection again (twice "X connection to ... broken"), and SDL's hiding of
// the window then could wait for a reply for ever, at one core, with the
// desktop's SIGTERM caught and never acted on. An export ended so, or by a
// SIGTERM or a SIGKILL, leaves the earlier package at its path as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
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

// The editor exports over the package an earlier export wrote, through its
// menu and panel (the package's row, Save, and Save again at the replace
// question), and is ended as the desktop may end it once the export has
// written some of the new package: its display lost, a SIGTERM, a SIGKILL.
// The earlier package stays byte for byte and nothing else is left under a
// visible name: a display lost or a SIGKILL leaves the hidden temporary,
// which the next opening of the project removes, and a SIGTERM removes it
// and says that the earlier package is kept. The export wrote in place: the
// package was emptied, cut, or removed.
TEST_F(DisplayLossProcess, AnExportEndedAnyWayLeavesTheEarlierPackageAsItWas) {
    enum class End { kServerEnded, kServerKilled, kSigterm, kSigkill };
    const struct {
        const char* name;
        End end;
    } ends[] = {
        {"the X server ended", End::kServerEnded},
        {"the X server killed", End::kServerKilled},
        {"the editor ended by SIGTERM", End::kSigterm},
        {"the editor killed", End::kSigkill},
    };
    // Pictures of their own, one package entry each, in a folder of their
    // own so that the panel's list stays short: the export runs for seconds
    // of slow frames.
    std::filesystem::create_directories(project + "/pictures");
    for (int i = 0; i < 24; ++i) {
        const std::string picture = project + "/pictures/picture" + std::to_string(i) + ".png";
        std::filesystem::copy_file(PL_SOURCE_DIR "/examples/button.png", picture);
        Scene_add_image(picture.c_str(), 10 * i, -100);
    }
    client.SaveSceneCommand();
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());
    const std::string package = project + "/Game.plk";
    Package_Export(package.c_str(), 0);
    ASSERT_TRUE(FramesUntil([] { return !Package_is_exporting(); }));
    const std::string earlier = ReadAll(package);
    ASSERT_GT(earlier.size(), 10000u);
    // The exports below write another package than this one, so that one
    // that finished before its end came would not pass for the earlier.
    Scene_add_image((project + "/pictures/picture0.png").c_str(), 400, 100);
    client.SaveSceneCommand();
    Frames(3);
    ASSERT_FALSE(Project_is_dirty());

    // Where the process's window has the menu and the panel's rows.
    UiProbe::Clear();
    Frames(1);
    const ImVec2 fileMenu = Probed("File");
    Click(fileMenu);
    Frames(2);
    const ImVec2 exportItem = Probed("File/Export...");
    Key(SDL_SCANCODE_ESCAPE);
    client.ExportCommand(0);
    ASSERT_TRUE(FramesUntil([this] {
        UiProbe::Clear();
        Frames(1);
        return UiProbe::Find("panel:Game.plk") != nullptr;
    }));
    // Where it settles: its first frame lays it out otherwise.
    UiProbe::Clear();
    Frames(2);
    const ImVec2 packageRow = Probed("panel:Game.plk"), save = Probed("panel:Save");
    // The panel is centred in the window, whose size may differ from this one's.
    const ImVec2 testCentre(ImGui::GetIO().DisplaySize.x / 2, ImGui::GetIO().DisplaySize.y / 2);
    Click(Probed("panel:Cancel"));
    Frames(2);

    const auto names = [this](bool hiddenOnes) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(project))
            if ((entry.path().filename().string()[0] == '.') == hiddenOnes) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> visible = names(false);
    int n = 0;
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        const std::string name = "export" + std::to_string(++n);
        test::XServer server("1920x1080x24", dir / (name + "-xvfb.log"));
        ASSERT_TRUE(server.Started()) << process_test::ReadText(dir / (name + "-xvfb.log"));
        // The test's own connection goes before the server, however the row ends.
        const std::unique_ptr<void, std::function<void(void*)>> disconnect(this, [this](void*) { CloseDisplay(); });
        EditorProcess editor(dir / (name + ".log"),
                             ProcessEnvironment(name, project,
                                                {{"DISPLAY", server.Name()}, {"PLOTLOOM_SLOW_FRAMES", "0.25"}}));
        ASSERT_TRUE(editor.Started());
        ASSERT_TRUE(WaitForWindow(editor, server.Name().c_str(), "Untitled Scene"));
        ASSERT_TRUE(Rests(std::chrono::milliseconds(800)));
        Time time = 100000;
        // Each press held over two of its frames, as a hand holds it, then
        // the pointer resting there for six frames more (a small move draws
        // each), so that what the press opens is up before the next.
        const auto press = [&](ImVec2 at) {
            SendMotion(at, time += 300);
            SendButton(true, at, time += 20);
            ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
            SendButton(false, at, time += 100);
            for (int i = 1; i <= 6; ++i) {
                SendMotion(ImVec2(at.x + float(i % 2), at.y), time += 50);
                ASSERT_TRUE(FramesPass(FramesDrawn(), 1));
            }
        };
        XWindowAttributes window{};
        ASSERT_NE(XGetWindowAttributes(m_display, m_window, &window), 0);
        const auto inPanel = [&](ImVec2 at) {
            return ImVec2(at.x - testCentre.x + float(window.width / 2), at.y - testCentre.y + float(window.height / 2));
        };
        for (const ImVec2 at : {fileMenu, exportItem, inPanel(packageRow), inPanel(save), inPanel(save)}) {
            press(at);
            ASSERT_FALSE(HasFatalFailure());
        }
        // Until the export has written some of the new package.
        const std::string temporaryHead = ".Game.plk.tmp" + std::to_string(editor.Pid()) + ".";
        const auto written = [&] {
            for (const std::string& hidden : names(true))
                if (hidden.rfind(temporaryHead, 0) == 0 && std::filesystem::file_size(project + "/" + hidden) > 0)
                    return true;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (!written() && !editor.Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Held still where it is, so that on a busy machine the export is
        // still under way when its end comes.
        editor.Signal(SIGSTOP);
        ASSERT_TRUE(written()) << "the export did not start\n" << editor.Output();
        EXPECT_EQ(ReadAll(package), earlier) << "while the export runs";

        CloseDisplay();
        if (end.end == End::kServerEnded || end.end == End::kServerKilled)
            ASSERT_TRUE(server.End(end.end == End::kServerEnded ? SIGTERM : SIGKILL));
        else
            editor.Signal(end.end == End::kSigterm ? SIGTERM : SIGKILL);
        editor.Signal(SIGCONT);
        ASSERT_TRUE(editor.EndsWithin(std::chrono::seconds(20))) << editor.Output();
        const int status = editor.WaitStatus();
        switch (end.end) {
        case End::kServerEnded:
        case End::kServerKilled:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kDisplayLostExit) << process_test::Describe(status);
            break;
        case End::kSigterm:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << process_test::Describe(status);
            EXPECT_NE(editor.Output().find("Export of " + package +
                                           " cancelled before it was finished: the package already there is kept "
                                           "as it was"),
                      std::string::npos)
                << editor.Output();
            break;
        case End::kSigkill:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << process_test::Describe(status);
            break;
        }
        EXPECT_EQ(ReadAll(package), earlier);
        EXPECT_EQ(names(false), visible) << "nothing left under a visible name";
        const std::vector<std::string> left = names(true);
        EXPECT_EQ(left.size(), end.end == End::kSigterm ? 0u : 1u);
        for (const std::string& hidden : left) EXPECT_EQ(hidden.rfind(temporaryHead, 0), 0u) << hidden;
        client.OpenProjectFolder(project);
        Frames(2);
        EXPECT_TRUE(names(true).empty()) << "the project opened again clears what the export left";
        EXPECT_EQ(ReadAll(package), earlier);
    }
}

} // namespace
} // namespace PL::window_test

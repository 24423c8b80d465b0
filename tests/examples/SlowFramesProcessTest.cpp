// The editor as a process of its own whose every frame takes a quarter of a
// second longer ($PLOTLOOM_SLOW_FRAMES), as on a busy machine, clicked with
// presses sent to its window as the X server sends them, each with the
// server's time. The editor in this process, on the same project and at the
// same size, tells where the rows are.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "EditorProcess.h"
#include "EditorWindow.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>

#include "support/XPointerEvents.h"

namespace PL::window_test {
namespace {

using process_test::EditorProcess;

class SlowFramesProcess : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "SlowFramesProcess"; }
    void TearDown() override {
        if (m_display) XCloseDisplay(m_display);
        EditorWindow::TearDown();
    }

    // The top-level window of the process, once it has one.
    ::Window FindWindow(pid_t pid) {
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }
    std::string Title() {
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_display, m_window, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }
    uint64_t FramesDrawn() { return std::strtoull(process_test::ReadText(m_frameCounter).c_str(), nullptr, 10); }
    // Until the process has drawn `more` frames since `since`.
    bool FramesPass(uint64_t since, uint64_t more) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (FramesDrawn() < since + more)
            if (std::chrono::steady_clock::now() > end) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // Until it draws nothing for six of its frames' time: at rest.
    bool Rests() {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        uint64_t last = FramesDrawn();
        auto still = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - still < std::chrono::milliseconds(1500)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (const uint64_t now = FramesDrawn(); now != last) {
                last = now;
                still = std::chrono::steady_clock::now();
            }
        }
        return true;
    }
    void SendMotion(ImVec2 p, Time time) { test::SendXMotion(m_display, m_window, int(p.x), int(p.y), time); }
    void SendButton(bool press, ImVec2 p, Time time) {
        test::SendXButton(m_display, m_window, press, int(p.x), int(p.y), time);
    }
    // Two clicks, the second press `apart` ms after the first by the
    // server's clock, reaching the editor as a slow machine's frames take
    // them: the first press, a frame, then its release with the second
    // press, a frame, then the second release. Then until it rests.
    void TwoClicks(ImVec2 first, ImVec2 second, Time at, Time apart) {
        SendMotion(first, at - 10);
        SendButton(true, first, at);
        ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
        SendButton(false, first, at + 60);
        SendMotion(second, at + apart - 10);
        SendButton(true, second, at + apart);
        ASSERT_TRUE(FramesPass(FramesDrawn(), 2));
        SendButton(false, second, at + apart + 60);
        ASSERT_TRUE(Rests());
    }

    Display* m_display = nullptr;
    ::Window m_window = 0;
    std::string m_frameCounter;
};

TEST_F(SlowFramesProcess, AProjectRowOpensOnADoubleClickAndOnNothingElse) {
    // A second scene, in the row below the first.
    std::filesystem::copy_file(project + "/Main.pls", project + "/Main2.pls");
    ASSERT_TRUE(FramesUntil([] { return UiProbe::Find("Project/Main2.pls") != nullptr; }));
    Frames(2);
    const ImVec2 main = Probed("Project/Main.pls");
    const ImVec2 below(main.x, main.y + 24.0f);
    ASSERT_TRUE(UiProbe::Find("Project/Main2.pls")->rect.Contains(below)) << "24 px down is the next row";

    m_frameCounter = dir / "frames";
    std::filesystem::create_directories(dir / "process-config/plotloom");
    std::ofstream(dir / "process-config/plotloom/settings.conf")
        << "project bookmark = " << project << "\nopenai.base = off\ntts.base = off\nstatistics.collector = off\n";
    EditorProcess editor(dir / "process.log", {{"XDG_CONFIG_HOME", dir / "process-config"},
                                                {"XDG_DATA_HOME", dir / "process-data"},
                                                {"ASAN_OPTIONS", "detect_leaks=0:intercept_tls_get_addr=0"},
                                                {"SDL_AUDIODRIVER", "dummy"},
                                                {"PLOTLOOM_SLOW_FRAMES", "0.25"},
                                                {"PLOTLOOM_FRAME_COUNTER", m_frameCounter}});
    ASSERT_TRUE(editor.Started());
    m_display = XOpenDisplay(nullptr);
    ASSERT_NE(m_display, nullptr);
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while ((m_window = FindWindow(editor.Pid())) == 0 || Title().find("Untitled Scene") == std::string::npos) {
        ASSERT_FALSE(editor.Ended()) << editor.Output();
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "no project open: " << Title() << "\n" << editor.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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

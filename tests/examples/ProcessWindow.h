#pragma once
// The editor as a process of its own on the sample project, reached through
// its window on the X server: presses sent as the server sends them, each
// with the server's time, and its frames counted in a file
// ($PLOTLOOM_FRAME_COUNTER). The editor in the test's process, on the same
// project and at the same size, tells where things are.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EditorProcess.h"
#include "EditorWindow.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "support/XPointerEvents.h"
#include "support/XWindows.h"

namespace PL::window_test {

using process_test::EditorProcess;

class ProcessWindow : public EditorWindow {
protected:
    void TearDown() override {
        CloseDisplay();
        EditorWindow::TearDown();
    }

    // The environment of an editor process on the folder given: settings of
    // its own below `name` in the test's folder, no online service, and the
    // changes given.
    std::vector<std::pair<std::string, std::string>>
    ProcessEnvironment(const std::string& name, const std::string& bookmark,
                       std::vector<std::pair<std::string, std::string>> changes) {
        const std::filesystem::path home = dir / name;
        std::filesystem::create_directories(home / "config/plotloom");
        std::ofstream(home / "config/plotloom/settings.conf")
            << "project bookmark = " << bookmark << "\nopenai.base = off\ntts.base = off\nstatistics.collector = off\n";
        m_frameCounter = home / "frames";
        changes.insert(changes.begin(), {{"XDG_CONFIG_HOME", home / "config"},
                                         {"XDG_DATA_HOME", home / "data"},
                                         {"ASAN_OPTIONS", "detect_leaks=0:intercept_tls_get_addr=0"},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"PLOTLOOM_FRAME_COUNTER", m_frameCounter}});
        return changes;
    }
    // Connects to the display (null: $DISPLAY) and waits until the
    // process's window is there with a title holding the text.
    ::testing::AssertionResult WaitForWindow(EditorProcess& editor, const char* displayName, const std::string& title) {
        CloseDisplay();
        m_display = XOpenDisplay(displayName);
        if (!m_display) return ::testing::AssertionFailure() << "cannot connect to the display";
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while ((m_window = test::FindProcessWindow(m_display, editor.Pid())) == 0 ||
               Title().find(title) == std::string::npos) {
            if (editor.Ended()) return ::testing::AssertionFailure() << "the editor ended\n" << editor.Output();
            if (std::chrono::steady_clock::now() > end)
                return ::testing::AssertionFailure() << "no \"" << title << "\" in the title: " << Title() << "\n"
                                                     << editor.Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ::testing::AssertionSuccess();
    }
    // The test's own connection goes before its server does.
    void CloseDisplay() {
        if (m_display) XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
    }
    std::string Title() { return m_window ? test::WindowTitle(m_display, m_window) : std::string(); }
    uint64_t FramesDrawn() { return std::strtoull(process_test::ReadText(m_frameCounter).c_str(), nullptr, 10); }
    // Until the process has drawn `more` frames since `since`.
    bool FramesPass(uint64_t since, uint64_t more) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (FramesDrawn() < since + more)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // Until it draws nothing for `still` (six of its slow frames' time): at
    // rest.
    bool Rests(std::chrono::milliseconds still = std::chrono::milliseconds(1500)) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        uint64_t last = FramesDrawn();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - since < still) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (const uint64_t now = FramesDrawn(); now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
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

} // namespace PL::window_test

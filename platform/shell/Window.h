#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace PL {
class EditorClient_Linux;
class PlatformLayer;

// The main window's delegate: close asks to quit, every size change counts as
// the end of a live resize (SDL has none), focus gives the key status, an
// appearance change is queued on the main queue, and dropped files go to the
// client's list. stopPlayMode asks the client to end play mode at its next
// key frame. Ctrl chords go to the shortcut hook the menu bar installs.
class Window {
public:
    // (SDL scancode, PlatformEvent modifier bits); true when a shortcut ran.
    using ShortcutHook = std::function<bool(int32_t scancode, uint16_t mods)>;

    static Window& Shared();
    void WindowCreated(EditorClient_Linux* client) { m_client = client; }
    void WindowClosed() { m_client = nullptr; }
    void OnClose();
    void OnResize();
    void OnKeyChanged(bool key);
    // Queues the theme change on the platform's main queue.
    void OnAppearanceChanged(PlatformLayer* platform, bool dark);
    void StopPlayMode();

    // Drops: a begin empties the client's list, each file appends its path,
    // the end marks the list dropped. A file after an ended drop, without a
    // begin, starts a new list.
    void OnDropBegin();
    void OnDropFile(const std::string& path);
    void OnDropComplete();

    void SetShortcutHook(ShortcutHook hook) { m_shortcuts = std::move(hook); }
    // A key-down with Ctrl held (not a repeat), whether or not the UI took the key.
    bool OnShortcut(int32_t scancode, uint16_t mods);

private:
    EditorClient_Linux* m_client = nullptr;
    bool m_dropOpen = false;
    ShortcutHook m_shortcuts;
};

} // namespace PL

/*
 * Passes window events on to the client, the application delegate or the installed shortcut hook.
 * The client pointer is null before WindowCreated and after WindowClosed, so its uses are guarded.
 * A drop runs as begin, files, complete, and m_dropOpen remembers whether a list is being filled.
 */
#include "platform/shell/Window.h"

#include "editor/core/PlayCommands.h"
#include "platform/os/PlatformLayer.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/SystemTheme.h"

namespace PL {

Window& Window::Shared() {
    static Window window;
    return window;
}

void Window::OnClose() { AppDelegate::Shared().RequestQuit(); }

void Window::OnResize() {
    if (m_client) m_client->OnResize();
}

void Window::OnKeyChanged(bool key) {
    if (m_client) m_client->OnKeyChanged(key);
}

void Window::OnAppearanceChanged(PlatformLayer* platform, bool dark) {
    auto apply = [dark] {
        SetSystemAppearance(dark ? Appearance::Dark : Appearance::Light);
        ApplySystemTheme();
    };
    // Without a platform there is no queue to post to, so the change is applied at once on the
    // calling thread.
    if (platform) platform->PostToMainQueue(apply);
    else apply();
}

void Window::StopPlayMode() {
    if (m_client && Player_is_running()) m_client->RequestStop();
}

void Window::OnDropBegin() {
    m_dropOpen = true;
    if (m_client) m_client->ClearDroppedFiles();
}

void Window::OnDropFile(const std::string& path) {
    if (!m_dropOpen) OnDropBegin();
    if (m_client) m_client->AddDroppedFile(path);
}

void Window::OnDropComplete() {
    m_dropOpen = false;
    if (m_client) {
        m_client->SetFilesDropped();
        m_client->PlaceUIPointerAtDrop();
    }
}

bool Window::OnShortcut(int32_t scancode, uint16_t mods) { return m_shortcuts ? m_shortcuts(scancode, mods) : false; }

} // namespace PL

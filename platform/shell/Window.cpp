#include "platform/shell/Window.h"

#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/InputSystem_Linux.h"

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

void Window::StopPlayMode() {
    if (m_client) m_client->RequestStop();
}

InputSystem_Linux& InputSystem_Linux::Get() {
    static InputSystem_Linux input;
    return input;
}

} // namespace PL

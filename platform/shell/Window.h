#pragma once

namespace PL {
class EditorClient_Linux;

// The main window's delegate: close, resize and key status reach the client;
// stopPlayMode asks it to end play mode at its next key frame.
class Window {
public:
    static Window& Shared();
    void WindowCreated(EditorClient_Linux* client) { m_client = client; }
    void WindowClosed() { m_client = nullptr; }
    void OnClose();
    void OnResize();
    void OnKeyChanged(bool key);
    void StopPlayMode();

private:
    EditorClient_Linux* m_client = nullptr;
};

} // namespace PL

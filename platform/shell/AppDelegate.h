#pragma once
#include <functional>

namespace PL {

// Every way to quit (closing the window, the Quit command, and SIGTERM and
// SIGINT as SDL reports them) goes through here.
class AppDelegate {
public:
    static AppDelegate& Shared();

    // Asks whether quitting may proceed; yes marks the application
    // terminated. Ignored once terminated.
    void RequestQuit();
    // The system asks the application to end (a SIGTERM or SIGINT): it ends
    // without a question, whatever is on the screen, once the client's
    // endUnasked has seen to what is unsaved. Ignored once terminated.
    void EndUnasked();
    // The client's shutdown, exactly once.
    void WillTerminate();
    bool HasTerminated() const { return m_terminated; }

    // Installed by the client: may the application quit now, and its shutdown.
    std::function<bool()> confirmQuit;
    std::function<void()> endUnasked;
    std::function<void()> shutdown;
    // For tests: a fresh delegate.
    void Reset();

private:
    bool m_terminated = false;
    bool m_shutDown = false;
};

} // namespace PL

#include "platform/shell/AppDelegate.h"

#include "engine/core/ProcessEnd.h"

namespace PL {

AppDelegate& AppDelegate::Shared() {
    static AppDelegate delegate;
    return delegate;
}

void AppDelegate::RequestQuit() {
    if (m_terminated) return;
    // Without a save-changes question yet, the answer is yes.
    if (confirmQuit && !confirmQuit()) return;
    m_terminated = true;
}

void AppDelegate::EndUnasked() {
    // The desktop ends the editor: an export under way is given up, at
    // whatever step it stands.
    AskProcessEnd();
    if (m_terminated) return;
    if (endUnasked) endUnasked();
    m_terminated = true;
}

void AppDelegate::WillTerminate() {
    if (m_shutDown) return;
    m_shutDown = true;
    if (shutdown) shutdown();
}

void AppDelegate::Reset() {
    confirmQuit = nullptr;
    endUnasked = nullptr;
    shutdown = nullptr;
    m_terminated = false;
    m_shutDown = false;
    ForgetProcessEndForTests();
}

} // namespace PL

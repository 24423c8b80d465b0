#include "platform/shell/AppDelegate.h"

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
}

} // namespace PL

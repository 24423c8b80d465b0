#include "engine/core/Platform.h"

#include <mutex>

namespace PL {

namespace {
OpenUrlHook g_openUrl = nullptr;
QuitHook g_quit = nullptr;
WindowModeHook g_windowMode = nullptr;
AuxiliaryHook g_auxiliary = nullptr;
// Called from worker threads while the shell installs or removes it: once
// SetWakeHook returns, no call of the hook it replaced is still running, so
// what the hook reaches may go.
std::mutex g_wakeLock;
WakeHook g_wake = nullptr;
} // namespace

void SetOpenUrlHook(OpenUrlHook hook) { g_openUrl = hook; }
void SetQuitHook(QuitHook hook) { g_quit = hook; }
void SetWindowModeHook(WindowModeHook hook) { g_windowMode = hook; }
void SetAuxiliaryHook(AuxiliaryHook hook) { g_auxiliary = hook; }
AuxiliaryHook GetAuxiliaryHook() { return g_auxiliary; }
void SetWakeHook(WakeHook hook) {
    std::lock_guard<std::mutex> lock(g_wakeLock);
    g_wake = hook;
}

void CallOpenUrlHook(const char* url) {
    if (g_openUrl) g_openUrl(url);
}

void CallQuitHook() {
    if (g_quit) g_quit();
}

void CallWindowModeHook(int32_t mode) {
    if (g_windowMode) g_windowMode(mode);
}

void CallWakeHook() {
    std::lock_guard<std::mutex> lock(g_wakeLock);
    if (g_wake) g_wake();
}

} // namespace PL

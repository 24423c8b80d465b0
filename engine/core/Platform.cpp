#include "engine/core/Platform.h"

#include <atomic>

namespace PL {

namespace {
OpenUrlHook g_openUrl = nullptr;
QuitHook g_quit = nullptr;
WindowModeHook g_windowMode = nullptr;
AuxiliaryHook g_auxiliary = nullptr;
// Read from worker threads while the shell installs or removes it.
std::atomic<WakeHook> g_wake{nullptr};
} // namespace

void SetOpenUrlHook(OpenUrlHook hook) { g_openUrl = hook; }
void SetQuitHook(QuitHook hook) { g_quit = hook; }
void SetWindowModeHook(WindowModeHook hook) { g_windowMode = hook; }
void SetAuxiliaryHook(AuxiliaryHook hook) { g_auxiliary = hook; }
AuxiliaryHook GetAuxiliaryHook() { return g_auxiliary; }
void SetWakeHook(WakeHook hook) { g_wake.store(hook); }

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
    if (WakeHook hook = g_wake.load()) hook();
}

} // namespace PL

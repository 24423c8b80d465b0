#pragma once
#include <cstdint>

#include "engine/core/Object.h"

namespace PL {

// Per-root interface to platform services (stores, achievements, ads). This
// desktop build has none: every operation does nothing.
class Platform : public Object {
public:
    // result 0: no ad was shown.
    using AdCallback = void (*)(int32_t result, void* userData);

    // A game has started in a running root.
    virtual void Start() {}
    // Spare query; nothing calls it.
    virtual bool Reserved() { return false; }
    virtual void ReportAchievement(const char* name, float progress) {
        (void)name;
        (void)progress;
    }
    // Once per frame from the engine tick.
    virtual void Update() {}
    // Completes at once, before returning.
    virtual void ShowAd(const char* name, void* userData, AdCallback callback) {
        (void)name;
        if (callback) callback(0, userData);
    }
};

// Process-wide hooks that the application shell installs so engine code can
// reach the host. Calling one that is not installed does nothing.
using OpenUrlHook = void (*)(const char* url);
using QuitHook = void (*)();
using WindowModeHook = void (*)(int32_t mode); // 0 full screen, 1 windowed
using AuxiliaryHook = void (*)();
// Ends the main loop's rest early: something it shows changed off the frame
// (a reply came in, a socket is ready). Called from any thread.
using WakeHook = void (*)();

void SetOpenUrlHook(OpenUrlHook hook);
void SetQuitHook(QuitHook hook);
void SetWindowModeHook(WindowModeHook hook);
void SetAuxiliaryHook(AuxiliaryHook hook);
AuxiliaryHook GetAuxiliaryHook();
void SetWakeHook(WakeHook hook);

void CallOpenUrlHook(const char* url);
void CallQuitHook();
void CallWindowModeHook(int32_t mode);
void CallWakeHook();

} // namespace PL

#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/os/PlatformLayer.h"

namespace PL {

// A scripted desktop for tests: events, screen, backing scale, folders,
// settings and time are set by the test; what the shell asks is recorded.
// It has no native window, so the GPU layer runs headless.
class PlatformLayer_Fake : public PlatformLayer {
public:
    ~PlatformLayer_Fake() override;
    bool Start(std::string* error) override;
    void Stop() override { calls.push_back("stop"); }
    bool CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                          std::string* error) override;
    void DestroyMainWindow() override { calls.push_back("destroy window"); }
    void* GetNativeWindow() override { return nullptr; }
    void SetTitle(const char* t) override { title = t ? t : ""; }
    void RaiseWindow() override { calls.push_back("raise"); }
    void GetWindowSize(int32_t* width, int32_t* height) override;
    void GetDrawableSize(int32_t* width, int32_t* height) override;
    bool GetScreenSize(int32_t* width, int32_t* height) override;
    int32_t GetSwapInterval() override { return swapInterval; }
    bool GetPointerInWindow(float* x, float* y) override {
        *x = pointerX;
        *y = pointerY;
        return hasPointer;
    }
    void Sleep(double seconds) override;
    double Now() override { return now; }
    // No real wait: true when an event is queued or a wake came; else the
    // clock moves on by the time given. With realWaits it waits for a wake
    // for real (an unbounded wait for kLongestRealWait at most), and the
    // clock moves on by the time waited.
    bool WaitForEvent(double seconds) override;
    void Wake() override;
    std::string ResourcesFolder() override { return resources; }
    std::string ApplicationSupportFolder(std::string* error) override;
    std::string UserDataFolder() override { return userData; }
    std::string GetSetting(const std::string& key) override;
    bool SetSetting(const std::string& key, const std::string& value, std::string* why = nullptr) override;
    bool Spawn(const std::vector<std::string>& argv) override;
    void StartTextInput() override { textInputStarted = true; }
    bool SetClipboardText(const char* text) override;
    bool GetClipboardText(std::string* text) override;
    void SetSystemCursor(SystemCursor kind) override { cursor = kind; }
    void ShowSystemCursor(bool visible) override { cursorVisible = visible; }

    // Queues an event for the next pump; a resize also changes the window.
    void Push(PlatformEvent event);

    // Events as the SDL layer makes them.
    static PlatformEvent KeyDown(int32_t scancode, uint16_t mods = 0, bool repeat = false);
    static PlatformEvent KeyUp(int32_t scancode, uint16_t mods = 0);
    static PlatformEvent Text(const std::string& utf8);
    static PlatformEvent MouseMove(float x, float y);
    static PlatformEvent MouseDown(int32_t button, float x, float y, int32_t clicks = 1);
    static PlatformEvent MouseUp(int32_t button, float x, float y);
    static PlatformEvent Wheel(float dx, float dy);
    static PlatformEvent Drop(PlatformEvent::Kind kind, const std::string& path = {});
    static PlatformEvent ControllerAdded(int32_t id);
    static PlatformEvent ControllerRemoved(int32_t id);
    static PlatformEvent ControllerButtonEvent(int32_t id, ControllerButton button, bool down);
    static PlatformEvent ControllerAxisEvent(int32_t id, ControllerAxis axis, float value);
    static PlatformEvent Simple(PlatformEvent::Kind kind);

    // Script.
    bool startFails = false;
    std::string startError = "No available video device";
    bool hasScreen = true;
    int32_t screenWidth = 1920, screenHeight = 1080;
    float backingScale = 1.0f;
    int32_t swapInterval = 1;
    bool hasPointer = false;
    float pointerX = 0.0f, pointerY = 0.0f;
    double now = 0.0;
    bool realWaits = false;
    // Long past what a busy machine takes to wake a wait: a wait that lasts
    // this long was woken by nothing.
    static constexpr double kLongestRealWait = 60.0;
    std::string resources = "./";
    std::string applicationSupport;
    std::string applicationSupportError; // non-empty: the folder cannot be made
    std::string userData;
    std::map<std::string, std::string> settings;
    // Set: the settings are this file's instead, saved as the SDL layer's.
    SettingsFile* settingsFile = nullptr;
    bool hasClipboard = false;
    std::string clipboard;

    // Record.
    std::vector<std::string> calls;
    std::vector<double> sleeps;
    std::vector<double> waits;
    std::atomic<bool> woken{false};
    std::vector<std::vector<std::string>> spawned;
    std::string title;
    int32_t windowWidth = 0, windowHeight = 0;
    bool textInputStarted = false;
    SystemCursor cursor = SystemCursor::Arrow;
    bool cursorVisible = true;

protected:
    void PumpSystemEvents(std::vector<PlatformEvent>& events) override;

private:
    std::deque<PlatformEvent> m_events;
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
};

} // namespace PL

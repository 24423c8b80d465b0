#pragma once
#include <deque>

#include "platform/os/PlatformLayer.h"

namespace PL {

// A scripted desktop for tests: events, screen, backing scale, folders,
// settings and time are set by the test; what the shell asks is recorded.
// It has no native window, so the GPU layer runs headless.
class PlatformLayer_Fake : public PlatformLayer {
public:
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
    void Sleep(double seconds) override;
    double Now() override { return now; }
    std::string ResourcesFolder() override { return resources; }
    std::string ApplicationSupportFolder(std::string* error) override;
    std::string UserDataFolder() override { return userData; }
    std::string GetSetting(const std::string& key) override;
    void SetSetting(const std::string& key, const std::string& value) override;
    bool Spawn(const std::vector<std::string>& argv) override;

    // Queues an event for the next pump; a resize also changes the window.
    void Push(PlatformEvent event);

    // Script.
    bool startFails = false;
    std::string startError = "No available video device";
    bool hasScreen = true;
    int32_t screenWidth = 1920, screenHeight = 1080;
    float backingScale = 1.0f;
    int32_t swapInterval = 1;
    double now = 0.0;
    std::string resources = "./";
    std::string applicationSupport;
    std::string applicationSupportError; // non-empty: the folder cannot be made
    std::string userData;
    std::map<std::string, std::string> settings;

    // Record.
    std::vector<std::string> calls;
    std::vector<double> sleeps;
    std::vector<std::vector<std::string>> spawned;
    std::string title;
    int32_t windowWidth = 0, windowHeight = 0;

protected:
    void PumpSystemEvents(std::vector<PlatformEvent>& events) override;

private:
    std::deque<PlatformEvent> m_events;
};

} // namespace PL

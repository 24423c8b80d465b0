#pragma once
#include "platform/os/PlatformLayer.h"

struct SDL_Window;

namespace PL {

// The desktop over SDL2 (video and events), with XDG folders and a settings
// file in the application-support folder.
class PlatformLayer_SDL : public PlatformLayer {
public:
    ~PlatformLayer_SDL() override;
    bool Start(std::string* error) override;
    void Stop() override;
    bool CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                          std::string* error) override;
    void DestroyMainWindow() override;
    void* GetNativeWindow() override { return m_window; }
    void SetTitle(const char* title) override;
    void RaiseWindow() override;
    void GetWindowSize(int32_t* width, int32_t* height) override;
    void GetDrawableSize(int32_t* width, int32_t* height) override;
    bool GetScreenSize(int32_t* width, int32_t* height) override;
    int32_t GetSwapInterval() override;
    void Sleep(double seconds) override;
    double Now() override;
    std::string ResourcesFolder() override;
    std::string ApplicationSupportFolder(std::string* error) override;
    std::string UserDataFolder() override;
    std::string GetSetting(const std::string& key) override;
    void SetSetting(const std::string& key, const std::string& value) override;
    bool Spawn(const std::vector<std::string>& argv) override;

protected:
    void PumpSystemEvents(std::vector<PlatformEvent>& events) override;

private:
    SettingsFile& Settings();

    SDL_Window* m_window = nullptr;
    bool m_started = false;
    bool m_settingsLoaded = false;
    SettingsFile m_settings;
};

} // namespace PL

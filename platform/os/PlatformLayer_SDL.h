#pragma once
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/os/PlatformLayer.h"
#include "platform/os/ServerClicks.h"

struct SDL_Window;
struct SDL_Cursor;
struct _SDL_GameController;
union SDL_Event;

namespace PL {

// Whether SDL's video driver of that name shows windows on a desktop (X11 or
// Wayland); the offscreen, dummy and console drivers do not.
bool IsDesktopVideoDriver(const char* driver);
// What the editor says when SDL chose a driver that is not a desktop's,
// naming the display variables as found (null: not set).
std::string NoDesktopMessage(const char* driver, const char* display, const char* waylandDisplay);

// The desktop over SDL2 (video and events), with XDG folders and a settings
// file in the application-support folder.
class PlatformLayer_SDL : public PlatformLayer {
public:
    // SDL's own queue drops what does not fit in it (65,535 events): past
    // a share of it the layer holds the events itself, in order. For memory
    // it holds at most this many between two reads, far beyond what a person
    // or a paste sends; past that only presses, characters and moves are
    // dropped (told in the log), never a release, a chord, the window's
    // events nor a quit.
    static constexpr size_t kMostEventsHeld = size_t(1) << 20;
    PlatformLayer_SDL();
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
    bool GetPointerInWindow(float* x, float* y) override;
    void Sleep(double seconds) override;
    bool WaitForEvent(double seconds) override;
    void Wake() override;
    double Now() override;
    std::string ResourcesFolder() override;
    std::string ApplicationSupportFolder(std::string* error) override;
    std::string UserDataFolder() override;
    std::string GetSetting(const std::string& key) override;
    bool SetSetting(const std::string& key, const std::string& value, std::string* why = nullptr) override;
    bool Spawn(const std::vector<std::string>& argv) override;
    void StartTextInput() override;
    bool SetClipboardText(const char* text) override;
    bool GetClipboardText(std::string* text) override;
    void SetSystemCursor(SystemCursor cursor) override;
    void ShowSystemCursor(bool visible) override;
    // Off at once only while no press holds the pointer: let go in the middle
    // of one, SDL's grab takes the server's own with it, and a release past
    // the window's edge would never come. Until then each call tries again.
    void SetPressesHoldThePointer(bool hold) override;

protected:
    void PumpSystemEvents(std::vector<PlatformEvent>& events) override;

private:
    struct HeldEvents;
    SettingsFile& Settings();
    // Sees every event before SDL queues it, on the thread that sends it:
    // 1 where SDL's queue takes it, 0 where the layer holds or drops it.
    int FilterEvent(SDL_Event& event);
    // One event read, as ours, onto the end of `events`.
    void TakeEvent(SDL_Event& event, uint32_t windowId, std::vector<PlatformEvent>& events);

    SDL_Window* m_window = nullptr;
    // The event a wait took from SDL's queue, first for the next pump.
    // (SDL_Event's bytes: the header does not include SDL.)
    alignas(8) unsigned char m_waited[64] = {};
    bool m_hasWaited = false;
    // The event type Wake pushes; 0 before Start.
    std::atomic<uint32_t> m_wakeEvent{0};
    // The events let into SDL's queue and not read back yet, as counted here.
    std::atomic<uint32_t> m_inSdlQueue{0};
    std::unique_ptr<HeldEvents> m_held;
    SDL_Cursor* m_cursors[9] = {};
    std::map<int32_t, _SDL_GameController*> m_controllers; // by instance id
    ServerClicks m_clicks;
    bool m_started = false;
    bool m_pressesHold = true;
    bool m_settingsLoaded = false;
    SettingsFile m_settings;
};

// One SDL event as ours: false when it is none of ours (another window's, or
// a kind we do not use). Takes ownership of a drop's string and frees it.
// Controller arrivals and removals need the layer (it opens and closes the
// devices) and are not translated here.
bool TranslateSDLEvent(SDL_Event& event, uint32_t mainWindowId, PlatformEvent* out);
// SDL's game-controller button as ours; -1 for the buttons we have no place for.
int32_t ControllerButtonFromSDL(int32_t sdlButton);
// SDL's raw axis value as ours: sticks -1 to 1 with up positive, triggers 0 to 1.
float ControllerAxisValue(int32_t sdlAxis, int32_t raw);

} // namespace PL

#include "platform/os/PlatformLayer_SDL.h"

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace PL {

PlatformLayer_SDL::~PlatformLayer_SDL() { Stop(); }

bool PlatformLayer_SDL::Start(std::string* error) {
    if (m_started) return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    m_started = true;
    return true;
}

void PlatformLayer_SDL::Stop() {
    DestroyMainWindow();
    if (m_started) SDL_Quit();
    m_started = false;
}

bool PlatformLayer_SDL::CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                         std::string* error) {
    // Set before the window so that X11 picks a visual the context can use.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_window = SDL_CreateWindow(title, x, y, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_window) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

void PlatformLayer_SDL::DestroyMainWindow() {
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

void PlatformLayer_SDL::SetTitle(const char* title) {
    if (m_window) SDL_SetWindowTitle(m_window, title ? title : "");
}

void PlatformLayer_SDL::RaiseWindow() {
    if (m_window) SDL_RaiseWindow(m_window);
}

void PlatformLayer_SDL::GetWindowSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (m_window) SDL_GetWindowSize(m_window, &w, &h);
    *width = w;
    *height = h;
}

void PlatformLayer_SDL::GetDrawableSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &w, &h);
    *width = w;
    *height = h;
}

bool PlatformLayer_SDL::GetScreenSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *width = *height = 0;
        return false;
    }
    *width = mode.w;
    *height = mode.h;
    return true;
}

int32_t PlatformLayer_SDL::GetSwapInterval() { return SDL_GL_GetSwapInterval(); }

void PlatformLayer_SDL::PumpSystemEvents(std::vector<PlatformEvent>& events) {
    SDL_Event event;
    const uint32_t windowId = m_window ? SDL_GetWindowID(m_window) : 0;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            events.push_back({PlatformEvent::kQuit, 0, 0});
            continue;
        }
        if (event.type != SDL_WINDOWEVENT || event.window.windowID != windowId) continue;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: events.push_back({PlatformEvent::kClose, 0, 0}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            events.push_back({PlatformEvent::kResize, event.window.data1, event.window.data2});
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: events.push_back({PlatformEvent::kFocusGained, 0, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: events.push_back({PlatformEvent::kFocusLost, 0, 0}); break;
        default: break;
        }
    }
}

void PlatformLayer_SDL::Sleep(double seconds) {
    if (seconds <= 0) return;
    timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

double PlatformLayer_SDL::Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string PlatformLayer_SDL::ResourcesFolder() { return ExecutableFolder(); }

std::string PlatformLayer_SDL::ApplicationSupportFolder(std::string* error) {
    const std::string folder = ConfigFolder();
    std::string why;
    if (!MakeFolders(folder, &why) && error) *error = why.empty() ? "no home folder" : why;
    return folder;
}

std::string PlatformLayer_SDL::UserDataFolder() {
    const std::string folder = DataFolder();
    return MakeFolders(folder, nullptr) ? folder : std::string();
}

SettingsFile& PlatformLayer_SDL::Settings() {
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        m_settings.Load(ApplicationSupportFolder(nullptr) + "settings.conf");
    }
    return m_settings;
}

std::string PlatformLayer_SDL::GetSetting(const std::string& key) { return Settings().Get(key); }

void PlatformLayer_SDL::SetSetting(const std::string& key, const std::string& value) {
    Settings().Set(key, value);
    if (!Settings().Save()) PL_LOG("Unable to write the settings file");
}

bool PlatformLayer_SDL::Spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        PL_LOG("Unable to start %s: %s", args[0], std::strerror(rc));
        return false;
    }
    // Reaped off the main thread: some openers wait for the browser.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace PL

#include "platform/os/PlatformLayer_SDL.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessEnd.h"
#include "platform/os/DisplayLoss.h"

extern char** environ;

namespace PL {

// Events SDL's queue had no room for, after all it holds, in order.
struct PlatformLayer_SDL::HeldEvents {
    std::mutex lock;
    std::deque<SDL_Event> events;
    uint64_t dropped = 0; // past kMostEventsHeld since the last read
};

PlatformLayer_SDL::PlatformLayer_SDL() : m_held(std::make_unique<HeldEvents>()) {}

PlatformLayer_SDL::~PlatformLayer_SDL() { Stop(); }

bool IsDesktopVideoDriver(const char* driver) {
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

namespace {

std::string NoDesktop(const std::string& why, const char* display, const char* waylandDisplay) {
    auto named = [](const char* value) {
        return value && *value ? std::string("is \"") + value + "\"" : std::string("is not set");
    };
    return "no desktop to show the editor's window on: " + why + " (DISPLAY " + named(display) +
           ", WAYLAND_DISPLAY " + named(waylandDisplay) +
           "). Start the editor on an X11 or Wayland desktop, or set DISPLAY to an X server's display (or "
           "WAYLAND_DISPLAY to a Wayland compositor's socket).";
}

bool IsSet(const char* value) { return value && *value; }

// A display that refuses a connection a moment (a busy or just started
// server) is asked again this often, a quarter of a second apart.
constexpr int kDesktopTries = 4;

// SDL reads every pending X event at once into its queue of 65,535 and drops
// what does not fit: a paste sent as keys, a remote-control tool or the
// editor stopped a while lost the window's close, Ctrl+Q, characters and
// releases. Past this many in SDL's queue the layer holds the rest itself.
constexpr uint32_t kSdlQueueShare = 32768;

// What may be dropped past kMostEventsHeld: a press, a character, a move,
// a wheel step or a wake. A release, a chord, the window's events, a drop
// and a quit always come.
bool MayBeDropped(const SDL_Event& event, uint32_t wakeEvent) {
    switch (event.type) {
    case SDL_KEYDOWN: return !(event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI));
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN: return true;
    default: return event.type == wakeEvent;
    }
}

void FreeDropText(SDL_Event& event) {
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    event.drop.file = nullptr;
}

} // namespace

std::string NoDesktopMessage(const char* driver, const char* display, const char* waylandDisplay) {
    return NoDesktop(std::string("SDL chose its \"") + (driver ? driver : "") + "\" video driver, which shows none",
                     display, waylandDisplay);
}

bool PlatformLayer_SDL::Start(std::string* error) {
    if (m_started) return true;
    // Only a signal's quit comes as SDL_QUIT; closing the window is told by
    // its own event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL counts clicks by the editor's double click, as the UI and the
    // server's count do (where a press has no server time, as on Wayland).
    const std::string doubleClickMs = std::to_string(kDoubleClickMs);
    const std::string doubleClickRadius = std::to_string(std::lround(kDoubleClickMaxDistance));
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, doubleClickMs.c_str(), SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, doubleClickRadius.c_str(), SDL_HINT_OVERRIDE);
    // Left to itself, SDL falls back to a driver that draws nowhere when the
    // desktop's cannot connect at once: only a desktop's is asked for, unless
    // the user names a driver.
    const bool ownChoice = IsSet(std::getenv("SDL_VIDEODRIVER"));
    if (!ownChoice) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    const char* display = std::getenv("DISPLAY");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    for (int tries = 1; SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0; ++tries) {
        if (ownChoice || tries >= kDesktopTries || (!IsSet(display) && !IsSet(waylandDisplay))) {
            if (error)
                *error = ownChoice ? std::string(SDL_GetError())
                                   : NoDesktop(std::string("no X11 or Wayland display could be opened (") +
                                                   SDL_GetError() + ")",
                                               display, waylandDisplay);
            return false;
        }
        PL_LOG("The desktop's display could not be opened (%s); trying again", SDL_GetError());
        SDL_Delay(250);
    }
    // Without a desktop SDL falls back to drivers that draw nowhere: the
    // editor would run with no window anyone can see.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!IsDesktopVideoDriver(driver)) {
        if (error) *error = NoDesktopMessage(driver, display, waylandDisplay);
        SDL_Quit();
        return false;
    }
    m_started = true;
    // SDL's handlers queue a quit for the next look at the events: work in
    // the middle of a long step (an export's) learns of the end at once.
    NoteEndSignals();
    if (std::strcmp(driver, "x11") == 0) EndProcessAtDisplayLoss(display);
    // The X server's own time of each press counts the clicks.
    m_clicks = ServerClicks();
    m_inSdlQueue = 0;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter([](void* layer, SDL_Event* event) { return static_cast<PlatformLayer_SDL*>(layer)->FilterEvent(*event); },
                       this);
    const uint32_t wake = SDL_RegisterEvents(1);
    m_wakeEvent = wake == uint32_t(-1) ? uint32_t(SDL_USEREVENT) : wake;
    // Without controller support the editor still runs.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) PL_LOG("No game controllers: %s", SDL_GetError());
    return true;
}

void PlatformLayer_SDL::Stop() {
    for (auto& [id, controller] : m_controllers) SDL_GameControllerClose(controller);
    m_controllers.clear();
    for (SDL_Cursor*& cursor : m_cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    DestroyMainWindow();
    m_wakeEvent = 0;
    // A drop's file name is SDL's to free.
    if (m_hasWaited) {
        SDL_Event held;
        std::memcpy(&held, m_waited, sizeof held);
        FreeDropText(held);
    }
    m_hasWaited = false;
    if (m_started) {
        SDL_SetEventFilter(nullptr, nullptr);
        // SDL takes its handlers away only when they are in front.
        StopNotingEndSignals();
        SDL_Quit();
        StopEndingProcessAtDisplayLoss();
    }
    for (SDL_Event& event : m_held->events) FreeDropText(event);
    m_held->events.clear();
    m_held->dropped = 0;
    m_started = false;
    m_pressesHold = true; // SDL_Quit cleared the hints
}

namespace {
// The paths of the shared libraries loaded now.
std::set<std::string> LoadedLibraries() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && std::strchr(info->dlpi_name, '/'))
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// What a window's creation loaded (the GL driver and the libraries it
// needs) stays loaded for the life of the process: the display closed at
// Stop would unload the driver, a later start would load it again for
// nothing, and the blocks the driver keeps for the process's life would
// be left where no one, the leak checker included, can tell them apart.
void KeepLoadedSince(const std::set<std::string>& before) {
    for (const std::string& path : LoadedLibraries()) {
        if (before.count(path)) continue;
        if (void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
    }
}
} // namespace

bool PlatformLayer_SDL::CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                         std::string* error) {
    // Set before the window so that X11 picks a visual the context can use.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const std::set<std::string> loaded = LoadedLibraries();
    m_window = SDL_CreateWindow(title, x, y, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    KeepLoadedSince(loaded);
    if (!m_window) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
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

bool PlatformLayer_SDL::GetPointerInWindow(float* x, float* y) {
    if (!m_window) return false;
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(m_window, &windowX, &windowY);
    *x = float(globalX - windowX);
    *y = float(globalY - windowY);
    return true;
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

int32_t ControllerButtonFromSDL(int32_t sdlButton) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A: return int32_t(ControllerButton::A);
    case SDL_CONTROLLER_BUTTON_B: return int32_t(ControllerButton::B);
    case SDL_CONTROLLER_BUTTON_X: return int32_t(ControllerButton::X);
    case SDL_CONTROLLER_BUTTON_Y: return int32_t(ControllerButton::Y);
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return int32_t(ControllerButton::LeftStick);
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return int32_t(ControllerButton::RightStick);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return int32_t(ControllerButton::LeftShoulder);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return int32_t(ControllerButton::RightShoulder);
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return int32_t(ControllerButton::DpadUp);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return int32_t(ControllerButton::DpadDown);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return int32_t(ControllerButton::DpadLeft);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return int32_t(ControllerButton::DpadRight);
    case SDL_CONTROLLER_BUTTON_START: return int32_t(ControllerButton::Menu);
    case SDL_CONTROLLER_BUTTON_BACK: return int32_t(ControllerButton::Options);
    default: return -1;
    }
}

float ControllerAxisValue(int32_t sdlAxis, int32_t raw) {
    float v = float(raw) / 32767.0f;
    if (v < -1.0f) v = -1.0f;
    if (v > 1.0f) v = 1.0f;
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTY:
    case SDL_CONTROLLER_AXIS_RIGHTY: return -v; // SDL's positive is down
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return v < 0.0f ? 0.0f : v;
    default: return v;
    }
}

namespace {
int32_t AxisFromSDL(int32_t sdlAxis) {
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return int32_t(ControllerAxis::LeftX);
    case SDL_CONTROLLER_AXIS_LEFTY: return int32_t(ControllerAxis::LeftY);
    case SDL_CONTROLLER_AXIS_RIGHTX: return int32_t(ControllerAxis::RightX);
    case SDL_CONTROLLER_AXIS_RIGHTY: return int32_t(ControllerAxis::RightY);
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return int32_t(ControllerAxis::LeftTrigger);
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return int32_t(ControllerAxis::RightTrigger);
    default: return -1;
    }
}

int32_t ButtonFromSDL(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return PlatformEvent::kButtonLeft;
    case SDL_BUTTON_RIGHT: return PlatformEvent::kButtonRight;
    case SDL_BUTTON_MIDDLE: return PlatformEvent::kButtonMiddle;
    case SDL_BUTTON_X1: return PlatformEvent::kButtonX1;
    case SDL_BUTTON_X2: return PlatformEvent::kButtonX2;
    default: return -1;
    }
}

uint16_t ModsFromSDL(uint16_t mod) {
    uint16_t mods = 0;
    if (mod & KMOD_SHIFT) mods |= PlatformEvent::kModShift;
    if (mod & KMOD_CTRL) mods |= PlatformEvent::kModCtrl;
    if (mod & KMOD_ALT) mods |= PlatformEvent::kModAlt;
    if (mod & KMOD_GUI) mods |= PlatformEvent::kModSuper;
    return mods;
}

// Events pushed by a program may carry no window; they count as the main one's.
bool ForWindow(uint32_t windowId, uint32_t mainWindowId) { return windowId == 0 || windowId == mainWindowId; }
} // namespace

bool TranslateSDLEvent(SDL_Event& event, uint32_t mainWindowId, PlatformEvent* out) {
    PlatformEvent e;
    switch (event.type) {
    case SDL_QUIT: e.kind = PlatformEvent::kQuit; break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != mainWindowId) return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: e.kind = PlatformEvent::kClose; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.kind = PlatformEvent::kResize;
            e.width = event.window.data1;
            e.height = event.window.data2;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = PlatformEvent::kFocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = PlatformEvent::kFocusLost; break;
        case SDL_WINDOWEVENT_LEAVE: e.kind = PlatformEvent::kMouseLeave; break;
        default: return false;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!ForWindow(event.key.windowID, mainWindowId)) return false;
        if (event.key.keysym.scancode < 0 || event.key.keysym.scancode >= SDL_NUM_SCANCODES) return false;
        e.kind = event.type == SDL_KEYDOWN ? PlatformEvent::kKeyDown : PlatformEvent::kKeyUp;
        e.down = event.type == SDL_KEYDOWN;
        e.code = int32_t(event.key.keysym.scancode);
        e.mods = ModsFromSDL(event.key.keysym.mod);
        e.repeat = event.key.repeat != 0;
        break;
    case SDL_TEXTINPUT:
        if (!ForWindow(event.text.windowID, mainWindowId)) return false;
        e.kind = PlatformEvent::kTextInput;
        e.text.assign(event.text.text, strnlen(event.text.text, sizeof event.text.text));
        break;
    case SDL_MOUSEMOTION:
        if (!ForWindow(event.motion.windowID, mainWindowId)) return false;
        e.kind = PlatformEvent::kMouseMove;
        e.x = float(event.motion.x);
        e.y = float(event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!ForWindow(event.button.windowID, mainWindowId)) return false;
        e.code = ButtonFromSDL(event.button.button);
        if (e.code < 0) return false;
        e.kind = event.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent::kMouseDown : PlatformEvent::kMouseUp;
        e.down = event.type == SDL_MOUSEBUTTONDOWN;
        e.clicks = event.button.clicks;
        e.x = float(event.button.x);
        e.y = float(event.button.y);
        break;
    case SDL_MOUSEWHEEL: {
        if (!ForWindow(event.wheel.windowID, mainWindowId)) return false;
        const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        e.kind = PlatformEvent::kMouseWheel;
        e.dx = sign * float(event.wheel.x);
        e.dy = sign * float(event.wheel.y);
        break;
    }
    case SDL_DROPBEGIN: e.kind = PlatformEvent::kDropBegin; break;
    case SDL_DROPCOMPLETE: e.kind = PlatformEvent::kDropComplete; break;
    case SDL_DROPFILE:
        e.kind = PlatformEvent::kDropFile;
        if (event.drop.file) e.text = event.drop.file;
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
        break;
    case SDL_DROPTEXT:
        // Dragged text has no use here; its string is ours to free.
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        e.code = ControllerButtonFromSDL(event.cbutton.button);
        if (e.code < 0) return false;
        e.kind = PlatformEvent::kControllerButton;
        e.id = event.cbutton.which;
        e.down = event.type == SDL_CONTROLLERBUTTONDOWN;
        break;
    case SDL_CONTROLLERAXISMOTION:
        e.code = AxisFromSDL(event.caxis.axis);
        if (e.code < 0) return false;
        e.kind = PlatformEvent::kControllerAxis;
        e.id = event.caxis.which;
        e.value = ControllerAxisValue(event.caxis.axis, event.caxis.value);
        break;
    default: return false;
    }
    *out = std::move(e);
    return true;
}

int PlatformLayer_SDL::FilterEvent(SDL_Event& event) {
    if (!m_clicks.See(event)) return 0;
    std::lock_guard<std::mutex> lock(m_held->lock);
    // Once the layer holds any, what comes after it waits behind it. A
    // drop's start never does: SDL makes the drop's files only once its
    // queue has taken the start, and the files and the drop's end still
    // wait behind what came before.
    if ((m_held->events.empty() && m_inSdlQueue < kSdlQueueShare) || event.type == SDL_DROPBEGIN) {
        ++m_inSdlQueue;
        return 1;
    }
    if (m_held->events.size() >= kMostEventsHeld && MayBeDropped(event, m_wakeEvent)) {
        ++m_held->dropped;
        return 0;
    }
    m_held->events.push_back(event);
    return 0;
}

void PlatformLayer_SDL::TakeEvent(SDL_Event& event, uint32_t windowId, std::vector<PlatformEvent>& events) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // Every controller is opened as it comes; the input system picks the current one.
        SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
        if (!controller) {
            PL_LOG("Unable to open a game controller: %s", SDL_GetError());
            return;
        }
        const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (m_controllers.count(id)) {
            SDL_GameControllerClose(controller); // opened twice: keep the first
            return;
        }
        m_controllers[id] = controller;
        PlatformEvent e;
        e.kind = PlatformEvent::kControllerAdded;
        e.id = id;
        events.push_back(std::move(e));
        return;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        auto it = m_controllers.find(event.cdevice.which);
        if (it == m_controllers.end()) return;
        SDL_GameControllerClose(it->second);
        m_controllers.erase(it);
        PlatformEvent e;
        e.kind = PlatformEvent::kControllerRemoved;
        e.id = event.cdevice.which;
        events.push_back(std::move(e));
        return;
    }
    PlatformEvent e;
    if (TranslateSDLEvent(event, windowId, &e)) events.push_back(std::move(e));
}

void PlatformLayer_SDL::PumpSystemEvents(std::vector<PlatformEvent>& events) {
    SDL_Event event;
    const uint32_t windowId = m_window ? SDL_GetWindowID(m_window) : 0;
    if (m_hasWaited) {
        std::memcpy(&event, m_waited, sizeof(SDL_Event));
        m_hasWaited = false;
        TakeEvent(event, windowId, events);
    }
    while (SDL_PollEvent(&event) == 1) {
        if (m_inSdlQueue > 0) --m_inSdlQueue;
        TakeEvent(event, windowId, events);
    }
    // Then what SDL's queue had no room for; SDL's is read to its end, so
    // its count starts again (SDL also drops some of its own, unseen here).
    std::deque<SDL_Event> held;
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_held->lock);
        held.swap(m_held->events);
        dropped = m_held->dropped;
        m_held->dropped = 0;
        m_inSdlQueue = 0;
    }
    for (SDL_Event& e : held) TakeEvent(e, windowId, events);
    if (dropped > 0)
        PL_LOG("%llu presses, characters and moves were dropped: more than %zu events came between two frames",
               static_cast<unsigned long long>(dropped), kMostEventsHeld);
}

void PlatformLayer_SDL::StartTextInput() { SDL_StartTextInput(); }

bool PlatformLayer_SDL::SetClipboardText(const char* text) { return SDL_SetClipboardText(text ? text : "") == 0; }

bool PlatformLayer_SDL::GetClipboardText(std::string* text) {
    if (!SDL_HasClipboardText()) return false;
    char* value = SDL_GetClipboardText();
    if (!value) return false;
    *text = value;
    SDL_free(value);
    return !text->empty();
}

void PlatformLayer_SDL::SetSystemCursor(SystemCursor kind) {
    static const SDL_SystemCursor kSystem[9] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,     SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE,
    };
    const int32_t i = int32_t(kind);
    if (i < 0 || i >= 9) return;
    if (!m_cursors[i]) m_cursors[i] = SDL_CreateSystemCursor(kSystem[i]);
    if (m_cursors[i]) SDL_SetCursor(m_cursors[i]);
}

void PlatformLayer_SDL::ShowSystemCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void PlatformLayer_SDL::SetPressesHoldThePointer(bool hold) {
    if (!m_started || hold == m_pressesHold) return;
    // SDL grabs the pointer at each press and lets go at the release, a few
    // round trips each; without that the server's own grab still sends the
    // release, and motion up to the window's edge.
    if (!hold && m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MOUSE_CAPTURE)) return;
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, hold ? "1" : "0");
    m_pressesHold = hold;
}

void PlatformLayer_SDL::Sleep(double seconds) {
    if (seconds <= 0) return;
    timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool PlatformLayer_SDL::WaitForEvent(double seconds) {
    if (!m_started) return false;
    if (m_hasWaited) return true;
    // What the layer holds wakes no wait of SDL's.
    {
        std::lock_guard<std::mutex> lock(m_held->lock);
        if (!m_held->events.empty()) return true;
    }
    // The event is kept for the next pump, ahead of what came after it.
    const int ms = seconds < 0.0 ? -1 : int(seconds * 1000.0 + 0.5);
    static_assert(sizeof(SDL_Event) <= sizeof m_waited);
    m_hasWaited = SDL_WaitEventTimeout(reinterpret_cast<SDL_Event*>(m_waited), ms) == 1;
    if (m_hasWaited && m_inSdlQueue > 0) --m_inSdlQueue;
    return m_hasWaited;
}

void PlatformLayer_SDL::Wake() {
    const uint32_t type = m_wakeEvent;
    if (type == 0) return;
    // SDL's queue takes events from any thread; the pump drops this one.
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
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
        const std::string path = ApplicationSupportFolder(nullptr) + "settings.conf";
        // Made owner-only before the read: a change of its mode after it
        // would read as another program's.
        RestrictToOwner(path.c_str());
        m_settings.Load(path);
    }
    return m_settings;
}

std::string PlatformLayer_SDL::GetSetting(const std::string& key) { return Settings().Get(key); }

bool PlatformLayer_SDL::SetSetting(const std::string& key, const std::string& value, std::string* why) {
    return Settings().SetAndSave(key, value, why);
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

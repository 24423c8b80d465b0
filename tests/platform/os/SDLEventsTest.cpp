#include <SDL.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <chrono>
#include <set>
#include <thread>
#include <string>

#include "engine/core/Log.h"
#include "platform/os/PlatformLayer_SDL.h"
#include "support/Patience.h"

// Last: Xlib's macros (None, Bool, Status) would break headers after it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "support/XPointerEvents.h"

namespace PL {
namespace {

constexpr uint32_t kMain = 3;

SDL_Event Key(uint32_t type, SDL_Scancode scancode, uint16_t mod, uint8_t repeat = 0, uint32_t window = kMain) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.windowID = window;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

TEST(SDLEvents, KeysCarryTheirScancodeModifiersAndRepeat) {
    PlatformEvent out;
    SDL_Event e = Key(SDL_KEYDOWN, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_RSHIFT, 1);
    ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
    EXPECT_EQ(out.kind, PlatformEvent::kKeyDown);
    EXPECT_EQ(out.code, SDL_SCANCODE_Z);
    EXPECT_EQ(out.mods, PlatformEvent::kModCtrl | PlatformEvent::kModShift);
    EXPECT_TRUE(out.repeat);

    e = Key(SDL_KEYUP, SDL_SCANCODE_LGUI, KMOD_RGUI | KMOD_LALT | KMOD_CAPS);
    ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
    EXPECT_EQ(out.kind, PlatformEvent::kKeyUp);
    EXPECT_EQ(out.mods, PlatformEvent::kModSuper | PlatformEvent::kModAlt);

    // Another window's keys are not ours; a pushed event without a window is.
    e = Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 0, 99);
    EXPECT_FALSE(TranslateSDLEvent(e, kMain, &out));
    e = Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 0, 0);
    EXPECT_TRUE(TranslateSDLEvent(e, kMain, &out));
}

TEST(SDLEvents, MouseButtonsWheelAndText) {
    const struct {
        uint8_t sdl;
        int32_t ours;
    } buttons[] = {
        {SDL_BUTTON_LEFT, PlatformEvent::kButtonLeft},  {SDL_BUTTON_RIGHT, PlatformEvent::kButtonRight},
        {SDL_BUTTON_MIDDLE, PlatformEvent::kButtonMiddle}, {SDL_BUTTON_X1, PlatformEvent::kButtonX1},
        {SDL_BUTTON_X2, PlatformEvent::kButtonX2},
    };
    for (const auto& b : buttons) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = kMain;
        e.button.button = b.sdl;
        e.button.clicks = 2;
        e.button.x = 12;
        e.button.y = 34;
        PlatformEvent out;
        ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
        EXPECT_EQ(out.kind, PlatformEvent::kMouseDown);
        EXPECT_EQ(out.code, b.ours);
        EXPECT_EQ(out.clicks, 2);
        EXPECT_EQ(out.x, 12.0f);
        EXPECT_EQ(out.y, 34.0f);
    }

    // Natural scrolling is undone: the deltas are the wheel's own.
    const struct {
        uint32_t direction;
        int32_t x, y;
        float dx, dy;
    } wheels[] = {{SDL_MOUSEWHEEL_NORMAL, 0, -1, 0, -1}, {SDL_MOUSEWHEEL_FLIPPED, 0, -1, 0, 1},
                  {SDL_MOUSEWHEEL_FLIPPED, 2, 0, -2, 0}};
    for (const auto& w : wheels) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = kMain;
        e.wheel.direction = w.direction;
        e.wheel.x = w.x;
        e.wheel.y = w.y;
        PlatformEvent out;
        ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
        EXPECT_EQ(out.dx, w.dx);
        EXPECT_EQ(out.dy, w.dy);
    }

    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kMain;
    std::strcpy(e.text.text, "\xC3\xA9");
    PlatformEvent out;
    ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
    EXPECT_EQ(out.kind, PlatformEvent::kTextInput);
    EXPECT_EQ(out.text, "\xC3\xA9");
}

TEST(SDLEvents, DroppedPathsStayExactAndTheirStringsAreFreed) {
    const char* paths[] = {"/tmp/a b/c.png", "/home/\xC3\xA9t\xC3\xA9/\xE2\x98\x83 snow.wav", "/x"};
    for (const char* path : paths) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path); // the leak checker sees it if not freed
        PlatformEvent out;
        ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
        EXPECT_EQ(out.kind, PlatformEvent::kDropFile);
        EXPECT_EQ(out.text, path);
        EXPECT_EQ(e.drop.file, nullptr);
    }
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_DROPTEXT;
    e.drop.file = SDL_strdup("#ff0000");
    PlatformEvent out;
    EXPECT_FALSE(TranslateSDLEvent(e, kMain, &out)) << "dragged text is ignored";
    EXPECT_EQ(e.drop.file, nullptr);

    for (uint32_t type : {uint32_t(SDL_DROPBEGIN), uint32_t(SDL_DROPCOMPLETE)}) {
        std::memset(&e, 0, sizeof e);
        e.type = type;
        ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
        EXPECT_EQ(out.kind, type == SDL_DROPBEGIN ? PlatformEvent::kDropBegin : PlatformEvent::kDropComplete);
    }
}

TEST(SDLEvents, ControllerButtonsAndAxesInOurOrderAndRange) {
    const struct {
        int32_t sdl;
        int32_t ours;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
        {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 4},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 5},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 6}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 7},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 8},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 9},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 10}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 11},
        {SDL_CONTROLLER_BUTTON_START, 12},     {SDL_CONTROLLER_BUTTON_BACK, 13},
        {SDL_CONTROLLER_BUTTON_GUIDE, -1},     {SDL_CONTROLLER_BUTTON_MISC1, -1},
    };
    for (const auto& b : buttons) EXPECT_EQ(ControllerButtonFromSDL(b.sdl), b.ours) << b.sdl;

    const struct {
        int32_t axis;
        int32_t raw;
        float value;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, 1.0f},   {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1.0f},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1.0f},  {SDL_CONTROLLER_AXIS_LEFTY, 32767, -1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTY, -16384, 16384.0f / 32767.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1.0f}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 0.0f},
    };
    for (const auto& a : axes) EXPECT_FLOAT_EQ(ControllerAxisValue(a.axis, a.raw), a.value) << a.axis << " " << a.raw;

    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 5;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    e.caxis.value = -32768;
    PlatformEvent out;
    ASSERT_TRUE(TranslateSDLEvent(e, kMain, &out));
    EXPECT_EQ(out.kind, PlatformEvent::kControllerAxis);
    EXPECT_EQ(out.id, 5);
    EXPECT_EQ(out.code, int32_t(ControllerAxis::LeftY));
    EXPECT_FLOAT_EQ(out.value, 1.0f) << "pushed up";
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// Runs under xvfb-run (see tests/CMakeLists.txt); skipped without a display.
// Events pushed into SDL's queue come out of the real layer's pump as ours.
// Only a desktop's video driver makes a window someone sees: SDL's
// fallbacks are refused, naming the display variables as they are.
TEST(PlatformSDLDriver, OnlyX11AndWaylandAreDesktopDrivers) {
    for (const char* driver : {"x11", "wayland"}) EXPECT_TRUE(IsDesktopVideoDriver(driver)) << driver;
    for (const char* driver :
         std::initializer_list<const char*>{"offscreen", "dummy", "evdev", "KMSDRM", "RPI", "vivante", "X11", "", nullptr})
        EXPECT_FALSE(IsDesktopVideoDriver(driver)) << (driver ? driver : "(none)");
    const std::string unset = NoDesktopMessage("offscreen", nullptr, "");
    EXPECT_NE(unset.find("\"offscreen\""), std::string::npos) << unset;
    EXPECT_NE(unset.find("DISPLAY is not set"), std::string::npos) << unset;
    EXPECT_NE(unset.find("WAYLAND_DISPLAY is not set"), std::string::npos) << unset;
    const std::string set = NoDesktopMessage("dummy", ":7", "wayland-1");
    EXPECT_NE(set.find("DISPLAY is \":7\""), std::string::npos) << set;
    EXPECT_NE(set.find("WAYLAND_DISPLAY is \"wayland-1\""), std::string::npos) << set;
}

TEST(PlatformSDLDriver, StartRefusesADriverThatShowsNoWindow) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string kept = before ? before : "";
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_VIDEODRIVER", driver, 1);
        PlatformLayer_SDL sdl;
        std::string error;
        EXPECT_FALSE(sdl.Start(&error));
        EXPECT_NE(error.find(std::string("\"") + driver + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
        EXPECT_NE(error.find("WAYLAND_DISPLAY"), std::string::npos) << error;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL is let go again";
        sdl.Stop();
    }
    if (before) setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
}

// A display that cannot be opened, with no driver named, is not left to
// SDL's fallbacks (which drew nowhere): the desktop's drivers are asked a
// few times and then refused by name.
TEST(PlatformSDLDriver, ADisplayThatCannotBeOpenedIsAskedAgainAndNamed) {
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return std::make_pair(value != nullptr, std::string(value ? value : ""));
    };
    const auto put = [](const char* name, const std::pair<bool, std::string>& value) {
        if (value.first) setenv(name, value.second.c_str(), 1);
        else unsetenv(name);
    };
    const auto driver = keep("SDL_VIDEODRIVER"), display = keep("DISPLAY"), wayland = keep("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":4321", 1); // no server there
    PlatformLayer_SDL sdl;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sdl.Start(&error));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "asked more than once";
    EXPECT_NE(error.find("no X11 or Wayland display could be opened"), std::string::npos) << error;
    EXPECT_NE(error.find("DISPLAY is \":4321\""), std::string::npos) << error;
    EXPECT_EQ(error.find("offscreen"), std::string::npos) << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    sdl.Stop();
    put("SDL_VIDEODRIVER", driver);
    put("DISPLAY", display);
    put("WAYLAND_DISPLAY", wayland);
}

TEST(PlatformSDLWindow, PushedEventsComeOutOfThePumpAndTheClipboardRoundTrips) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    std::string error;
    ASSERT_TRUE(sdl.Start(&error)) << error;
    ASSERT_TRUE(sdl.CreateMainWindow("events", 0, 0, 320, 200, &error)) << error;
    const uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(sdl.GetNativeWindow()));
    sdl.PumpEvents(); // the window's own start-up events

    SDL_Event e = Key(SDL_KEYDOWN, SDL_SCANCODE_S, KMOD_LCTRL, 0, id);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 2;
    e.button.x = 30;
    e.button.y = 40;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/a b/\xC3\xA9.png");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 0, id + 100); // another window's
    ASSERT_EQ(SDL_PushEvent(&e), 1);

    std::vector<PlatformEvent> got;
    for (int i = 0; i < 20 && got.size() < 3; ++i) {
        for (PlatformEvent& p : sdl.PumpEvents())
            if (p.kind == PlatformEvent::kKeyDown || p.kind == PlatformEvent::kMouseDown ||
                p.kind == PlatformEvent::kDropFile)
                got.push_back(std::move(p));
        sdl.Sleep(0.01);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, SDL_SCANCODE_S);
    EXPECT_EQ(got[0].mods, PlatformEvent::kModCtrl);
    EXPECT_EQ(got[1].clicks, 2);
    EXPECT_EQ(got[1].x, 30.0f);
    EXPECT_EQ(got[2].text, "/tmp/a b/\xC3\xA9.png");

    ASSERT_TRUE(sdl.SetClipboardText("caf\xC3\xA9"));
    std::string text;
    ASSERT_TRUE(sdl.GetClipboardText(&text));
    EXPECT_EQ(text, "caf\xC3\xA9");
    for (SystemCursor c : {SystemCursor::IBeam, SystemCursor::SizeAll, SystemCursor::Arrow}) sdl.SetSystemCursor(c);
    sdl.ShowSystemCursor(false);
    sdl.ShowSystemCursor(true);
    sdl.Stop();
}


// The layer started with its window, past the window's own start-up events
// (until the queue stays quiet a while: a busy X server sends them late):
// the window's id, 0 where it could not start.
uint32_t StartWithQuietWindow(PlatformLayer_SDL& sdl, const char* title) {
    std::string error;
    if (!sdl.Start(&error) || !sdl.CreateMainWindow(title, 0, 0, 320, 200, &error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    for (int i = 0; i < 50 && sdl.WaitForEvent(0.25); ++i) sdl.PumpEvents();
    return SDL_GetWindowID(static_cast<SDL_Window*>(sdl.GetNativeWindow()));
}

std::set<std::string> LoadedLibraries() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// The GL driver a window loaded stays loaded once the layer stops (and its
// display closes): unloaded, the blocks it keeps for the life of the process
// were left behind, which the leak checker saw as leaks of code it could no
// longer name, and a window made afterwards loaded it again.
TEST(PlatformSDLWindow, WhatTheWindowLoadedStaysLoadedAfterStop) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        PlatformLayer_SDL sdl;
        std::string error;
        ASSERT_TRUE(sdl.Start(&error)) << error;
        const std::set<std::string> before = LoadedLibraries();
        ASSERT_TRUE(sdl.CreateMainWindow("driver", 0, 0, 320, 200, &error)) << error;
        const std::set<std::string> withWindow = LoadedLibraries();
        sdl.Stop();
        const std::set<std::string> after = LoadedLibraries();
        for (const std::string& path : withWindow) {
            if (before.count(path)) continue;
            EXPECT_TRUE(after.count(path)) << path << " was unloaded at Stop";
        }
        const bool driverLoaded = std::any_of(after.begin(), after.end(), [](const std::string& path) {
            return path.find("/dri/") != std::string::npos;
        });
        EXPECT_TRUE(driverLoaded) << "no GL driver is loaded after Stop";
    }
}

// The desktop asks the window to close (its close button, WM_DELETE_WINDOW).
SDL_Event WindowClose(uint32_t id) {
    SDL_Event close;
    std::memset(&close, 0, sizeof close);
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = id;
    return close;
}

// The resting loop's wait: it times out on an empty queue, leaves a pending
// event for the pump, and a wake from another thread ends it early without
// an event of its own coming out of the pump. The waits that a wake ends are
// long, so that a busy machine's late wake still ends them well before.
TEST(PlatformSDLWindow, WaitForEventTimesOutOrEndsAtAnEventOrAWake) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    const uint32_t id = StartWithQuietWindow(sdl, "wait");
    ASSERT_NE(id, 0u);

    double start = sdl.Now();
    EXPECT_FALSE(sdl.WaitForEvent(0.2));
    EXPECT_GE(sdl.Now() - start, 0.15) << "an empty queue waits the whole time";

    SDL_Event e = Key(SDL_KEYDOWN, SDL_SCANCODE_S, 0, 0, id);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_TRUE(sdl.WaitForEvent(5.0));
    std::vector<PlatformEvent> got = sdl.PumpEvents();
    ASSERT_EQ(got.size(), 1u) << "the event stayed for the pump";
    EXPECT_EQ(got[0].kind, PlatformEvent::kKeyDown);

    start = sdl.Now();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sdl.PostToMainQueue([] {});
    });
    const double patience = double(test::kPatience.count());
    EXPECT_TRUE(sdl.WaitForEvent(patience));
    waker.join();
    EXPECT_LT(sdl.Now() - start, patience / 2);
    EXPECT_TRUE(sdl.HasMainQueueWork());
    EXPECT_TRUE(sdl.PumpEvents().empty()) << "the wake is no event of ours";
    EXPECT_FALSE(sdl.HasMainQueueWork()) << "the pump ran the posted work";

    // A wait with no time limit ends at a wake from another thread.
    start = sdl.Now();
    std::thread wakeLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sdl.Wake();
    });
    EXPECT_TRUE(sdl.WaitForEvent(PlatformLayer::kNoTimeLimit));
    wakeLater.join();
    EXPECT_GE(sdl.Now() - start, 0.25) << "it waited for the wake";
    EXPECT_TRUE(sdl.PumpEvents().empty());
    sdl.Stop();
}

// More input between two reads than SDL's own queue holds (65,535 events):
// 70,000 key taps typed, a click, then the window's close and Ctrl+Q. All of
// it comes out of one pump, in order: each character, each release, the
// close and the chord. SDL dropped what did not fit, the close and Ctrl+Q
// among it, and a release lost left its key held.
TEST(PlatformSDLWindow, AFloodLargerThanSDLsQueueComesOutWholeAndInOrder) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    const uint32_t id = StartWithQuietWindow(sdl, "flood");
    ASSERT_NE(id, 0u);

    int refused = 0;
    const auto push = [&](SDL_Event e) {
        if (SDL_PushEvent(&e) < 0) ++refused;
    };
    std::string typed;
    for (int i = 0; i < 70000; ++i) {
        const char c = char('a' + i % 26);
        typed += c;
        push(Key(SDL_KEYDOWN, SDL_Scancode(SDL_SCANCODE_A + i % 26), 0, 0, id));
        SDL_Event text;
        std::memset(&text, 0, sizeof text);
        text.type = SDL_TEXTINPUT;
        text.text.windowID = id;
        text.text.text[0] = c;
        push(text);
        push(Key(SDL_KEYUP, SDL_Scancode(SDL_SCANCODE_A + i % 26), 0, 0, id));
    }
    for (const uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        push(e);
    }
    push(WindowClose(id));
    push(Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 0, id));
    push(Key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LCTRL, 0, id));
    push(Key(SDL_KEYUP, SDL_SCANCODE_Q, KMOD_LCTRL, 0, id));
    push(Key(SDL_KEYUP, SDL_SCANCODE_LCTRL, 0, 0, id));
    EXPECT_EQ(refused, 0);

    // The resting loop's wait sees it pending; one read takes it all.
    EXPECT_TRUE(sdl.WaitForEvent(0.0));
    const std::vector<PlatformEvent> got = sdl.PumpEvents();
    std::string text, order;
    bool down[SDL_NUM_SCANCODES] = {};
    int keyChanges = 0;
    for (const PlatformEvent& e : got) {
        switch (e.kind) {
        case PlatformEvent::kTextInput: text += e.text; break;
        case PlatformEvent::kKeyDown:
        case PlatformEvent::kKeyUp:
            ++keyChanges;
            down[e.code] = e.kind == PlatformEvent::kKeyDown;
            if (e.code == SDL_SCANCODE_Q && e.kind == PlatformEvent::kKeyDown && e.mods == PlatformEvent::kModCtrl)
                order += " Ctrl+Q";
            break;
        case PlatformEvent::kMouseDown: order += " press"; break;
        case PlatformEvent::kMouseUp: order += " release"; break;
        case PlatformEvent::kClose: order += " close"; break;
        default: break;
        }
    }
    EXPECT_EQ(text.size(), typed.size());
    EXPECT_TRUE(text == typed) << "the characters, in order";
    EXPECT_EQ(keyChanges, 140004);
    EXPECT_EQ(order, " press release close Ctrl+Q");
    EXPECT_EQ(std::count(std::begin(down), std::end(down), true), 0) << "a key left down";
    EXPECT_TRUE(sdl.PumpEvents().empty());
    sdl.Stop();
}

// Past what the layer holds for memory between two reads, far beyond a
// paste sent as keys, presses and characters are dropped, told once; the
// releases, the chords and the window's close after them still come.
TEST(PlatformSDLWindow, PastTheBoundPressesAreDroppedAndToldOnceNeverAReleaseAChordOrTheClose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    const uint32_t id = StartWithQuietWindow(sdl, "bound");
    ASSERT_NE(id, 0u);
    static std::vector<std::string> logged;
    logged.clear();
    SetLogCallbacks([](const char* line) { logged.push_back(line ? line : ""); }, nullptr);

    // SDL's queue and the layer's share full, then 1,000 presses more.
    const size_t presses = 65535 + PlatformLayer_SDL::kMostEventsHeld + 1000;
    for (size_t i = 0; i < presses; ++i) {
        SDL_Event e = Key(SDL_KEYDOWN, SDL_Scancode(SDL_SCANCODE_A + i % 26), 0, 0, id);
        SDL_PushEvent(&e);
    }
    for (int k = 0; k < 26; ++k) {
        SDL_Event up = Key(SDL_KEYUP, SDL_Scancode(SDL_SCANCODE_A + k), 0, 0, id);
        SDL_PushEvent(&up);
    }
    SDL_Event chord = Key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LCTRL, 0, id);
    SDL_PushEvent(&chord);
    SDL_Event close = WindowClose(id);
    SDL_PushEvent(&close);

    const std::vector<PlatformEvent> got = sdl.PumpEvents();
    ASSERT_GE(got.size(), 28u);
    const size_t pressesOut = size_t(std::count_if(got.begin(), got.end(), [](const PlatformEvent& e) {
        return e.kind == PlatformEvent::kKeyDown && e.mods == 0;
    }));
    EXPECT_LT(pressesOut, presses);
    EXPECT_GE(pressesOut, PlatformLayer_SDL::kMostEventsHeld);
    for (size_t i = 0; i < 26; ++i) {
        EXPECT_EQ(got[got.size() - 28 + i].kind, PlatformEvent::kKeyUp);
        EXPECT_EQ(got[got.size() - 28 + i].code, SDL_SCANCODE_A + int32_t(i));
    }
    EXPECT_EQ(got[got.size() - 2].code, SDL_SCANCODE_Q);
    EXPECT_EQ(got[got.size() - 2].mods, PlatformEvent::kModCtrl);
    EXPECT_EQ(got.back().kind, PlatformEvent::kClose);
    EXPECT_TRUE(sdl.PumpEvents().empty());
    SetLogCallbacks(nullptr, nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(std::to_string(presses - pressesOut)), std::string::npos) << logged[0];
    sdl.Stop();
}


// A press holds the pointer to the window until its release, so that a drag
// past the window's edge goes on moving: SDL grabs the pointer at the X
// server for it, some eight requests a click, a few of them round trips.
// Asked not to, the layer reads a flood of clicks with no grab, one
// request a press (the desktop's note of the last input's time). Asked while
// a press holds the pointer, it lets go only once the press is released:
// let go in the middle, the server's own grab went with SDL's and a release
// past the window's edge never came.
TEST(PlatformSDLWindow, PressesHoldThePointerUntilTheirReleaseOnlyWhileAsked) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    ASSERT_NE(StartWithQuietWindow(sdl, "hold"), 0u);
    SDL_Window* window = static_cast<SDL_Window*>(sdl.GetNativeWindow());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* sdlDisplay = info.info.x11.display;
    Display* sender = XOpenDisplay(nullptr);
    ASSERT_NE(sender, nullptr);
    const ::Window target = info.info.x11.window;
    Time time = 1000;
    const auto holds = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0; };
    // Reads until `count` releases have come; false past the patience.
    const auto releases = [&](int count) {
        const double end = sdl.Now() + double(test::kPatience.count());
        while (count > 0 && sdl.Now() < end) {
            sdl.WaitForEvent(0.05);
            for (const PlatformEvent& e : sdl.PumpEvents()) count -= e.kind == PlatformEvent::kMouseUp;
        }
        return count <= 0;
    };
    // X requests SDL made reading `clicks` clicks.
    const auto requests = [&](int clicks) {
        const unsigned long first = NextRequest(sdlDisplay);
        test::SendXClicks(sender, target, clicks, 100, 80, time);
        time += Time(2 * clicks);
        EXPECT_TRUE(releases(clicks));
        return double(NextRequest(sdlDisplay) - first) / clicks;
    };

    EXPECT_GE(requests(200), 4.0) << "a grab at each press";
    test::SendXButton(sender, target, true, 100, 80, time++);
    const double end = sdl.Now() + double(test::kPatience.count());
    while (!holds() && sdl.Now() < end) {
        sdl.WaitForEvent(0.05);
        sdl.PumpEvents();
    }
    ASSERT_TRUE(holds()) << "the press holds the pointer";
    sdl.SetPressesHoldThePointer(false);
    EXPECT_TRUE(holds()) << "let go in the middle of the press";
    test::SendXButton(sender, target, false, 100, 80, time++);
    ASSERT_TRUE(releases(1));
    EXPECT_FALSE(holds());

    // Asked again, as the UI asks each frame: the flood goes without grabs.
    sdl.SetPressesHoldThePointer(false);
    EXPECT_LT(requests(2000), 1.5);
    EXPECT_FALSE(holds());
    sdl.SetPressesHoldThePointer(true);
    EXPECT_GE(requests(200), 4.0);
    XCloseDisplay(sender);
    sdl.Stop();
}

// A drop from the desktop onto the window as a file manager makes it, from
// a connection of its own: XdndEnter offering a URI list, then the answer to
// the selection's conversion. The connection stays while the drop lives, as
// the window answers its source when the drop is read.
class DesktopDrop {
public:
    DesktopDrop(SDL_Window* window, const std::string& uris) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return;
        const ::Window target = info.info.x11.window;
        const Atom uriList = XInternAtom(m_display, "text/uri-list", False);
        m_source = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XEvent enter;
        std::memset(&enter, 0, sizeof enter);
        enter.xclient.type = ClientMessage;
        enter.xclient.window = target;
        enter.xclient.message_type = XInternAtom(m_display, "XdndEnter", False);
        enter.xclient.format = 32;
        enter.xclient.data.l[0] = long(m_source);
        enter.xclient.data.l[1] = 5L << 24; // the protocol's version, three types at most
        enter.xclient.data.l[2] = long(uriList);
        XSendEvent(m_display, target, False, NoEventMask, &enter);
        XChangeProperty(m_display, target, XA_PRIMARY, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
        XEvent converted;
        std::memset(&converted, 0, sizeof converted);
        converted.xselection.type = SelectionNotify;
        converted.xselection.requestor = target;
        converted.xselection.selection = XInternAtom(m_display, "XdndSelection", False);
        converted.xselection.target = uriList;
        converted.xselection.property = XA_PRIMARY;
        XSendEvent(m_display, target, False, NoEventMask, &converted);
        XSync(m_display, False);
    }
    ~DesktopDrop() {
        if (m_display) XCloseDisplay(m_display);
    }
    DesktopDrop(const DesktopDrop&) = delete;
    DesktopDrop& operator=(const DesktopDrop&) = delete;
    bool Sent() const { return m_display != nullptr; }

private:
    Display* m_display = nullptr;
    ::Window m_source = 0;
};

// Files dropped on the window after more input than the layer lets into
// SDL's queue, between two reads: the drop's files and its end come after
// that input, in order, and the next drop comes whole. SDL makes a drop's
// files only once its queue has taken the drop's start, so while the layer
// held the start the files never came: three starts, no file and no end.
TEST(PlatformSDLWindow, FilesDroppedBehindAFloodComeAfterItWithTheDropsEnd) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const int taps : {0, 20000}) {
        SCOPED_TRACE(std::to_string(taps) + " key taps before the drop");
        PlatformLayer_SDL sdl;
        const uint32_t id = StartWithQuietWindow(sdl, "drop");
        ASSERT_NE(id, 0u);
        SDL_Window* window = static_cast<SDL_Window*>(sdl.GetNativeWindow());
        for (int i = 0; i < taps; ++i) {
            for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
                SDL_Event key = Key(type, SDL_SCANCODE_A, 0, 0, id);
                SDL_PushEvent(&key);
            }
        }
        // Each drop read to its end: its files, and where they came.
        const auto read = [&sdl](const std::string& uris, SDL_Window* target) {
            std::string seen;
            DesktopDrop drop(target, uris);
            EXPECT_TRUE(drop.Sent());
            int keys = 0;
            bool keyAfterDrop = false;
            for (int i = 0; i < 40 && seen.find("end") == std::string::npos; ++i) {
                sdl.WaitForEvent(0.05);
                for (const PlatformEvent& e : sdl.PumpEvents()) {
                    if (e.kind == PlatformEvent::kKeyDown || e.kind == PlatformEvent::kKeyUp) {
                        ++keys;
                        keyAfterDrop = keyAfterDrop || seen.find("file") != std::string::npos;
                    }
                    if (e.kind == PlatformEvent::kDropFile) seen += "file " + e.text + "; ";
                    if (e.kind == PlatformEvent::kDropComplete) seen += "end";
                }
            }
            EXPECT_FALSE(keyAfterDrop) << "a key typed before the drop came after its files";
            return std::make_pair(keys, seen);
        };
        const auto [keys, first] = read("file:///tmp/a.png\r\nfile:///tmp/b%20c.png\r\n", window);
        EXPECT_EQ(keys, 2 * taps);
        EXPECT_EQ(first, "file /tmp/a.png; file /tmp/b c.png; end");
        EXPECT_EQ(read("file:///tmp/d.png\r\n", window).second, "file /tmp/d.png; end");
        sdl.Stop();
    }
}

} // namespace
} // namespace PL

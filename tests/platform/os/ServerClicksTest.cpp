#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/PlatformLayer_SDL.h"
#include "platform/os/ServerClicks.h"
#include "support/Patience.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL_syswm.h>

#include "support/XPointerEvents.h"

namespace PL {
namespace {

// What SDL queues for one X press or release: the raw event, then its own.
struct Raw {
    bool press;
    unsigned int xButton;
    uint32_t serverMs;
    int x, y;
    uint8_t sdlClicks; // SDL's own count, by the time its pump read the press
};

// Feeds the counter as SDL's queue would and gives the clicks each SDL
// button event ends up carrying.
std::vector<int> Counts(ServerClicks& clicks, const std::vector<Raw>& raws) {
    std::vector<int> out;
    for (const Raw& raw : raws) {
        SDL_SysWMmsg msg;
        std::memset(&msg, 0, sizeof msg);
        msg.subsystem = SDL_SYSWM_X11;
        XButtonEvent& x = msg.msg.x11.event.xbutton;
        x.type = raw.press ? ButtonPress : ButtonRelease;
        x.button = raw.xButton;
        x.time = raw.serverMs;
        x.x = raw.x;
        x.y = raw.y;
        SDL_Event wm;
        std::memset(&wm, 0, sizeof wm);
        wm.type = SDL_SYSWMEVENT;
        wm.syswm.msg = &msg;
        EXPECT_FALSE(clicks.See(wm)) << "raw events are never queued";
        if (raw.xButton >= 4 && raw.xButton <= 7) continue; // the wheel's
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = raw.press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = uint8_t(raw.xButton >= 8 ? raw.xButton - 4 : raw.xButton);
        e.button.clicks = raw.sdlClicks;
        e.button.x = raw.x;
        e.button.y = raw.y;
        EXPECT_TRUE(clicks.See(e));
        out.push_back(e.button.clicks);
    }
    return out;
}

TEST(ServerClicks, TheServersTimeOfEachPressCountsTheClicks) {
    const struct {
        const char* what;
        std::vector<Raw> raws;
        std::vector<int> counts;
    } cases[] = {
        {"two presses 150 ms apart that SDL read in frames 0.7 s apart",
         {{true, 1, 1000, 10, 10, 1}, {false, 1, 1050, 10, 10, 1}, {true, 1, 1150, 11, 10, 1}, {false, 1, 1200, 11, 10, 1}},
         {1, 1, 2, 2}},
        {"two presses 700 ms apart that SDL read in one frame",
         {{true, 1, 5000, 10, 10, 1}, {false, 1, 5050, 10, 10, 1}, {true, 1, 5700, 10, 10, 2}, {false, 1, 5750, 10, 10, 2}},
         {1, 1, 1, 1}},
        {"a triple click, and a fourth press too late",
         {{true, 1, 100, 0, 0, 1}, {true, 1, 300, 0, 0, 1}, {true, 1, 500, 0, 0, 1}, {true, 1, 1100, 0, 0, 1}},
         {1, 2, 3, 1}},
        {"a second press farther than the editor's 20 px, as SDL's 32 px would take it",
         {{true, 1, 100, 0, 0, 1}, {true, 1, 200, 0, 24, 2}, {true, 1, 300, 21, 24, 2}, {true, 1, 400, 41, 44, 2}},
         {1, 1, 1, 2}},
        {"a second press later than the editor's 0.4 s, as SDL's 0.5 s would take it",
         {{true, 1, 1000, 0, 0, 1}, {false, 1, 1050, 0, 0, 1}, {true, 1, 1450, 0, 0, 2}, {true, 1, 1849, 0, 0, 2}},
         {1, 1, 1, 2}},
        {"another button between breaks nothing of the first's count",
         {{true, 3, 100, 0, 0, 1}, {true, 1, 150, 0, 0, 1}, {true, 3, 200, 0, 0, 1}},
         {1, 1, 2}},
        {"the wheel's buttons are no presses",
         {{true, 1, 100, 0, 0, 1}, {true, 4, 120, 0, 0, 0}, {true, 1, 200, 0, 0, 1}},
         {1, 2}},
        {"the side buttons count as SDL's X1 and X2",
         {{true, 8, 100, 0, 0, 1}, {true, 8, 200, 0, 0, 1}, {true, 9, 250, 0, 0, 1}},
         {1, 2, 1}},
        {"the server's clock wraps",
         {{true, 1, 0xFFFFFF00u, 0, 0, 1}, {true, 1, 0x00000010u, 0, 0, 1}},
         {1, 2}},
    };
    for (const auto& c : cases) {
        ServerClicks clicks;
        EXPECT_EQ(Counts(clicks, c.raws), c.counts) << c.what;
    }
}

TEST(ServerClicks, APressNoServerStampedKeepsSdlsCount) {
    ServerClicks clicks;
    // Pushed by a program: no raw event before it.
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 2;
    EXPECT_TRUE(clicks.See(e));
    EXPECT_EQ(e.button.clicks, 2);
    e.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(clicks.See(e));
    EXPECT_EQ(e.button.clicks, 2);

    // A raw press whose own SDL press never came (another window's) is not
    // taken for a later press.
    EXPECT_EQ(Counts(clicks, {{true, 1, 100, 0, 0, 1}}), std::vector<int>{1});
    SDL_SysWMmsg msg;
    std::memset(&msg, 0, sizeof msg);
    msg.subsystem = SDL_SYSWM_X11;
    msg.msg.x11.event.xbutton.type = ButtonPress;
    msg.msg.x11.event.xbutton.button = 1;
    msg.msg.x11.event.xbutton.time = 150;
    SDL_Event wm;
    std::memset(&wm, 0, sizeof wm);
    wm.type = SDL_SYSWMEVENT;
    wm.syswm.msg = &msg;
    EXPECT_FALSE(clicks.See(wm));
    msg.msg.x11.event.type = MotionNotify;
    EXPECT_FALSE(clicks.See(wm));
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.clicks = 1;
    EXPECT_TRUE(clicks.See(e));
    EXPECT_EQ(e.button.clicks, 1);
}

// Runs under xvfb-run with the other window tests. Presses sent to the
// window with the server's times come out of the real layer's pump counted
// by those times, whatever the time between the pumps that read them.
TEST(PlatformSDLWindow, PressesAreCountedByTheServersTimeNotThePumps) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    PlatformLayer_SDL sdl;
    std::string error;
    // SDL's own count, for presses without a server's time, is the
    // editor's double click too, whatever the environment asks.
    setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "500", 1);
    setenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS", "32", 1);
    const bool started = sdl.Start(&error);
    unsetenv("SDL_MOUSE_DOUBLE_CLICK_TIME");
    unsetenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS");
    ASSERT_TRUE(started) << error;
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME), "400");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS), "20");
    ASSERT_TRUE(sdl.CreateMainWindow("clicks", 0, 0, 320, 200, &error)) << error;
    SDL_Window* window = static_cast<SDL_Window*>(sdl.GetNativeWindow());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const Window target = info.info.x11.window;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < 50 && sdl.WaitForEvent(0.25); ++i) sdl.PumpEvents();

    const auto send = [&](bool press, Time time, int y = 30) {
        test::SendXButton(display, target, press, 40, y, time);
    };
    // The presses' clicks as the pump gives them, until `count` presses came.
    const auto presses = [&](size_t count) {
        std::vector<int> clicks;
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (clicks.size() < count && std::chrono::steady_clock::now() < deadline) {
            sdl.WaitForEvent(0.1);
            for (const PlatformEvent& e : sdl.PumpEvents())
                if (e.kind == PlatformEvent::kMouseDown) clicks.push_back(e.clicks);
        }
        return clicks;
    };

    // 150 ms apart by the server, read 0.7 s apart: one double click.
    send(true, 10000);
    send(false, 10050);
    EXPECT_EQ(presses(1), std::vector<int>{1});
    sdl.Sleep(0.7);
    send(true, 10150);
    send(false, 10200);
    EXPECT_EQ(presses(1), std::vector<int>{2});

    // 700 ms apart by the server, read in one pump: two clicks.
    send(true, 20000);
    send(false, 20050);
    send(true, 20700);
    send(false, 20750);
    sdl.Sleep(0.2);
    EXPECT_EQ(presses(2), (std::vector<int>{1, 1}));

    // 450 ms apart, and 24 px apart: two clicks by the editor's double
    // click, though SDL's own 500 ms and 32 px would take either for one.
    send(true, 30000);
    send(false, 30050);
    send(true, 30450);
    send(false, 30500);
    send(true, 40000);
    send(false, 40050);
    send(true, 40150, 54);
    send(false, 40200, 54);
    EXPECT_EQ(presses(4), (std::vector<int>{1, 1, 1, 1}));

    XCloseDisplay(display);
    sdl.Stop();
}

} // namespace
} // namespace PL

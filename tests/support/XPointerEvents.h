#pragma once
// Include last: Xlib's macros (None, Bool, Status) break headers after it.
#include <X11/Xlib.h>

#include <cstring>

#include "support/XWindows.h"

namespace PL::test {

// The first button pressed or let go at (x, y) in the window, as the X
// server sends it, with the server's time.
inline XEvent XButtonEventAt(Display* display, ::Window window, bool press, int x, int y, Time time) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = display;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.state = press ? 0 : Button1Mask; // what was held before it
    e.xbutton.same_screen = True;
    return e;
}

// That press or release sent, and below the pointer moved there. Sent to a
// window gone meanwhile, it goes nowhere and the test goes on.
inline void SendXButton(Display* display, ::Window window, bool press, int x, int y, Time time) {
    XEvent e = XButtonEventAt(display, window, press, x, y, time);
    ScopedXErrors errors(display);
    XSendEvent(display, window, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
}

// `count` clicks at (x, y) as an auto-clicker sends them, all at once: a
// press or a release each millisecond of the server's time from `time` on.
inline void SendXClicks(Display* display, ::Window window, int count, int x, int y, Time time) {
    ScopedXErrors errors(display);
    for (int i = 0; i < 2 * count; ++i) {
        const bool press = i % 2 == 0;
        XEvent e = XButtonEventAt(display, window, press, x, y, time + Time(i));
        XSendEvent(display, window, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
    }
}

inline void SendXMotion(Display* display, ::Window window, int x, int y, Time time) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xmotion.type = MotionNotify;
    e.xmotion.display = display;
    e.xmotion.window = window;
    e.xmotion.root = DefaultRootWindow(display);
    e.xmotion.time = time;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.same_screen = True;
    ScopedXErrors errors(display);
    XSendEvent(display, window, False, PointerMotionMask, &e);
}

} // namespace PL::test

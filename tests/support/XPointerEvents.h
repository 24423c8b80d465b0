#pragma once
// Include last: Xlib's macros (None, Bool, Status) break headers after it.
#include <X11/Xlib.h>

#include <cstring>

#include "support/XWindows.h"

namespace PL::test {

// The first button pressed or let go at (x, y) in the window, or the pointer
// moved there, sent as the X server sends it, with the server's time. Sent to a
// window gone meanwhile, it goes nowhere and the test goes on.
inline void SendXButton(Display* display, ::Window window, bool press, int x, int y, Time time) {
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
    ScopedXErrors errors(display);
    XSendEvent(display, window, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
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

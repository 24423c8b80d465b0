#pragma once
// A test's requests to an X server about windows that other programs own,
// which may go between two requests. Xlib's default handler ends the whole
// test process at the X error that follows (a BadWindow), leaving behind
// whatever the test started.
// Include last: Xlib's macros (None, Bool, Status) break headers after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace PL::test {

// While it lives, an X error on the display is passed over instead of ending
// the process; errors on other displays (the SDL window's in the same process)
// go to the handler that was there before. Scoped to the requests of one
// thread, and not nested.
class ScopedXErrors {
public:
    explicit ScopedXErrors(Display* display) : m_display(display) {
        XSync(display, False);
        Active() = this;
        m_previous = XSetErrorHandler(&Handle);
    }
    ~ScopedXErrors() {
        // The errors of the requests sent meanwhile arrive before this.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        Active() = nullptr;
    }
    ScopedXErrors(const ScopedXErrors&) = delete;
    ScopedXErrors& operator=(const ScopedXErrors&) = delete;

private:
    static ScopedXErrors*& Active() {
        static ScopedXErrors* active = nullptr;
        return active;
    }
    static int Handle(Display* display, XErrorEvent* error) {
        ScopedXErrors* scope = Active();
        if (scope && scope->m_display == display) return 0;
        return scope && scope->m_previous ? scope->m_previous(display, error) : 0;
    }

    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// The top-level window of the process (its _NET_WM_PID), or 0 while it has
// none. Windows that go during the walk are passed over.
inline ::Window FindProcessWindow(Display* display, pid_t pid) {
    ScopedXErrors errors(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// The window's title; empty once the window is gone.
inline std::string WindowTitle(Display* display, ::Window window) {
    ScopedXErrors errors(display);
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

} // namespace PL::test

// The window tests' requests about other programs' windows, on an X server of
// the test's own while another client makes and destroys windows as fast as
// it can: a window that goes between two requests ended the test process
// through Xlib's default error handler, leaving behind the editor it had
// started.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/TempDir.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "support/XPointerEvents.h"
#include "support/XWindows.h"

namespace PL::test {
namespace {

void SetPid(Display* display, ::Window window, unsigned long pid) {
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
}

TEST(XWindows, WindowsThatGoDuringTheRequestsEndNothing) {
    ASSERT_TRUE(XInitThreads());
    TempDir dir;
    XServer server("640x480x24", dir / "xvfb.log");
    ASSERT_TRUE(server.Started());
    Display* others = XOpenDisplay(server.Name().c_str());
    Display* display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(others, nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window root = DefaultRootWindow(others);
    const ::Window kept = XCreateSimpleWindow(others, root, 0, 0, 100, 100, 0, 0, 0);
    SetPid(others, kept, 4242);
    const ::Window gone = XCreateSimpleWindow(others, root, 0, 0, 100, 100, 0, 0, 0);
    XDestroyWindow(others, gone);
    XSync(others, False);

    // Another program's windows, each gone a moment after it came, with a
    // pid to read as the walk reads each window's.
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        ::Window recent[16] = {};
        for (int i = 0; !stop; ++i) {
            ::Window& slot = recent[i % 16];
            if (slot) XDestroyWindow(others, slot);
            slot = XCreateSimpleWindow(others, root, 0, 0, 10, 10, 0, 0, 0);
            SetPid(others, slot, 777);
            if (i % 4 == 0) XFlush(others);
            ++made;
        }
        for (::Window window : recent)
            if (window) XDestroyWindow(others, window);
        XSync(others, False);
    });
    while (made < 64)
        std::this_thread::yield();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(FindProcessWindow(display, 4242), kept) << "walk " << i;
    EXPECT_EQ(FindProcessWindow(display, 4343), 0u);
    stop = true;
    churn.join();

    // A window gone before the requests: nothing of it, and the test goes on.
    EXPECT_EQ(WindowTitle(display, gone), "");
    SendXButton(display, gone, true, 10, 10, 1000);
    SendXMotion(display, gone, 12, 10, 1010);
    XStoreName(display, kept, "kept");
    EXPECT_EQ(WindowTitle(display, kept), "kept");
    XCloseDisplay(display);
    XCloseDisplay(others);
}

} // namespace
} // namespace PL::test

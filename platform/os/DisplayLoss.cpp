#include "platform/os/DisplayLoss.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

// Last: Xlib's macros (None, Bool, Status) would break headers after it.
#include <X11/Xlib.h>

namespace PL {

namespace {

// Made before the loss: the handler may only write it and end.
char g_line[512];
size_t g_lineLength = 0;
bool g_installed = false;
XIOErrorHandler g_previous = nullptr;

int EndAtDisplayLoss(Display*) {
    // Only what a signal handler may call: the loss may come in the middle of
    // any call to Xlib, from any thread that makes one.
    for (size_t written = 0; written < g_lineLength;) {
        const ssize_t n = ::write(STDERR_FILENO, g_line + written, g_lineLength - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    ::_exit(kDisplayLostExit);
}

} // namespace

void EndProcessAtDisplayLoss(const char* display) {
    const int n = std::snprintf(g_line, sizeof g_line,
                                "%s: the connection to the display \"%s\" was lost (its X server ended or the "
                                "connection dropped): ending at once, and any unsaved changes are lost\n",
                                program_invocation_short_name, display ? display : "");
    g_lineLength = n < 0 ? 0 : n < int(sizeof g_line) ? size_t(n) : sizeof g_line - 1;
    if (g_lineLength > 0) g_line[g_lineLength - 1] = '\n';
    XIOErrorHandler previous = XSetIOErrorHandler(&EndAtDisplayLoss);
    if (!g_installed) g_previous = previous;
    g_installed = true;
}

void StopEndingProcessAtDisplayLoss() {
    if (!g_installed) return;
    XSetIOErrorHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
}

} // namespace PL

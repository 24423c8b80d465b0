#pragma once

namespace PL {

// The exit code of a process whose X display went away under it.
constexpr int kDisplayLostExit = 1;

// From now on a lost connection to the X server (the server ended, a
// forwarded connection dropped) ends the process at once with
// kDisplayLostExit and one line on standard error naming the display. Xlib's
// own handler calls exit instead, whose handlers and destructors talk to the
// dead connection again; SDL's could wait on it for ever. Nothing more is
// said to the display, and nothing is saved.
void EndProcessAtDisplayLoss(const char* display);
// Xlib's handler as it was before.
void StopEndingProcessAtDisplayLoss();

} // namespace PL

#pragma once
// The editor follows the desktop's light or dark appearance: the UI style's
// metrics and colours, and the editor palette's themed entries, come from the
// named system colours of the current appearance.
#include <imgui.h>

#include "platform/os/PlatformLayer.h"

namespace PL {

enum class Appearance { Light, Dark };

// GTK_THEME's value: dark when it ends in ":dark" ("Adwaita:dark"); unset,
// empty or anything else is light.
Appearance AppearanceFromGtkTheme(const char* value);

// The desktop's appearance: read from GTK_THEME at the first call, then what
// the shell last set when the platform reported a change.
Appearance GetSystemAppearance();
void SetSystemAppearance(Appearance appearance);

// The named system colours the theme reads.
enum class SystemColor {
    ControlText,
    DisabledControlText,
    WindowBackground,
    ControlBackground,
    SelectedControl,
    UnemphasizedSelectedTextBackground,
    UnderPageBackground,
    ControlAccent,
    Control,
    Separator,
    SelectedContentBackground,
    UnemphasizedSelectedContentBackground,
    AlternatingContentBackground0,
    AlternatingContentBackground1,
    KeyboardFocusIndicator,
    SelectedMenuItemText,
    Link,
    Count
};
ImVec4 GetSystemColor(Appearance appearance, SystemColor color);

// The desktop's key repeat, in seconds; its double click is the editor's
// own (kDoubleClickInterval, kDoubleClickMaxDistance).
constexpr float kKeyRepeatDelay = 0.5f;
constexpr float kKeyRepeatInterval = 0.033f;

// Writes the current appearance into the current ImGui context's style and
// input timings and into the editor palette. The shell calls it at start-up
// and whenever the appearance changes.
void ApplySystemTheme();

} // namespace PL

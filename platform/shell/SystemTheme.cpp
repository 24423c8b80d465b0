/*
 * Turns the current light or dark appearance into the ImGui style, the input timings and part of
 * the editor palette. The appearance sits in one file-wide value, filled from the environment on
 * first use or replaced by the shell. Applying the theme resets the style, writes the metrics,
 * then fills the colours in three passes: named system colours, copies of those, and fixed values.
 * The palette comes last because some of its entries are read back from the finished style.
 * Setting an appearance restyles nothing by itself, so ApplySystemTheme has to run afterwards.
 */
#include "platform/shell/SystemTheme.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "editor/ui/EditorPalette.h"

namespace PL {

namespace {

// Count stands last in SystemColor, so its value is the number of names before it. Both tables are
// sized by it and read by position: a new name needs a row at the same place in each, and a row
// left out at the end would silently become transparent black.
constexpr int kNamed = int(SystemColor::Count);

// Our own stand-ins for the desktop's named colours, one table per appearance.
const ImVec4 kLight[kNamed] = {
    {0.00f, 0.00f, 0.00f, 0.85f}, // control text
    {0.00f, 0.00f, 0.00f, 0.25f}, // disabled control text
    {0.93f, 0.93f, 0.93f, 1.00f}, // window background
    {1.00f, 1.00f, 1.00f, 1.00f}, // control background
    {0.70f, 0.84f, 1.00f, 1.00f}, // selected control
    {0.86f, 0.86f, 0.86f, 1.00f}, // unemphasized selected text background
    {0.59f, 0.59f, 0.59f, 1.00f}, // under-page background
    {0.00f, 0.48f, 1.00f, 1.00f}, // control accent
    {1.00f, 1.00f, 1.00f, 1.00f}, // control
    {0.00f, 0.00f, 0.00f, 0.10f}, // separator
    {0.00f, 0.39f, 0.88f, 1.00f}, // selected content background
    {0.86f, 0.86f, 0.86f, 1.00f}, // unemphasized selected content background
    {1.00f, 1.00f, 1.00f, 1.00f}, // alternating content background 0
    {0.96f, 0.96f, 0.96f, 1.00f}, // alternating content background 1
    {0.00f, 0.40f, 1.00f, 0.50f}, // keyboard focus indicator
    {1.00f, 1.00f, 1.00f, 1.00f}, // selected menu item text
    {0.00f, 0.41f, 0.85f, 1.00f}, // link
};
// Rows follow the same order as kLight, because GetSystemColor uses one index for either table.
const ImVec4 kDark[kNamed] = {
    {1.00f, 1.00f, 1.00f, 0.85f}, // control text
    {1.00f, 1.00f, 1.00f, 0.25f}, // disabled control text
    {0.16f, 0.16f, 0.16f, 1.00f}, // window background
    {0.12f, 0.12f, 0.12f, 1.00f}, // control background
    {0.00f, 0.35f, 0.82f, 1.00f}, // selected control
    {0.27f, 0.27f, 0.27f, 1.00f}, // unemphasized selected text background
    {0.16f, 0.16f, 0.16f, 1.00f}, // under-page background
    {0.04f, 0.52f, 1.00f, 1.00f}, // control accent
    {1.00f, 1.00f, 1.00f, 0.25f}, // control
    {1.00f, 1.00f, 1.00f, 0.10f}, // separator
    {0.00f, 0.35f, 0.82f, 1.00f}, // selected content background
    {0.27f, 0.27f, 0.27f, 1.00f}, // unemphasized selected content background
    {0.12f, 0.12f, 0.12f, 1.00f}, // alternating content background 0
    {0.15f, 0.15f, 0.15f, 1.00f}, // alternating content background 1
    {0.10f, 0.60f, 1.00f, 0.50f}, // keyboard focus indicator
    {1.00f, 1.00f, 1.00f, 1.00f}, // selected menu item text
    {0.25f, 0.61f, 1.00f, 1.00f}, // link
};

// Which named colour each UI colour takes.
struct ColorSource {
    ImGuiCol target;
    SystemColor source;
};
// Several targets may share a source, but each target stands here once. A UI colour named neither
// here, nor in the copies, nor in the fixed list keeps ImGui's default.
constexpr ColorSource kMapping[] = {
    {ImGuiCol_Text, SystemColor::ControlText},
    {ImGuiCol_TextDisabled, SystemColor::DisabledControlText},
    {ImGuiCol_Border, SystemColor::DisabledControlText},
    {ImGuiCol_ScrollbarGrab, SystemColor::DisabledControlText},
    {ImGuiCol_SliderGrab, SystemColor::DisabledControlText},
    {ImGuiCol_WindowBg, SystemColor::WindowBackground},
    {ImGuiCol_ChildBg, SystemColor::WindowBackground},
    {ImGuiCol_PopupBg, SystemColor::WindowBackground},
    {ImGuiCol_TitleBgCollapsed, SystemColor::WindowBackground},
    {ImGuiCol_ScrollbarBg, SystemColor::WindowBackground},
    {ImGuiCol_TabHovered, SystemColor::WindowBackground},
    {ImGuiCol_TabActive, SystemColor::WindowBackground},
    {ImGuiCol_TabUnfocusedActive, SystemColor::WindowBackground},
    {ImGuiCol_FrameBg, SystemColor::ControlBackground},
    {ImGuiCol_FrameBgHovered, SystemColor::ControlBackground},
    {ImGuiCol_TitleBg, SystemColor::ControlBackground},
    {ImGuiCol_MenuBarBg, SystemColor::ControlBackground},
    {ImGuiCol_Tab, SystemColor::ControlBackground},
    {ImGuiCol_TableHeaderBg, SystemColor::ControlBackground},
    {ImGuiCol_FrameBgActive, SystemColor::SelectedControl},
    {ImGuiCol_ButtonActive, SystemColor::SelectedControl},
    {ImGuiCol_TextSelectedBg, SystemColor::SelectedControl},
    {ImGuiCol_TitleBgActive, SystemColor::UnemphasizedSelectedTextBackground},
    {ImGuiCol_TabUnfocused, SystemColor::UnemphasizedSelectedTextBackground},
    {ImGuiCol_ScrollbarGrabHovered, SystemColor::UnderPageBackground},
    {ImGuiCol_ScrollbarGrabActive, SystemColor::UnderPageBackground},
    {ImGuiCol_SliderGrabActive, SystemColor::UnderPageBackground},
    {ImGuiCol_ResizeGripHovered, SystemColor::UnderPageBackground},
    {ImGuiCol_ResizeGripActive, SystemColor::UnderPageBackground},
    {ImGuiCol_CheckMark, SystemColor::ControlAccent},
    {ImGuiCol_HeaderHovered, SystemColor::ControlAccent},
    {ImGuiCol_HeaderActive, SystemColor::ControlAccent},
    {ImGuiCol_Button, SystemColor::Control},
    {ImGuiCol_ButtonHovered, SystemColor::Control},
    {ImGuiCol_Separator, SystemColor::Separator},
    {ImGuiCol_SeparatorHovered, SystemColor::Separator},
    {ImGuiCol_SeparatorActive, SystemColor::Separator},
    {ImGuiCol_TableBorderStrong, SystemColor::SelectedContentBackground},
    {ImGuiCol_TableBorderLight, SystemColor::UnemphasizedSelectedContentBackground},
    {ImGuiCol_TableRowBg, SystemColor::AlternatingContentBackground0},
    {ImGuiCol_TableRowBgAlt, SystemColor::AlternatingContentBackground1},
    {ImGuiCol_DragDropTarget, SystemColor::KeyboardFocusIndicator},
};

// UI colours that copy another UI colour (after the mapping above).
constexpr ImGuiCol kCopies[][2] = {
    {ImGuiCol_Header, ImGuiCol_FrameBg},
    {ImGuiCol_ResizeGrip, ImGuiCol_WindowBg},
    {ImGuiCol_NavHighlight, ImGuiCol_HeaderHovered},
};

// Fixed colours.
struct FixedColor {
    ImGuiCol target;
    ImVec4 color;
};
// These do not depend on the appearance and are written last, so an entry here would win over a
// mapping or a copy of the same target.
const FixedColor kFixed[] = {
    {ImGuiCol_BorderShadow, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_PlotLines, {0.39f, 0.39f, 0.39f, 1.0f}},
    {ImGuiCol_PlotLinesHovered, {1.0f, 0.43f, 0.35f, 1.0f}},
    {ImGuiCol_PlotHistogram, {0.9f, 0.7f, 0.0f, 1.0f}},
    {ImGuiCol_PlotHistogramHovered, {1.0f, 0.45f, 0.0f, 1.0f}},
    {ImGuiCol_NavWindowingHighlight, {0.7f, 0.7f, 0.7f, 0.7f}},
    {ImGuiCol_NavWindowingDimBg, {0.2f, 0.2f, 0.2f, 0.2f}},
    {ImGuiCol_ModalWindowDimBg, {0.2f, 0.2f, 0.2f, 0.35f}},
};

// Empty until the first read or set. A set that comes first means GTK_THEME is not consulted at
// all.
std::optional<Appearance> g_appearance;

// Overwrites selected sizes, roundings and spacings only; the others stay as the caller left them,
// which is why the style is reset to defaults just before.
void ApplyMetrics(ImGuiStyle& style) {
    style.WindowRounding = 4.0f;
    style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    style.WindowMenuButtonPosition = ImGuiDir_None;
    style.PopupRounding = 4.0f;
    style.PopupBorderSize = 1.0f;
    style.FramePadding = ImVec2(8.0f, 4.0f);
    style.FrameRounding = 4.0f;
    style.FrameBorderSize = 1.0f;
    style.ItemInnerSpacing = ImVec2(2.0f, 4.0f);
    style.IndentSpacing = 6.0f;
    style.ColumnsMinSpacing = 50.0f;
    style.ScrollbarSize = 12.0f;
    style.ScrollbarRounding = 16.0f;
    style.GrabMinSize = 14.0f;
    style.GrabRounding = 16.0f;
}

} // namespace

Appearance AppearanceFromGtkTheme(const char* value) {
    static constexpr char kDarkSuffix[] = ":dark";
    // sizeof counts the terminating zero, so this is 6 - 1 = 5 characters.
    const size_t suffix = sizeof(kDarkSuffix) - 1;
    if (!value) return Appearance::Light;
    const size_t length = std::strlen(value);
    // The length test must come first, or a value shorter than the suffix would be compared from
    // before its start. "Adwaita:dark" has 12 characters, so the comparison starts at offset 7 and
    // matches. Case counts: ":Dark" gives Light.
    return length >= suffix && std::strcmp(value + length - suffix, kDarkSuffix) == 0 ? Appearance::Dark
                                                                                      : Appearance::Light;
}

Appearance GetSystemAppearance() {
    // getenv returns null for an unset variable, which ends as Light. The result is kept, so later
    // changes to the environment go unnoticed.
    if (!g_appearance) g_appearance = AppearanceFromGtkTheme(std::getenv("GTK_THEME"));
    return *g_appearance;
}

void SetSystemAppearance(Appearance appearance) { g_appearance = appearance; }

ImVec4 GetSystemColor(Appearance appearance, SystemColor color) {
    const int i = int(color);
    // Count itself equals kNamed and is rejected here too; an out-of-range value gives opaque
    // black instead of reading past the table.
    if (i < 0 || i >= kNamed) return ImVec4(0, 0, 0, 1);
    return appearance == Appearance::Dark ? kDark[i] : kLight[i];
}

void ApplySystemTheme() {
    // Without a context there is no style or IO to write to, and the palette is left untouched as
    // well.
    if (!ImGui::GetCurrentContext()) return;
    const Appearance appearance = GetSystemAppearance();
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDoubleClickTime = kDoubleClickInterval;
    io.MouseDoubleClickMaxDist = kDoubleClickMaxDistance;
    io.KeyRepeatDelay = kKeyRepeatDelay;
    // ImGui's rate is the time between repeats, not a frequency: 0.033 seconds gives about 30
    // repeats a second.
    io.KeyRepeatRate = kKeyRepeatInterval;

    ImGuiStyle& style = ImGui::GetStyle();
    // Starting afresh keeps repeated calls from piling up, but also discards any style change made
    // elsewhere since the last call.
    style = ImGuiStyle(); // the library's defaults, dark colours included
    ApplyMetrics(style);
    for (const ColorSource& m : kMapping) style.Colors[m.target] = GetSystemColor(appearance, m.source);
    // Reads colours the loop above has just written: Header takes FrameBg, which is the control
    // background of this appearance. Run earlier, it would copy ImGui's defaults.
    for (const auto& copy : kCopies) style.Colors[copy[0]] = style.Colors[copy[1]];
    for (const FixedColor& f : kFixed) style.Colors[f.target] = f.color;

    // Reset and ApplyTheme come before the single entries, so the colours set below are the ones
    // that remain.
    EditorPalette::Reset();
    // The argument is true for the light appearance.
    EditorPalette::ApplyTheme(appearance != Appearance::Dark);
    // Entries 0 to 2 are taken from the style, so they need the colour passes above to be
    // complete; the remaining ones go straight to the system colours.
    EditorPalette::SetColor(0, style.Colors[ImGuiCol_TableRowBg]);
    EditorPalette::SetColor(1, style.Colors[ImGuiCol_TableRowBgAlt]);
    EditorPalette::SetColor(2, style.Colors[ImGuiCol_TextDisabled]);
    EditorPalette::SetColor(7, GetSystemColor(appearance, SystemColor::ControlText));
    EditorPalette::SetColor(8, GetSystemColor(appearance, SystemColor::SelectedMenuItemText));
    EditorPalette::SetColor(9, GetSystemColor(appearance, SystemColor::ControlText));
    EditorPalette::SetColor(11, GetSystemColor(appearance, SystemColor::Link));
}

} // namespace PL

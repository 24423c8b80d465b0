#pragma once
// The editor's own named colours, shared by the panes; the shell's system
// theme overwrites some of them whenever the appearance changes.
#include <imgui.h>

#include <cstdint>

#include "editor/ui/imgui_plotloom.h"

namespace PL {

class EditorPalette {
public:
    static constexpr int kColorCount = 16;

    // The one palette, filled with its defaults on first use.
    static EditorPalette& Get();

    // Index 0..15 (callers use constants; not range-checked).
    static ImVec4 GetColor(int index);
    static void SetColor(int index, const ImVec4& color);
    // The 16 default colours.
    static void Reset();
    // Follows the light or dark appearance: the toggles' flags (bordered in
    // the light theme) and both toggle palettes from the current UI style.
    static void ApplyTheme(bool light);
    // What every toggle switch of the editor is drawn with.
    static ToggleConfig GetToggleConfig();
    static bool IsLightTheme();
    // How far the floating windows' shadow reaches, and its opacity of 255.
    static void GetShadow(float* size, uint8_t* alpha);

private:
    EditorPalette();

    ImVec4 m_colors[kColorCount];
    ToggleConfig m_toggle;
    float m_shadowSize = 50.0f;
    uint8_t m_shadowAlpha = 128;
    bool m_light = true;
};

} // namespace PL

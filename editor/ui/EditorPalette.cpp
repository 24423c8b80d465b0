#include "editor/ui/EditorPalette.h"

#include <initializer_list>

namespace PL {

namespace {

// Defaults, by index: what each colour is for.
const ImVec4 kDefaults[EditorPalette::kColorCount] = {
    {0.996f, 0.996f, 0.996f, 1.0f}, // 0 table rows
    {0.941f, 0.941f, 0.941f, 1.0f}, // 1 table rows, alternate
    {0.306f, 0.49f, 0.933f, 1.0f},  // 2 disabled text
    {0.961f, 0.765f, 0.745f, 1.0f}, // 3 text database editor rows
    {0.961f, 0.667f, 0.094f, 1.0f}, // 4 text database editor rows
    {0.0f, 0.5f, 1.0f, 0.5f},       // 5 text database editor, lists pane
    {0.0f, 0.8f, 0.0f, 1.0f},       // 6 Tools pane object rows
    {1.0f, 1.0f, 1.0f, 1.0f},       // 7 control text
    {1.0f, 1.0f, 1.0f, 1.0f},       // 8 control text, hovered
    {1.0f, 1.0f, 1.0f, 1.0f},       // 9 control text, selected
    {0.7f, 0.7f, 1.0f, 1.0f},       // 10 Tools pane layers: selected object rows
    {0.0f, 0.0f, 0.933f, 1.0f},     // 11 link text
    {0.933f, 0.0f, 0.0f, 1.0f},     // 12 Login pane
    {1.0f, 1.0f, 1.0f, 1.0f},       // 13 Dialog Flow pane
    {0.0f, 0.8f, 0.0f, 1.0f},       // 14 field widgets
    {0.0f, 0.5f, 1.0f, 1.0f},       // 15 field widgets
};

} // namespace

EditorPalette::EditorPalette() {
    for (int i = 0; i < kColorCount; ++i) m_colors[i] = kDefaults[i];
}

EditorPalette& EditorPalette::Get() {
    static EditorPalette palette;
    return palette;
}

ImVec4 EditorPalette::GetColor(int index) { return Get().m_colors[index]; }

void EditorPalette::SetColor(int index, const ImVec4& color) { Get().m_colors[index] = color; }

void EditorPalette::Reset() {
    for (int i = 0; i < kColorCount; ++i) Get().m_colors[i] = kDefaults[i];
}

void EditorPalette::ApplyTheme(bool light) {
    EditorPalette& palette = Get();
    palette.m_light = light;
    ToggleConfig& config = palette.m_toggle;
    config = ToggleConfig();
    config.flags = kToggleAnimated | (light ? kToggleBorderedFrame | kToggleBorderedKnob : 0);
    config.a11yStyle = 1;
    config.animationDuration = 0.1f;
    config.frameRounding = config.knobRounding = 1.0f;
    config.widthRatio = 1.618f;
    config.size = ImVec2(38.25f, 23.25f);
    const ImVec4* style = ImGui::GetCurrentContext() ? ImGui::GetStyle().Colors : nullptr;
    auto styleColour = [&](ImGuiCol col) { return style ? style[col] : ImVec4(0, 0, 0, 0); };
    // Colours left at alpha 0 fall back to the style's defaults when drawn.
    TogglePalette on{};
    on.knob = on.knobHover = styleColour(ImGuiCol_Button);
    on.knob.w = on.knobHover.w = 1.0f;
    on.frame = styleColour(ImGuiCol_HeaderHovered);
    on.frameHover = styleColour(ImGuiCol_CheckMark);
    on.frameBorder = on.knobBorder = styleColour(ImGuiCol_Border);
    on.a11yGlyph = ImVec4(1, 1, 1, 1);
    TogglePalette off{};
    off.frame = light ? ImVec4(0.91f, 0.91f, 0.92f, 1.0f) : ImVec4(0.22f, 0.22f, 0.24f, 1.0f);
    off.frameHover = ImVec4(0.7f, 0.7f, 0.7f, 1.0f);
    off.frameBorder = off.knobBorder = styleColour(ImGuiCol_Border);
    off.a11yGlyph = ImVec4(0.4f, 0.4f, 0.4f, 1.0f);
    for (ToggleStateConfig* state : {&config.on, &config.off}) {
        state->frameBorderThickness = 0.0f;
        state->frameShadowThickness = 2.0f;
        state->knobBorderThickness = 0.0f;
        state->knobShadowThickness = 2.0f;
        state->label = nullptr;
        state->knobInset = ImVec4(1.5f, 1.5f, 1.5f, 1.5f);
        state->knobOffset = ImVec2(0, 0);
    }
    config.on.palette = on;
    config.off.palette = off;
}

ToggleConfig EditorPalette::GetToggleConfig() { return Get().m_toggle; }

bool EditorPalette::IsLightTheme() { return Get().m_light; }

void EditorPalette::GetShadow(float* size, uint8_t* alpha) {
    if (size) *size = Get().m_shadowSize;
    if (alpha) *alpha = Get().m_shadowAlpha;
}

} // namespace PL

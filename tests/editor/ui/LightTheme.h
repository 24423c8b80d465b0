#pragma once
// The light theme's colours as the shell sets them, where a test looks at
// what shows on a near-white menu: dark ink, white fields and rows, an
// accent for the hovered row.
#include <imgui.h>

#include "editor/ui/EditorPalette.h"

inline void UseLightThemeColours() {
    ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 white(1, 1, 1, 1), ink(0, 0, 0, 0.85f), accent(0.0f, 0.48f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_Text] = ink;
    for (ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_ChildBg}) style.Colors[c] = ImVec4(0.93f, 0.93f, 0.93f, 1);
    style.Colors[ImGuiCol_FrameBg] = style.Colors[ImGuiCol_Header] = white;
    style.Colors[ImGuiCol_HeaderHovered] = style.Colors[ImGuiCol_HeaderActive] = accent;
    PL::EditorPalette::SetColor(7, ink);
    PL::EditorPalette::SetColor(8, white);
    PL::EditorPalette::SetColor(9, ink);
}

#pragma once
// The characters an ImGui window drew this frame, in order, blanks left out
// (they draw nothing): each glyph quad is matched to a glyph of the atlas.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

inline std::string DrawnTextOf(const char* window) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    std::string out;
    if (!w || !w->DrawList) return out;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (int i = 0; i + 3 < v.Size;) {
        const ImFontGlyph* found = nullptr;
        for (ImFont* font : atlas->Fonts) {
            for (const ImFontGlyph& glyph : font->Glyphs)
                if (glyph.Visible && glyph.Codepoint < 128 && std::fabs(v[i].uv.x - glyph.U0) < 1e-6f &&
                    std::fabs(v[i].uv.y - glyph.V0) < 1e-6f && std::fabs(v[i + 2].uv.x - glyph.U1) < 1e-6f &&
                    std::fabs(v[i + 2].uv.y - glyph.V1) < 1e-6f) {
                    found = &glyph;
                    break;
                }
            if (found) break;
        }
        if (found) {
            out += char(found->Codepoint);
            i += 4;
        } else {
            ++i;
        }
    }
    return out;
}

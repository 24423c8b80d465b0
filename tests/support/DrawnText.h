#pragma once
// The characters an ImGui window drew this frame, in order, blanks left out
// (they draw nothing): each glyph quad is matched to a glyph of the atlas
// (ASCII only, unless asked for all).
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

// With allCharacters, every character is matched and written as UTF-8; a
// character the atlas lacks shows as the "?" drawn in its place.
inline std::string DrawnTextOf(const char* window, bool allCharacters = false) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    std::string out;
    if (!w || !w->DrawList) return out;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (int i = 0; i + 3 < v.Size;) {
        const ImFontGlyph* found = nullptr;
        for (ImFont* font : atlas->Fonts) {
            for (const ImFontGlyph& glyph : font->Glyphs)
                if (glyph.Visible && (allCharacters || glyph.Codepoint < 128) && std::fabs(v[i].uv.x - glyph.U0) < 1e-6f &&
                    std::fabs(v[i].uv.y - glyph.V0) < 1e-6f && std::fabs(v[i + 2].uv.x - glyph.U1) < 1e-6f &&
                    std::fabs(v[i + 2].uv.y - glyph.V1) < 1e-6f) {
                    found = &glyph;
                    break;
                }
            if (found) break;
        }
        if (found) {
            const unsigned c = found->Codepoint;
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
            i += 4;
        } else {
            ++i;
        }
    }
    return out;
}

// The same for the window and the child windows drawn in it this frame (a
// region that scrolls, a box in it), each after its parent.
inline std::string DrawnTextWithin(const char* window, bool allCharacters = false) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return std::string();
    std::string out = DrawnTextOf(window, allCharacters);
    for (ImGuiWindow* child : w->DC.ChildWindows)
        if (child->Active && !child->Hidden) out += DrawnTextWithin(child->Name, allCharacters);
    return out;
}

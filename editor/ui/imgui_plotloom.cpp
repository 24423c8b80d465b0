#include "editor/ui/imgui_plotloom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/ui/EditorPalette.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/dock/DockSpace.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {
void ProbeLastItem(const char* kind, const char* label) {
    if (!UiProbe::IsEnabled()) return;
    ImGuiContext& g = *GImGui;
    UiProbe::Record(kind, label ? label : "", g.LastItemData.ID, g.LastItemData.Rect);
}
} // namespace

// ---------------------------------------------------------------- Pane windows

bool BeginPaneWindow(const char* title, bool* open, ImGuiWindowFlags flags) {
    DockSpace* dock = DockSpace::Current();
    bool visible = false;
    bool docked = false;
    if (dock) {
        visible = dock->BeginWindow(title, open, flags);
        docked = dock->IsCurrentWindowDocked();
    } else {
        visible = ImGui::Begin(title, open, flags & ~kWindowNoDocking);
    }
    if (visible && !docked) {
        float size = 0;
        uint8_t alpha = 0;
        EditorPalette::GetShadow(&size, &alpha);
        const TextureRecord& shadow = EditorUI::Get().GetIcon(0);
        gpu::TextureHandle handle;
        handle.idx = shadow.texture;
        DrawNinePatch(ToImTextureID(MakeUITextureId(handle, true)), alpha, size);
    }
    return visible;
}

void DrawNinePatch(ImTextureID texture, uint8_t alpha, float k) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window) return;
    ImDrawList* dl = window->DrawList;
    const ImVec2 a = window->Pos, b = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    dl->PushClipRect(ImVec2(a.x - k, a.y - k), ImVec2(b.x + k, b.y + k), false);
    const float xs[4] = {a.x - k, a.x, b.x, b.x + k};
    const float ys[4] = {a.y - k, a.y, b.y, b.y + k};
    const float uv[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    const ImU32 colour = IM_COL32(255, 255, 255, alpha);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            dl->AddImage(texture, ImVec2(xs[col], ys[row]), ImVec2(xs[col + 1], ys[row + 1]),
                         ImVec2(uv[col], uv[row]), ImVec2(uv[col + 1], uv[row + 1]), colour);
    dl->PopClipRect();
}

// ---------------------------------------------------------------- Buttons

bool IconButton(const char* glyph, const char* id, bool bold) {
    ImGui::PushID(id);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float size = ImGui::GetFontSize();
    const bool pressed = ImGui::InvisibleButton("##icon", ImVec2(size, size));
    ProbeLastItem("button", id);
    const bool hovered = ImGui::IsItemHovered();
    ImFont* font = GetFont(bold ? Font::Small : Font::Regular);
    if (font) ImGui::PushFont(font);
    const ImU32 colour = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImGui::GetWindowDrawList()->AddText(pos, colour, glyph);
    if (font) ImGui::PopFont();
    ImGui::PopID();
    return pressed;
}

bool CloseButton(const char* id, bool bold) { return IconButton(kGlyphCross, id, bold); }

} // namespace PL

/*
 * Turns mouse input into the pan, zoom and rubber band of a canvas and draws its background, grid
 * and selection through ImGui. Begin sets the rectangle and pushes a clip that End must pop.
 * DrawBackground places the invisible button that yields hovered and active, and HandleInput acts
 * on those flags as the last DrawBackground left them. Pan, position and selection are in screen
 * pixels, which ToScreen and ToImage relate to image points.
 */
#include "editor/ui/CanvasView.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace PL {

// The step is additive: two notches at 1.0 give 1.2. The lower clamp also keeps ToImage from
// dividing by zero.
void CanvasView::ApplyWheel(float wheel) { zoom = std::max(zoom + wheel * 0.1f, kMinZoom); }

void CanvasView::HandleInput() {
    const ImGuiIO& io = ImGui::GetIO();
    if (hovered && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
        pan[0] += io.MouseDelta.x;
        pan[1] += io.MouseDelta.y;
    }
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) {
        lastMouse[0] = io.MousePos.x;
        lastMouse[1] = io.MousePos.y;
    }
    if (hovered && io.MouseWheel != 0.0f) ApplyWheel(io.MouseWheel);
    // Taken before selecting changes, so the end of a drag shows as wasSelecting without
    // selecting.
    wasSelecting = selecting;
    if (!active) {
        selecting = false;
    } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        // ImGui reports a drag only past its threshold, so the band starts where the pointer is
        // then, not at the press.
        if (!selecting) {
            selectionStart[0] = io.MousePos.x;
            selectionStart[1] = io.MousePos.y;
            selecting = true;
        }
        selectionEnd[0] = io.MousePos.x;
        selectionEnd[1] = io.MousePos.y;
    } else {
        selecting = false;
    }
}

void CanvasView::Begin() {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    position[0] = p.x;
    position[1] = p.y;
    size[0] = std::max(avail.x, 50.0f);
    size[1] = std::max(avail.y, 50.0f);
    ImGui::GetWindowDrawList()->PushClipRect(p, ImVec2(p.x + size[0], p.y + size[1]), true);
}

void CanvasView::DrawBackground(uint32_t fill, uint32_t border, float gridStep) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    position[0] = p.x;
    position[1] = p.y;
    const ImVec2 q(p.x + size[0], p.y + size[1]);
    dl->AddRectFilled(p, q, fill);
    dl->AddRect(p, q, border, 0.0f, 0, 1.0f);
    ImGui::SetItemAllowOverlap();
    ImGui::InvisibleButton("canvas", ImVec2(size[0], size[1]),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    hovered = ImGui::IsItemHovered();
    active = ImGui::IsItemActive();
    // The pointer is the canvas's; the keyboard stays with the menus.
    if (hovered || active) {
        ImGui::CaptureMouseFromApp(true);
        ImGui::GetIO().WantCaptureMouse = true;
    }
    if (gridStep <= 0.0f) return;
    const float spacing = gridStep * zoom;
    const ImU32 line = IM_COL32(200, 200, 200, 40);
    // fmod keeps the sign of the pan: with a spacing of 32, a pan of 70 starts the lines at 6 and
    // a pan of -70 at -6, just outside the clip.
    for (float x = std::fmod(pan[0], spacing); x < size[0]; x += spacing)
        dl->AddLine(ImVec2(p.x + x, p.y), ImVec2(p.x + x, q.y), line, 1.0f);
    for (float y = std::fmod(pan[1], spacing); y < size[1]; y += spacing)
        dl->AddLine(ImVec2(p.x, p.y + y), ImVec2(q.x, p.y + y), line, 1.0f);
}

void CanvasView::DrawSelectionRect(uint32_t fill, uint32_t border) const {
    if (!selecting) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(selectionStart[0], selectionStart[1]), b(selectionEnd[0], selectionEnd[1]);
    const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
    dl->AddRectFilled(lo, hi, fill);
    dl->AddRect(lo, hi, border, 0.0f, 0, 1.0f);
    dl->AddCircle(a, 5.0f, border, 0, 1.0f);
    dl->AddCircle(b, 5.0f, border, 0, 1.0f);
}

void CanvasView::End() { ImGui::GetWindowDrawList()->PopClipRect(); }

} // namespace PL

/*
 * Draws a pannable, zoomable canvas of nodes and links inside a Dear ImGui child window. Between
 * Begin and End the content is laid out and hit-tested at zoom 1, with the mouse mapped into that
 * space; End then moves the finished vertices to their zoomed places. A frame runs Begin, the
 * nodes with their pins, the links, End. Drawn nodes, links and pin pivots are gathered afresh
 * each frame, while node positions and sizes, selection, pan and zoom last between frames.
 */
#include "editor/ui/nodes/NodeCanvas.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace PL::nodes {

namespace {
// Merge order, lowest first: links lie under node backgrounds, which lie under node content. Begin
// splits the draw list into exactly this many channels.
constexpr int kLinkChannel = 0, kBackChannel = 1, kContentChannel = 2;
}

// Pan is in screen pixels and is not scaled by the zoom: origin 100, pan 20, zoom 2 puts canvas x
// 30 at 100 + 20 + 60 = 180.
ImVec2 NodeCanvas::ToScreen(const ImVec2& p) const {
    return ImVec2(m_origin.x + m_pan.x + p.x * m_zoom, m_origin.y + m_pan.y + p.y * m_zoom);
}

ImVec2 NodeCanvas::GetNodePosition(uint64_t id) const {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? ImVec2(0, 0) : it->second.pos;
}

// In canvas units, as measured by the node's latest EndNode; an unknown id gives zero and adds no
// entry.
ImVec2 NodeCanvas::GetNodeSize(uint64_t id) const {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? ImVec2(0, 0) : it->second.size;
}

bool NodeCanvas::IsNodeSelected(uint64_t id) const {
    return std::find(m_selected.begin(), m_selected.end(), id) != m_selected.end();
}

void NodeCanvas::SelectNode(uint64_t id) { m_selected.assign(1, id); }

void NodeCanvas::PushStyleVar(StyleVar var, float) { m_styleStack.push_back(var); }
void NodeCanvas::PushStyleVar(StyleVar var, const ImVec2&) { m_styleStack.push_back(var); }
void NodeCanvas::PopStyleVar(int count) {
    while (count-- > 0 && !m_styleStack.empty()) m_styleStack.pop_back();
}

void NodeCanvas::Begin(const char* id, const ImVec2& size) {
    ImGui::BeginChild(id, size, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    m_origin = window->InnerRect.Min;
    m_viewSize = window->InnerRect.GetSize();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Taken before the wide rectangle is pushed below, since End writes this one back.
    m_clip = dl->_ClipRectStack.back();
    m_drawn.clear();
    m_links.clear();
    m_pivots.clear();

    ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsWindowHovered();
    if (hovered && ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
        m_pan.x += io.MouseDelta.x;
        m_pan.y += io.MouseDelta.y;
    }
    if (hovered && io.MouseWheel != 0.0f) {
        // Zoom about the mouse: the canvas point under it stays put.
        const ImVec2 p((io.MousePos.x - m_origin.x - m_pan.x) / m_zoom, (io.MousePos.y - m_origin.y - m_pan.y) / m_zoom);
        // The pan is worked out from the clamped zoom, so the point also holds at the limits. From
        // zoom 1 and pan 0, one wheel step with the mouse 120 pixels from the origin gives zoom
        // 1.2 (if within limits) and pan 120 - 144 = -24.
        m_zoom = std::clamp(m_zoom * std::pow(1.2f, io.MouseWheel), kMinZoom, kMaxZoom);
        m_pan = ImVec2(io.MousePos.x - m_origin.x - p.x * m_zoom, io.MousePos.y - m_origin.y - p.y * m_zoom);
    }

    // Content runs unscaled, with no clipping of its own; the real clip
    // rectangle is put back on its commands at the end.
    ImGui::PushClipRect(ImVec2(-FLT_MAX / 4, -FLT_MAX / 4), ImVec2(FLT_MAX / 4, FLT_MAX / 4), false);
    // After the push the last command is the one the content starts in, so End leaves earlier
    // commands' clipping alone.
    m_cmdStart = dl->CmdBuffer.Size - 1;
    m_vtxStart = dl->VtxBuffer.Size;
    m_splitter.Split(dl, 3);
    m_splitter.SetCurrentChannel(dl, kContentChannel);

    m_savedMouse = io.MousePos;
    // -FLT_MAX is ImGui's mark for no mouse and must not go through the arithmetic.
    m_mouseMapped = io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX;
    if (m_mouseMapped)
        io.MousePos = ImVec2(m_origin.x + (io.MousePos.x - m_origin.x - m_pan.x) / m_zoom,
                             m_origin.y + (io.MousePos.y - m_origin.y - m_pan.y) / m_zoom);
}

void NodeCanvas::BeginNode(uint64_t id) {
    m_node = id;
    m_inNode = true;
    Node& node = m_nodes[id];
    const char* bytes = reinterpret_cast<const char*>(&id);
    // Hashes all eight bytes, so ids that differ only in their upper half stay distinct.
    ImGui::PushID(bytes, bytes + sizeof id);
    ImGui::SetCursorScreenPos(ImVec2(ToLayout(node.pos).x + kNodePadding, ToLayout(node.pos).y + kNodePadding));
    ImGui::BeginGroup();
}

void NodeCanvas::EndNode() {
    ImGui::EndGroup();
    Node& node = m_nodes[m_node];
    const ImVec2 content = ImGui::GetItemRectSize();
    // The group's size is known only now, which is why the background is drawn after the content,
    // in a lower channel.
    node.size = ImVec2(content.x + 2 * kNodePadding, content.y + 2 * kNodePadding);
    const ImVec2 min = ToLayout(node.pos);
    const ImVec2 max(min.x + node.size.x, min.y + node.size.y);

    // Submitted after the content, so a widget in the node wins the mouse.
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("##node", ImVec2(std::max(node.size.x, 1.0f), std::max(node.size.y, 1.0f)));
    if (ImGui::IsItemActivated()) SelectNode(m_node);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        // Only MousePos was mapped; MouseDelta is still in screen pixels, so it is divided by the
        // zoom. The frame below keeps the old `min` and `max`, matching content already laid out,
        // and both move next frame.
        node.pos.x += d.x / m_zoom;
        node.pos.y += d.y / m_zoom;
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    m_splitter.SetCurrentChannel(dl, kBackChannel);
    const ImVec4 border = m_borderColors.empty() ? ImVec4(1, 1, 1, 0.5f) : m_borderColors.back();
    dl->AddRectFilled(min, max, IM_COL32(32, 32, 40, 200), 4.0f);
    dl->AddRect(min, max, ImGui::ColorConvertFloat4ToU32(border), 4.0f, 0, IsNodeSelected(m_node) ? 3.0f : 1.5f);
    m_splitter.SetCurrentChannel(dl, kContentChannel);
    ImGui::PopID();
    m_drawn.push_back(m_node);
    m_inNode = false;
}

void NodeCanvas::BeginPin(uint64_t id, PinKind) { m_pin = id; }

void NodeCanvas::PinRect(const ImVec2& min, const ImVec2& max) {
    // Only a fallback: a pivot already set for this pin this frame stays, and PinPivotRect
    // overwrites this one, so the explicit pivot wins in either order.
    if (m_pivots.find(m_pin) == m_pivots.end()) m_pivots[m_pin] = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}

void NodeCanvas::PinPivotRect(const ImVec2& min, const ImVec2& max) {
    m_pivots[m_pin] = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}

void NodeCanvas::EndPin() {}

void NodeCanvas::Link(uint64_t, uint64_t startPin, uint64_t endPin, const ImVec4& color, float thickness) {
    // Pins are looked up in End, so a link may be submitted before its nodes. If either pin has no
    // pivot this frame, it isn't drawn.
    m_links.push_back({startPin, endPin, ImGui::ColorConvertFloat4ToU32(color), thickness});
}

void NodeCanvas::End() {
    ImGuiIO& io = ImGui::GetIO();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    m_splitter.SetCurrentChannel(dl, kLinkChannel);
    for (const LinkRecord& l : m_links) {
        auto a = m_pivots.find(l.start), b = m_pivots.find(l.end);
        if (a != m_pivots.end() && b != m_pivots.end()) dl->AddLine(a->second, b->second, l.color, l.thickness);
    }
    // Must come before the loops below: until the merge, the channels' commands are not all in
    // CmdBuffer.
    m_splitter.Merge(dl);

    // A left click on empty canvas clears the selection.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered())
        m_selected.clear();
    if (m_mouseMapped) io.MousePos = m_savedMouse;

    if (m_navigate && !m_drawn.empty()) {
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        for (uint64_t id : m_drawn) {
            const Node& n = m_nodes[id];
            lo = ImVec2(std::min(lo.x, n.pos.x), std::min(lo.y, n.pos.y));
            hi = ImVec2(std::max(hi.x, n.pos.x + n.size.x), std::max(hi.y, n.pos.y + n.size.y));
        }
        constexpr float kMargin = 16.0f;
        const float bw = std::max(hi.x - lo.x, 1.0f), bh = std::max(hi.y - lo.y, 1.0f);
        const float vw = std::max(m_viewSize.x - 2 * kMargin, 1.0f), vh = std::max(m_viewSize.y - 2 * kMargin, 1.0f);
        // The tighter axis decides: a 632 x 432 view leaves 600 x 400 inside the margins, so 300 x
        // 400 bounds give min(2, 1) = 1. The pan then centres the bounds.
        m_zoom = std::clamp(std::min(vw / bw, vh / bh), kMinZoom, kMaxZoom);
        m_pan = ImVec2(m_viewSize.x / 2 - (lo.x + bw / 2) * m_zoom, m_viewSize.y / 2 - (lo.y + bh / 2) * m_zoom);
    }
    // Cleared even when no node was drawn, so a request does not wait for a later frame.
    m_navigate = false;

    // The zoom goes onto the finished content: vertices and clip rectangles.
    for (int i = m_vtxStart; i < dl->VtxBuffer.Size; ++i) {
        ImVec2& p = dl->VtxBuffer[i].pos;
        // The inverse of Begin's mouse mapping; change both together or clicks miss what is seen.
        // Link and border thickness scale too, being vertices by now.
        p = ImVec2(m_origin.x + m_pan.x + (p.x - m_origin.x) * m_zoom, m_origin.y + m_pan.y + (p.y - m_origin.y) * m_zoom);
    }
    for (int i = std::max(m_cmdStart, 0); i < dl->CmdBuffer.Size; ++i) dl->CmdBuffer[i].ClipRect = m_clip;
    ImGui::PopClipRect();
    ImGui::EndChild();
}

}  // namespace PL::nodes

// A small node canvas over Dear ImGui: nodes with pins, straight links,
// middle-button pan, wheel zoom about the mouse, selection and dragging.
// Content is laid out unscaled and the zoom is applied to the finished
// vertices; the mouse is mapped back while the content runs, so widgets in
// nodes stay usable at any zoom. Positions live as long as the canvas.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace PL::nodes {

enum class PinKind { Input, Output };
// Pin style values are accepted so callers can state them; pins are drawn
// by the caller.
enum class StyleVar { SourceDirection, TargetDirection, LinkStrength, PinBorderWidth, PinRadius, PinCorners,
                      PinArrowSize, PinArrowWidth };

class NodeCanvas {
public:
    static constexpr float kNodePadding = 8.0f;
    static constexpr float kMinZoom = 0.1f, kMaxZoom = 8.0f;

    // Inside a child region `id` that fills `size` (0 = the available room).
    void Begin(const char* id, const ImVec2& size = ImVec2(0, 0));
    void End();

    void BeginNode(uint64_t id);
    void EndNode();
    void BeginPin(uint64_t id, PinKind kind);
    void PinRect(const ImVec2& min, const ImVec2& max);
    void PinPivotRect(const ImVec2& min, const ImVec2& max);
    void EndPin();
    void Link(uint64_t id, uint64_t startPin, uint64_t endPin, const ImVec4& color, float thickness);

    void PushStyleVar(StyleVar var, float value);
    void PushStyleVar(StyleVar var, const ImVec2& value);
    void PopStyleVar(int count = 1);
    void PushNodeBorderColor(const ImVec4& color) { m_borderColors.push_back(color); }
    void PopNodeBorderColor() {
        if (!m_borderColors.empty()) m_borderColors.pop_back();
    }

    void SetNodePosition(uint64_t id, const ImVec2& canvasPos) { m_nodes[id].pos = canvasPos; }
    ImVec2 GetNodePosition(uint64_t id) const;
    // This frame's size once the node has ended, the last frame's before.
    ImVec2 GetNodeSize(uint64_t id) const;
    bool IsNodeSelected(uint64_t id) const;
    void SelectNode(uint64_t id);
    void ClearSelection() { m_selected.clear(); }
    // Fits every node into the view at the end of this frame.
    void NavigateToContent() { m_navigate = true; }

    void SetView(float zoom, const ImVec2& pan) {
        m_zoom = zoom < kMinZoom ? kMinZoom : (zoom > kMaxZoom ? kMaxZoom : zoom);
        m_pan = pan;
    }
    float Zoom() const { return m_zoom; }
    ImVec2 Pan() const { return m_pan; }
    // Canvas point to screen, with this frame's origin.
    ImVec2 ToScreen(const ImVec2& p) const;

private:
    struct Node {
        ImVec2 pos{0, 0};
        ImVec2 size{0, 0};
    };
    struct LinkRecord {
        uint64_t start, end;
        ImU32 color;
        float thickness;
    };
    ImVec2 ToLayout(const ImVec2& canvas) const { return ImVec2(m_origin.x + canvas.x, m_origin.y + canvas.y); }

    std::unordered_map<uint64_t, Node> m_nodes;
    std::unordered_map<uint64_t, ImVec2> m_pivots;  // layout-space centres, this frame
    std::vector<uint64_t> m_selected;
    std::vector<uint64_t> m_drawn;
    std::vector<LinkRecord> m_links;
    std::vector<ImVec4> m_borderColors;
    std::vector<StyleVar> m_styleStack;
    ImDrawListSplitter m_splitter;
    ImVec2 m_pan{0, 0};  // screen pixels
    float m_zoom = 1.0f;
    bool m_navigate = false;

    // Per frame.
    ImVec2 m_origin{0, 0}, m_viewSize{0, 0}, m_savedMouse{0, 0};
    ImVec4 m_clip{0, 0, 0, 0};
    int m_vtxStart = 0;
    int m_cmdStart = 0;
    uint64_t m_node = 0;
    uint64_t m_pin = 0;
    bool m_inNode = false;
    bool m_mouseMapped = false;
};

}  // namespace PL::nodes

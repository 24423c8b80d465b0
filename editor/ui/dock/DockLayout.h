#pragma once
// The editor's own dock layout: a tree of splits whose leaves hold pane
// windows as tabs, plus the panes that float outside it. This is the model
// only (no drawing): rectangles, the builder, edits and the saved text form.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PL::dock {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

enum class Dir { Left, Right, Up, Down };

struct Node {
    uint32_t id = 0;
    uint32_t parent = 0; // 0 = none (the root)
    bool split = false;
    // Splits: axis 0 puts the children side by side, 1 one above the other;
    // ratio is the first child's share of the node.
    int axis = 0;
    float ratio = 0.5f;
    uint32_t child[2] = {0, 0};
    // Leaves: window titles in tab order and the active one.
    std::vector<std::string> tabs;
    int active = 0;
    bool central = false;
    // From the last Layout: the node's rectangle, and for leaves the tab strip
    // and the content below it. Hidden nodes (nothing shown in them) keep 0.
    Rect rect, tabStrip, content, splitter;
    bool shown = false;
};

struct Floating {
    std::string title;
    Rect rect;
};

// The visible part of a window title: up to "##" (which also covers "###").
std::string VisibleTitle(const std::string& title);

class DockLayout {
public:
    static constexpr float kSplitterWidth = 4.0f;
    static constexpr float kMinSize = 48.0f;

    // --- Builder, in the shape of the docking branch's builder calls.
    // Removing the root drops the whole tree (floating panes stay).
    void RemoveNode(uint32_t id);
    // A new root: one empty central leaf with that id.
    void AddNode(uint32_t id);
    void SetNodeSize(uint32_t id, float w, float h);
    // Splits a leaf: the part on the given side gets `ratio` of it, the other
    // part keeps its tabs and the central flag. Returns the part at `dir`.
    uint32_t SplitNode(uint32_t id, Dir dir, float ratio, uint32_t* atDir, uint32_t* opposite);
    // Puts a window into a leaf as its last tab (taking it from anywhere else).
    void DockWindow(const std::string& title, uint32_t leaf);
    void Finish() {}

    // --- Queries.
    bool Empty() const { return m_nodes.empty(); }
    uint32_t Root() const { return m_root; }
    const Node* Find(uint32_t id) const;
    Node* Find(uint32_t id);
    const Node* LeafOf(const std::string& title) const;
    const Node* Central() const;
    const Floating* FindFloating(const std::string& title) const;
    const std::vector<Floating>& FloatingWindows() const { return m_floating; }
    const std::map<uint32_t, Node>& Nodes() const { return m_nodes; }
    bool IsActiveTab(const std::string& title) const;
    // Every title the layout knows, docked and floating.
    std::vector<std::string> Titles() const;

    // --- Edits.
    // Activates the window's tab; false when it is not docked.
    bool Activate(const std::string& title);
    // Takes the window out of the tree and lets it float at the rectangle.
    void Float(const std::string& title, const Rect& rect);
    void SetFloatingRect(const std::string& title, const Rect& rect);
    // Removes the window from the tree or the floating list. A leaf that
    // loses its last tab goes and its sibling takes its place; the central
    // leaf stays, empty.
    void Remove(const std::string& title);
    // Moves a split's border to `border` (an x or y in the node's space),
    // keeping each side at least kMinSize where the node is large enough.
    void MoveSplitter(uint32_t split, float border);
    // Makes a root central leaf when there is no tree.
    uint32_t EnsureRoot(uint32_t id);

    // --- Rectangles for a work area. `shown` says which titles have a window
    // this frame; a non-central leaf with none of them is hidden and its
    // sibling takes the room. Null shows every title.
    void Layout(const Rect& area, float tabHeight, const std::function<bool(const std::string&)>& shown = {});

    // --- Saved form: one line per record. Parse builds a candidate layout
    // and refuses (false, layout untouched) anything that does not validate.
    std::string Write() const;
    bool Parse(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& known,
               std::string* error = nullptr);

private:
    void RemoveLeafIfEmpty(uint32_t leaf);
    void LayoutNode(Node& node, const Rect& rect, float tabHeight, const std::function<bool(const std::string&)>& shown);
    bool IsShown(const Node& node, const std::function<bool(const std::string&)>& shown) const;
    bool Validate(const std::function<bool(const std::string&)>& known, std::string* error) const;
    uint32_t NewId();

    std::map<uint32_t, Node> m_nodes;
    uint32_t m_root = 0;
    uint32_t m_nextId = 1;
    std::vector<Floating> m_floating;
};

} // namespace PL::dock

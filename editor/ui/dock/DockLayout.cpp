/*
 * Keeps a tree of splits and tabbed leaves in a map keyed by id, beside a list of floating panes,
 * and turns both into text and back. Nodes name their parent and children by id, so storing
 * another node under an existing id replaces a subtree without touching the links above it.
 * Docking and floating both go through Remove first, so that a title sits in one place. Edits
 * leave the computed rectangles as they were until the next Layout, and MoveSplitter measures
 * against those of the last one. Loaded text is built into a separate layout and has to pass
 * Validate before it replaces the current one.
 */
#include "editor/ui/dock/DockLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace PL::dock {

// "Scene##2" gives "Scene", and a title that starts with "##" gives an empty string. The lookups
// below compare the full title, so two windows may show the same text and still be distinct.
std::string VisibleTitle(const std::string& title) {
    const size_t hashes = title.find("##");
    return hashes == std::string::npos ? title : title.substr(0, hashes);
}

// The loop skips ids in use, since AddNode takes ids from its caller, and skips 0, which means "no
// node" in parent and root links. The counter moves past the id returned, so two calls in a row
// differ even before the first id is in the map.
uint32_t DockLayout::NewId() {
    while (m_nodes.count(m_nextId) || m_nextId == 0) ++m_nextId;
    return m_nextId++;
}

// Any id other than the root's is ignored; single leaves go through Remove instead.
void DockLayout::RemoveNode(uint32_t id) {
    if (id != m_root) return;
    m_nodes.clear();
    m_root = 0;
}

// An id of 0 asks for a fresh one. The old tree is dropped, but floating panes and the id counter
// stay. The new leaf is central because Validate wants exactly one central leaf in a tree.
void DockLayout::AddNode(uint32_t id) {
    if (id == 0) id = NewId();
    m_nodes.clear();
    Node node;
    node.id = id;
    node.central = true;
    m_nodes[id] = node;
    m_root = id;
}

// The size holds until the next Layout, which computes the rectangles afresh. Split ratios are not
// changed by it.
void DockLayout::SetNodeSize(uint32_t id, float w, float h) {
    if (Node* node = Find(id)) node->rect = Rect{node->rect.x, node->rect.y, w, h};
}

// Returns the root actually in place, which differs from `id` when a tree already exists.
uint32_t DockLayout::EnsureRoot(uint32_t id) {
    if (m_root == 0 || !Find(m_root)) AddNode(id);
    return m_root;
}

// The node keeps its id but turns from leaf into split, and its contents move to a new leaf. Code
// that goes on docking or splitting must therefore use the returned ids, not `id`. On refusal the
// return value and both outputs are 0.
uint32_t DockLayout::SplitNode(uint32_t id, Dir dir, float ratio, uint32_t* atDir, uint32_t* opposite) {
    Node* node = Find(id);
    // Written as a negated range so that a NaN ratio is refused as well.
    if (!node || node->split || !(ratio > 0.0f && ratio < 1.0f)) {
        if (atDir) *atDir = 0;
        if (opposite) *opposite = 0;
        return 0;
    }
    Node a, b; // a at dir, b keeps the contents
    a.id = NewId();
    b.id = NewId();
    a.parent = b.parent = id;
    b.tabs = std::move(node->tabs);
    b.active = node->active;
    b.central = node->central;
    node->tabs.clear();
    node->active = 0;
    node->central = false;
    node->split = true;
    node->axis = (dir == Dir::Left || dir == Dir::Right) ? 0 : 1;
    const bool atFirst = dir == Dir::Left || dir == Dir::Up;
    // The stored ratio belongs to the first child, the left or upper one. Splitting off 0.25 at
    // Right makes the new leaf the second child, so 0.75 is stored; at Left, 0.25 is stored.
    node->ratio = atFirst ? ratio : 1.0f - ratio;
    node->child[0] = atFirst ? a.id : b.id;
    node->child[1] = atFirst ? b.id : a.id;
    const uint32_t aid = a.id, bid = b.id;
    m_nodes[aid] = std::move(a);
    m_nodes[bid] = std::move(b);
    if (atDir) *atDir = aid;
    if (opposite) *opposite = bid;
    return aid;
}

void DockLayout::DockWindow(const std::string& title, uint32_t leaf) {
    Node* target = Find(leaf);
    if (!target || target->split || title.empty()) return;
    // Already a tab there: just activate it.
    auto it = std::find(target->tabs.begin(), target->tabs.end(), title);
    if (it != target->tabs.end()) {
        target->active = int(it - target->tabs.begin());
        return;
    }
    // Taking the title out first keeps it from appearing twice, which Validate would refuse. It
    // can also collapse a leaf and erase nodes, so the pointer from before is no longer usable and
    // the leaf is looked up again.
    Remove(title);
    target = Find(leaf);
    if (!target) return;
    target->tabs.push_back(title);
    target->active = int(target->tabs.size()) - 1;
}

const Node* DockLayout::Find(uint32_t id) const {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

Node* DockLayout::Find(uint32_t id) {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

// Floating windows are not found here, so null means "not docked".
const Node* DockLayout::LeafOf(const std::string& title) const {
    for (const auto& [id, node] : m_nodes)
        if (!node.split && std::find(node.tabs.begin(), node.tabs.end(), title) != node.tabs.end()) return &node;
    return nullptr;
}

const Node* DockLayout::Central() const {
    for (const auto& [id, node] : m_nodes)
        if (node.central) return &node;
    return nullptr;
}

const Floating* DockLayout::FindFloating(const std::string& title) const {
    for (const Floating& f : m_floating)
        if (f.title == title) return &f;
    return nullptr;
}

// False for floating windows and for tabs behind another. The range check comes before the index
// is used.
bool DockLayout::IsActiveTab(const std::string& title) const {
    const Node* leaf = LeafOf(title);
    return leaf && leaf->active >= 0 && leaf->active < int(leaf->tabs.size()) && leaf->tabs[size_t(leaf->active)] == title;
}

// Docked titles come first, by ascending node id and in tab order within a leaf, then the floating
// ones.
std::vector<std::string> DockLayout::Titles() const {
    std::vector<std::string> titles;
    for (const auto& [id, node] : m_nodes) titles.insert(titles.end(), node.tabs.begin(), node.tabs.end());
    for (const Floating& f : m_floating) titles.push_back(f.title);
    return titles;
}

bool DockLayout::Activate(const std::string& title) {
    for (auto& [id, node] : m_nodes) {
        auto it = std::find(node.tabs.begin(), node.tabs.end(), title);
        if (it != node.tabs.end()) {
            node.active = int(it - node.tabs.begin());
            return true;
        }
    }
    return false;
}

// Works for docked, floating and new titles alike: the old place is cleared, then the pane goes to
// the end of the floating list.
void DockLayout::Float(const std::string& title, const Rect& rect) {
    Remove(title);
    m_floating.push_back(Floating{title, rect});
}

void DockLayout::SetFloatingRect(const std::string& title, const Rect& rect) {
    for (Floating& f : m_floating)
        if (f.title == title) f.rect = rect;
}

void DockLayout::Remove(const std::string& title) {
    m_floating.erase(std::remove_if(m_floating.begin(), m_floating.end(),
                                    [&](const Floating& f) { return f.title == title; }),
                     m_floating.end());
    for (auto& [id, node] : m_nodes) {
        auto it = std::find(node.tabs.begin(), node.tabs.end(), title);
        if (it == node.tabs.end()) continue;
        const int index = int(it - node.tabs.begin());
        node.tabs.erase(it);
        // Keeps the same tab active where possible. With A, B, C and C active (2), removing A
        // gives 1, still C. Removing C itself also gives 1, now B. Removing an active tab that has
        // one after it leaves the index alone, so the next tab becomes active. An emptied leaf
        // ends at 0, the value Validate expects.
        if (node.active > index || node.active >= int(node.tabs.size())) node.active = std::max(0, node.active - 1);
        // The call may erase the map entry the loop stands on, so the loop must not go on after
        // it; the return below sees to that.
        RemoveLeafIfEmpty(id);
        return;
    }
}

// Leaves the tree alone for splits, leaves with tabs, the central leaf and the root. Otherwise
// three nodes become one: if split 1 has children 2 and 3 and 2 is empty, node 3 is stored as 1,
// and ids 2 and 3 are gone.
void DockLayout::RemoveLeafIfEmpty(uint32_t leafId) {
    Node* leaf = Find(leafId);
    if (!leaf || leaf->split || !leaf->tabs.empty() || leaf->central || leaf->parent == 0) return;
    Node* parent = Find(leaf->parent);
    if (!parent) return;
    const uint32_t siblingId = parent->child[0] == leafId ? parent->child[1] : parent->child[0];
    Node* sibling = Find(siblingId);
    if (!sibling) return;
    // The sibling takes the parent's place (and id, so the parent's own
    // parent needs no change).
    Node moved = std::move(*sibling);
    // Copied now because the parent's entry is overwritten at the end. A grandparent of 0 carries
    // over too, so a sibling that replaces the root becomes a proper root, and m_root stays valid.
    const uint32_t parentId = parent->id, grandParent = parent->parent;
    m_nodes.erase(leafId);
    m_nodes.erase(siblingId);
    moved.id = parentId;
    moved.parent = grandParent;
    // The moved node has a new id, so its own children must name that one as their parent.
    if (moved.split)
        for (uint32_t c : moved.child)
            if (Node* child = Find(c)) child->parent = parentId;
    m_nodes[parentId] = std::move(moved);
}

// Needs the rectangle from the last Layout; a split with no size is left as it is.
void DockLayout::MoveSplitter(uint32_t splitId, float border) {
    Node* node = Find(splitId);
    if (!node || !node->split) return;
    const float start = node->axis == 0 ? node->rect.x : node->rect.y;
    const float size = node->axis == 0 ? node->rect.w : node->rect.h;
    if (!(size > 0.0f) || !std::isfinite(border)) return;
    float lo = start + kMinSize, hi = start + size - kMinSize;
    // A node under twice kMinSize cannot give both sides their minimum, so the border goes to the
    // middle. With start 100 and size 80 the limits would be 148 and 132, and both become 140.
    if (lo > hi) lo = hi = start + size * 0.5f;
    border = std::clamp(border, lo, hi);
    // With start 100 and size 400, a border at 120 is first held at 148, which gives 0.12. The
    // outer limits keep the ratio strictly between 0 and 1, as Validate requires, even after Write
    // rounds it to six decimals.
    node->ratio = std::clamp((border - start) / size, 0.001f, 0.999f);
}

// A split counts as shown when something below it is. The central leaf counts even when empty, so
// its area is kept free.
bool DockLayout::IsShown(const Node& node, const std::function<bool(const std::string&)>& shown) const {
    if (node.split) {
        for (uint32_t c : node.child)
            if (const Node* child = Find(c); child && IsShown(*child, shown)) return true;
        return false;
    }
    if (node.central) return true;
    if (!shown) return !node.tabs.empty();
    for (const std::string& title : node.tabs)
        if (shown(title)) return true;
    return false;
}

void DockLayout::Layout(const Rect& areaIn, float tabHeight, const std::function<bool(const std::string&)>& shown) {
    Rect area = areaIn;
    if (!std::isfinite(area.x)) area.x = 0;
    if (!std::isfinite(area.y)) area.y = 0;
    // The negated test turns NaN into 0 along with negative sizes.
    if (!(area.w > 0.0f)) area.w = 0;
    if (!(area.h > 0.0f)) area.h = 0;
    // Everything is cleared first because LayoutNode does not visit hidden nodes; they would
    // otherwise keep rectangles from an earlier call.
    for (auto& [id, node] : m_nodes) {
        node.shown = false;
        node.rect = node.tabStrip = node.content = node.splitter = Rect{};
    }
    if (Node* root = Find(m_root)) LayoutNode(*root, area, std::max(0.0f, tabHeight), shown);
}

void DockLayout::LayoutNode(Node& node, const Rect& rect, float tabHeight,
                            const std::function<bool(const std::string&)>& shown) {
    node.shown = true;
    node.rect = rect;
    if (!node.split) {
        // The strip never exceeds the leaf: a strip of 20 in a leaf 12 high becomes 12, and the
        // content gets height 0 rather than a negative one.
        const float strip = std::min(tabHeight, rect.h);
        node.tabStrip = Rect{rect.x, rect.y, rect.w, strip};
        node.content = Rect{rect.x, rect.y + strip, rect.w, rect.h - strip};
        return;
    }
    Node* a = Find(node.child[0]);
    Node* b = Find(node.child[1]);
    const bool showA = a && IsShown(*a, shown), showB = b && IsShown(*b, shown);
    // A lone visible child takes the whole rectangle, and the splitter keeps the empty rectangle
    // set by Layout. The ratio is untouched, so the old division returns with the hidden side.
    if (!showA || !showB) {
        if (showA) LayoutNode(*a, rect, tabHeight, shown);
        if (showB) LayoutNode(*b, rect, tabHeight, shown);
        return;
    }
    const float start = node.axis == 0 ? rect.x : rect.y;
    const float size = node.axis == 0 ? rect.w : rect.h;
    // The splitter is centred on the border and takes half its width from each side. For a width
    // of 400 and ratio 0.25 the border is 100: the first child covers 0 to 98, the splitter 98 to
    // 102, the second child 102 to 400. The limits here and below keep the splitter inside small
    // nodes and near the edges.
    const float half = std::min(kSplitterWidth * 0.5f, size * 0.5f);
    const float border = start + size * node.ratio;
    const float end1 = std::max(start, border - half), start2 = std::min(start + size, border + half);
    Rect r1 = rect, r2 = rect;
    if (node.axis == 0) {
        r1.w = end1 - start;
        r2.x = start2;
        r2.w = rect.Right() - start2;
        node.splitter = Rect{end1, rect.y, start2 - end1, rect.h};
    } else {
        r1.h = end1 - start;
        r2.y = start2;
        r2.h = rect.Bottom() - start2;
        node.splitter = Rect{rect.x, end1, rect.w, start2 - end1};
    }
    LayoutNode(*a, r1, tabHeight, shown);
    LayoutNode(*b, r2, tabHeight, shown);
}

namespace {

// Titles are written last on their line, so they may hold blanks.
bool ReadTitle(const char* text, std::string* title) {
    while (*text == ' ') ++text;
    // A title of nothing but blanks is an error, which makes Parse refuse the line.
    if (!*text) return false;
    *title = text;
    return true;
}

} // namespace

// Each leaf line is followed by its tabs in tab order, for example "Leaf=3 1 1 0" and then "Tab=3
// Scene": node 3 under 1, central, first tab active. Without a tree the result is empty, floating
// panes included, since Parse insists on a root line.
std::string DockLayout::Write() const {
    std::string out;
    char line[256];
    if (m_root == 0) return out;
    std::snprintf(line, sizeof line, "Root=%u\n", m_root);
    out += line;
    for (const auto& [id, node] : m_nodes) {
        if (node.split) {
            std::snprintf(line, sizeof line, "Split=%u %u %d %.6f %u %u\n", id, node.parent, node.axis, double(node.ratio),
                          node.child[0], node.child[1]);
            out += line;
        } else {
            std::snprintf(line, sizeof line, "Leaf=%u %u %d %d\n", id, node.parent, node.central ? 1 : 0, node.active);
            out += line;
            for (const std::string& title : node.tabs) {
                // Only the prefix goes through the fixed buffer; the title is appended to the
                // string, so its length is not limited by it.
                std::snprintf(line, sizeof line, "Tab=%u ", id);
                out += line + title + "\n";
            }
        }
    }
    for (const Floating& f : m_floating) {
        std::snprintf(line, sizeof line, "Float=%.1f %.1f %.1f %.1f ", double(f.rect.x), double(f.rect.y),
                      double(f.rect.w), double(f.rect.h));
        out += line + f.title + "\n";
    }
    return out;
}

// Expects lines without their line breaks, since the number-only records must end right after the
// last number. Root, split and leaf lines may come in any order, but a tab line must follow its
// leaf's line. Empty lines are skipped.
bool DockLayout::Parse(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& known,
                       std::string* error) {
    DockLayout candidate;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    bool haveRoot = false;
    for (const std::string& text : lines) {
        const char* s = text.c_str();
        if (!*s) continue;
        unsigned id = 0, parent = 0, c0 = 0, c1 = 0;
        int axis = 0, central = 0, active = 0, used = 0;
        float ratio = 0, x = 0, y = 0, w = 0, h = 0;
        if (std::strncmp(s, "Root=", 5) == 0) {
            if (std::sscanf(s, "Root=%u%n", &id, &used) != 1 || s[used] || haveRoot) return fail("bad root line: " + text);
            candidate.m_root = id;
            haveRoot = true;
        } else if (std::strncmp(s, "Split=", 6) == 0) {
            if (std::sscanf(s, "Split=%u %u %d %f %u %u%n", &id, &parent, &axis, &ratio, &c0, &c1, &used) != 6 || s[used])
                return fail("bad split line: " + text);
            if (candidate.m_nodes.count(id)) return fail("node written twice: " + text);
            Node node;
            node.id = id;
            node.parent = parent;
            node.split = true;
            node.axis = axis;
            node.ratio = ratio;
            node.child[0] = c0;
            node.child[1] = c1;
            candidate.m_nodes[id] = node;
        } else if (std::strncmp(s, "Leaf=", 5) == 0) {
            if (std::sscanf(s, "Leaf=%u %u %d %d%n", &id, &parent, &central, &active, &used) != 4 || s[used])
                return fail("bad leaf line: " + text);
            if (candidate.m_nodes.count(id)) return fail("node written twice: " + text);
            Node node;
            node.id = id;
            node.parent = parent;
            node.central = central != 0;
            node.active = active;
            candidate.m_nodes[id] = node;
        } else if (std::strncmp(s, "Tab=", 4) == 0) {
            std::string title;
            // `used` stays 0 unless the scan reaches %n, and otherwise says where the title
            // starts: 6 for "Tab=3 Scene".
            if (std::sscanf(s, "Tab=%u %n", &id, &used) != 1 || used == 0 || !ReadTitle(s + used, &title))
                return fail("bad tab line: " + text);
            Node* leaf = candidate.Find(id);
            if (!leaf || leaf->split) return fail("tab of no leaf: " + text);
            leaf->tabs.push_back(title);
        } else if (std::strncmp(s, "Float=", 6) == 0) {
            std::string title;
            if (std::sscanf(s, "Float=%f %f %f %f %n", &x, &y, &w, &h, &used) != 4 || used == 0 ||
                !ReadTitle(s + used, &title))
                return fail("bad floating line: " + text);
            candidate.m_floating.push_back(Floating{title, Rect{x, y, w, h}});
        } else {
            return fail("unknown line: " + text);
        }
    }
    if (!haveRoot) return fail("no root");
    if (!candidate.Validate(known, error)) return false;
    // New ids continue after the largest one loaded: 1, 4 and 7 give 8.
    uint32_t next = 1;
    for (const auto& [nid, node] : candidate.m_nodes) next = std::max(next, nid + 1);
    candidate.m_nextId = next;
    *this = std::move(candidate);
    return true;
}

// An empty `known` accepts every title. The first problem found ends the check and is the one
// reported.
bool DockLayout::Validate(const std::function<bool(const std::string&)>& known, std::string* error) const {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const Node* root = Find(m_root);
    if (!root || root->parent != 0) return fail("root missing");
    // Every node reached once from the root, through children that name it
    // as their parent; none left over.
    std::set<uint32_t> seen;
    std::vector<uint32_t> stack{m_root};
    int centrals = 0;
    std::set<std::string> titles;
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const Node* node = Find(id);
        if (!node) return fail("missing child " + std::to_string(id));
        // Stops on a child shared by two splits and on a cycle, which would otherwise keep the
        // walk going forever.
        if (!seen.insert(id).second) return fail("node reached twice");
        if (node->split) {
            if (!std::isfinite(node->ratio) || !(node->ratio > 0.0f && node->ratio < 1.0f)) return fail("bad ratio");
            if (node->axis != 0 && node->axis != 1) return fail("bad axis");
            if (node->central || !node->tabs.empty()) return fail("split with tabs");
            for (uint32_t c : node->child) {
                const Node* child = Find(c);
                if (!child) return fail("missing child " + std::to_string(c));
                if (child->parent != id) return fail("child names another parent");
                stack.push_back(c);
            }
        } else {
            if (node->central) ++centrals;
            // An empty leaf must have 0; with two tabs, 0 and 1 are valid.
            if (node->tabs.empty() ? node->active != 0 : (node->active < 0 || node->active >= int(node->tabs.size())))
                return fail("bad active tab");
            for (const std::string& t : node->tabs) {
                if (known && !known(t)) return fail("unknown title " + t);
                if (!titles.insert(t).second) return fail("duplicate title " + t);
            }
        }
    }
    // The walk counted each reachable node once, so a difference means some node hangs outside the
    // tree.
    if (seen.size() != m_nodes.size()) return fail("node outside the tree");
    if (centrals != 1) return fail("not one central leaf");
    // Shares the title set with the tabs, so a window that is both docked and floating is refused.
    // The rectangle must be finite, have a positive size and stay within a million units in
    // position and size.
    for (const Floating& f : m_floating) {
        if (known && !known(f.title)) return fail("unknown title " + f.title);
        if (!titles.insert(f.title).second) return fail("duplicate title " + f.title);
        const Rect& r = f.rect;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h) || !(r.w > 0) ||
            !(r.h > 0) || std::fabs(r.x) > 1e6f || std::fabs(r.y) > 1e6f || r.w > 1e6f || r.h > 1e6f)
            return fail("bad floating rectangle");
    }
    return true;
}

} // namespace PL::dock

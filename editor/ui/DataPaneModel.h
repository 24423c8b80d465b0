#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// ---- Objects tab ----

struct SceneObjectRow;

// One row of the objects tab's tree, rebuilt each frame over borrowed rows.
struct ObjectTreeNode {
    ObjectTreeNode* parent = nullptr;
    const SceneObjectRow* row = nullptr;
    std::vector<ObjectTreeNode*> children;
    bool matches = true; // shown under the current filter
};

struct ObjectTree {
    std::vector<ObjectTreeNode> nodes; // one per row, in row order
    std::vector<ObjectTreeNode*> roots;
};

// Children and roots keep the rows' order. A row whose parent is not listed,
// or whose parents lead round in a cycle, is a root, so every row shows.
void BuildObjectTree(const SceneObjectRow* rows, int32_t count, ObjectTree& tree);
// Marks the nodes the filter shows: a node whose name holds it (ignoring
// case) and every ancestor of one; all of them for an empty filter.
void ApplyObjectFilter(ObjectTree& tree, const std::string& filter);
inline bool MatchesFilter(const ObjectTreeNode& node) { return node.matches; }
// The rows a Shift-click adds, in drawing order: from the nearest selected
// row above the clicked one down to it, or else from it down to the nearest
// selected row below; empty when no other row is selected.
template <class IsSelected>
std::vector<uint64_t> ShiftClickRange(const std::vector<uint64_t>& visible, uint64_t clicked, IsSelected&& isSelected) {
    int64_t last = -1;
    bool reached = false;
    for (size_t i = 0; i < visible.size(); ++i) {
        const uint64_t id = visible[i];
        if (id != clicked && !isSelected(id)) continue;
        if (id == clicked) reached = true;
        if (last >= 0 && reached) return std::vector<uint64_t>(visible.begin() + last, visible.begin() + int64_t(i) + 1);
        last = int64_t(i);
    }
    return {};
}

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

// ---- Text databases ----

} // namespace PL

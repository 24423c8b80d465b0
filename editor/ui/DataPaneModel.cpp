#include "editor/ui/DataPaneModel.h"

#include <algorithm>
#include <unordered_map>

#include "editor/ui/FolderTree.h"
#include "engine/scene/Scene.h"

namespace PL {

// ---- Objects tab ----

void BuildObjectTree(const SceneObjectRow* rows, int32_t count, ObjectTree& tree) {
    tree.nodes.clear();
    tree.roots.clear();
    if (!rows || count <= 0) return;
    const size_t n = size_t(count);
    tree.nodes.resize(n);
    std::unordered_map<uint64_t, size_t> byId;
    byId.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        tree.nodes[i].row = &rows[i];
        byId.emplace(rows[i].objectId, i);
    }
    // The listed parent of each row, or none.
    std::vector<int64_t> up(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].parentId == 0) continue;
        const auto it = byId.find(rows[i].parentId);
        if (it != byId.end() && it->second != i) up[i] = int64_t(it->second);
    }
    // A scene file may name parents in a cycle: every row on one becomes a
    // root. Each row is walked once (0 not seen, 1 on this walk, 2 done).
    std::vector<uint8_t> state(n, 0);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        path.clear();
        int64_t at = int64_t(start);
        while (at >= 0 && state[size_t(at)] == 0) {
            state[size_t(at)] = 1;
            path.push_back(size_t(at));
            at = up[size_t(at)];
        }
        if (at >= 0 && state[size_t(at)] == 1) {
            // `at` is on this walk: it and the rows after it form the cycle.
            auto from = std::find(path.begin(), path.end(), size_t(at));
            for (auto it = from; it != path.end(); ++it) up[*it] = -1;
        }
        for (size_t i : path) state[i] = 2;
    }
    for (size_t i = 0; i < n; ++i) {
        ObjectTreeNode& node = tree.nodes[i];
        if (up[i] < 0) {
            tree.roots.push_back(&node);
        } else {
            node.parent = &tree.nodes[size_t(up[i])];
            node.parent->children.push_back(&node);
        }
    }
}

void ApplyObjectFilter(ObjectTree& tree, const std::string& filter) {
    const bool all = filter.empty();
    for (ObjectTreeNode& node : tree.nodes) node.matches = all;
    if (all) return;
    for (ObjectTreeNode& node : tree.nodes) {
        if (!ContainsIgnoreCase(node.row->name ? node.row->name : "", filter.c_str())) continue;
        // Up to the first ancestor already shown: each node is marked once.
        for (ObjectTreeNode* p = &node; p && !p->matches; p = p->parent) p->matches = true;
    }
}

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

// ---- Text databases ----

} // namespace PL

/*
 * Stores folders and items as linked nodes and edits them through '/'-separated paths. The flat
 * node list owns the memory, while parent and children pointers only give the shape, so creating
 * or deleting a node has to update both. Public calls resolve a path to a node, relink children,
 * then remove folders left empty, climbing towards the root. The root is a nameless folder that is
 * never pruned, and an empty path stands for it. Positions count items and folders together in one
 * child list.
 */
#include "editor/ui/FolderTree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace PL {

namespace {
// The path with one '/' between its components and none at the end, so two
// spellings of one folder ("A/B/" and "A/B") compare equal.
std::string NormalPath(const char* path) {
    std::string out;
    const std::vector<std::string> parts = FolderTree::SplitPath(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

bool IsAncestorOrSelf(const FolderTreeNode* ancestor, const FolderTreeNode* node) {
    for (; node; node = node->parent)
        if (node == ancestor) return true;
    return false;
}
} // namespace

FolderTree::FolderTree() {
    root = new FolderTreeNode;
    nodes.push_back(root);
}

// Frees through the flat list without walking the tree, so every node must be in that list exactly
// once.
FolderTree::~FolderTree() {
    for (FolderTreeNode* node : nodes) delete node;
}

// Nodes stay where they are in memory, so parent and child pointers remain valid on both sides.
void FolderTree::Swap(FolderTree& other) {
    std::swap(nodes, other.nodes);
    std::swap(root, other.root);
    std::swap(changed, other.changed);
}

// "A/B/" gives A and B, while "A//B" gives A, an empty component and B. A null or empty path gives
// no components.
std::vector<std::string> FolderTree::SplitPath(const char* path) {
    std::vector<std::string> parts;
    if (!path || !*path) return parts;
    const char* start = path;
    // The loop also visits the terminator, since that is what ends the last component.
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\0') {
            // One trailing '/' ends the last component without adding one.
            if (*p == '\0' && p == start && p != path && p[-1] == '/') break;
            parts.emplace_back(start, size_t(p - start));
            if (*p == '\0') break;
            start = p + 1;
        }
    }
    return parts;
}

// Climbs to the root, putting each named folder in front. Items have no name, so an item inside
// A/B yields "A/B/", which SplitPath reads as its folder.
std::string FolderTree::GetNodePath(const FolderTreeNode* node) {
    if (!node) return std::string();
    std::string path = node->name;
    for (const FolderTreeNode* up = node->parent; up; up = up->parent)
        if (!up->name.empty()) path = up->name + "/" + path;
    return path;
}

bool FolderTree::IsPathUnder(const char* inner, const char* outer) {
    if (!inner || !outer) return false;
    const size_t n = std::strlen(outer);
    // The '/' test keeps "AB" from counting as under "A"; "A/B" passes because the character at
    // index 1 is '/'. Equal paths are not under each other.
    return std::strlen(inner) > n && std::strncmp(inner, outer, n) == 0 && inner[n] == '/';
}

FolderTreeNode* FolderTree::FindChildPath(FolderTreeNode* node, const std::vector<std::string>& parts,
                                          size_t depth) const {
    if (!node || depth >= parts.size() || node->children.empty()) return nullptr;
    FolderTreeNode* result = nullptr;
    for (FolderTreeNode* child : node->children) {
        if (child->kind != 1 || child->name != parts[depth]) continue;
        // The last match decides (siblings may share a name after a move).
        result = depth + 1 == parts.size() ? child : FindChildPath(child, parts, depth + 1);
    }
    return result;
}

// Returns null when a component is missing; unlike FindOrCreateFolder it never adds nodes.
FolderTreeNode* FolderTree::FindFolder(const char* path) const {
    if (!path || !*path) return root;
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return root;
    return FindChildPath(root, parts, 0);
}

FolderTreeNode* FolderTree::FindOrCreateFolder(const char* path) {
    FolderTreeNode* node = root;
    for (const std::string& part : SplitPath(path)) {
        FolderTreeNode* next = nullptr;
        for (FolderTreeNode* child : node->children)
            if (child->kind == 1 && child->name == part) {
                next = child;
                break;
            }
        if (!next) {
            next = new FolderTreeNode;
            next->parent = node;
            next->name = part;
            // Linked below its parent for the shape and added to the flat list for ownership.
            node->children.push_back(next);
            nodes.push_back(next);
        }
        node = next;
    }
    return node;
}

FolderTreeNode* FolderTree::AddItem(const char* folderPath, int32_t id, int32_t index) {
    FolderTreeNode* folder = FindFolder(folderPath);
    FolderTreeNode* item = nullptr;
    if (folder) {
        // An existing item keeps its position, and the changed flag is left as it was.
        for (FolderTreeNode* child : folder->children)
            if (child->kind == 0 && child->id == id) return child;
        item = new FolderTreeNode;
        item->parent = folder;
        item->id = id;
        item->kind = 0;
        if (index < 0 || index >= int32_t(folder->children.size())) folder->children.push_back(item);
        else folder->children.insert(folder->children.begin() + index, item);
    } else {
        // The path did not resolve, so the item is appended and the index is not used.
        folder = FindOrCreateFolder(folderPath);
        item = new FolderTreeNode;
        item->parent = folder;
        item->id = id;
        item->kind = 0;
        folder->children.push_back(item);
    }
    nodes.push_back(item);
    changed = 1;
    return item;
}

// Only unlinks: the node keeps its parent pointer and remains in the owning list. It must really
// be among its parent's children, as the erase relies on finding it.
void FolderTree::DetachChild(FolderTreeNode* node) {
    if (!node || !node->parent) return;
    std::vector<FolderTreeNode*>& siblings = node->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
}

// The caller must have unlinked the node from its parent and emptied its children first; neither
// is touched here.
void FolderTree::DeleteNode(FolderTreeNode* node) {
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    delete node;
}

// Emptying A/B deletes B, then A if B was its only child. The climb stops at the first folder that
// still has children, or at the root.
void FolderTree::PruneEmptyFolders(FolderTreeNode* node) {
    while (node && node->children.empty() && node->kind == 1 && node->parent) {
        FolderTreeNode* parent = node->parent;
        DetachChild(node);
        DeleteNode(node);
        node = parent;
    }
}

FolderTreeNode* FolderTree::DeleteItem(const char* folderPath, int32_t id) {
    FolderTreeNode* folder = FindFolder(folderPath);
    if (!folder) return nullptr;
    auto it = std::find_if(folder->children.begin(), folder->children.end(),
                           [id](const FolderTreeNode* c) { return c->kind == 0 && c->id == id; });
    if (it == folder->children.end()) return nullptr;
    FolderTreeNode* item = *it;
    folder->children.erase(it);
    DeleteNode(item);
    // The folder is returned unpruned, even if empty, so that callers can prune once their own
    // work is finished.
    return folder;
}

void FolderTree::MoveItem(int32_t id, const char* sourcePath, const char* targetPath, int32_t index) {
    // The item leaves first, so the index counts the remaining children, as InsertionIndex does.
    FolderTreeNode* source = DeleteItem(sourcePath, id);
    if (!source) return;
    AddItem(targetPath, id, index);
    // Pruned only after the add: moving the sole item of a folder within that folder would
    // otherwise free the folder before the item returns.
    PruneEmptyFolders(source);
}

void FolderTree::RemoveItem(int32_t id, const char* folderPath) {
    FolderTreeNode* folder = DeleteItem(folderPath, id);
    if (!folder) return;
    changed = 1;
    PruneEmptyFolders(folder);
}

int32_t FolderTree::MoveFolder(const char* folderPath, const char* newParentPath, int32_t index) {
    // Both spellings are normalised first, so "A/" and "A" are seen as the same folder.
    const std::string from = NormalPath(folderPath), to = NormalPath(newParentPath);
    if (from == to) return 0;
    if (IsPathUnder(to.c_str(), from.c_str())) return 1;
    FolderTreeNode* folder = FindFolder(folderPath);
    // This test comes before FindOrCreateFolder so that a folder that cannot be found leaves no
    // new empty parent behind.
    if (!folder || folder == root) return 0;
    FolderTreeNode* parent = FindOrCreateFolder(newParentPath);
    // The same rule checked on the nodes themselves: a folder hung below itself would form a loop
    // cut off from the root.
    if (IsAncestorOrSelf(folder, parent)) return 1;
    FolderTreeNode* oldParent = folder->parent;
    DetachChild(folder);
    folder->parent = parent;
    // The index applies after the detach. With X, Y, Z, moving X before Z arrives as 1, and
    // inserting into Y, Z gives Y, X, Z.
    if (index >= 0 && index <= int32_t(parent->children.size()))
        parent->children.insert(parent->children.begin() + index, folder);
    else
        parent->children.push_back(folder);
    // The old parent may also be the new one, so it is judged only once the folder is back in
    // place.
    PruneEmptyFolders(oldParent);
    changed = 1;
    return 0;
}

int32_t FolderTree::RenameFolder(const char* oldPath, const char* newPath) {
    FolderTreeNode* old = FindFolder(oldPath);
    if (!old || old == root) return 0;
    // A new path inside the old folder would hang the folder's children
    // below one of their own descendants.
    const std::string from = NormalPath(oldPath), to = NormalPath(newPath);
    if (IsPathUnder(to.c_str(), from.c_str())) return 1;
    FolderTreeNode* target = FindOrCreateFolder(newPath);
    if (target == old) return 0;
    if (IsAncestorOrSelf(old, target)) return 1;
    // Children go behind those the target already has, in their old order.
    for (FolderTreeNode* child : old->children) {
        child->parent = target;
        target->children.push_back(child);
    }
    // Without this the moved children would hang under two parents and the old folder would not
    // count as empty for pruning.
    old->children.clear();
    // Gives the target the old folder's place. Renaming A to D in A, B, C first makes A, B, C, D,
    // the swap gives D, B, C, A, and pruning A leaves D, B, C.
    if (old->parent == target->parent) {
        std::vector<FolderTreeNode*>& siblings = old->parent->children;
        auto a = std::find(siblings.begin(), siblings.end(), old);
        auto b = std::find(siblings.begin(), siblings.end(), target);
        std::iter_swap(a, b);
    }
    changed = 1;
    PruneEmptyFolders(old);
    return 0;
}

// Does the lookup for the index-based getters; a missing folder and a position out of range both
// give null.
FolderTreeNode* FolderTree::ChildAt(const char* folderPath, int32_t index) const {
    const FolderTreeNode* folder = FindFolder(folderPath);
    if (!folder || index < 0 || index >= int32_t(folder->children.size())) return nullptr;
    return folder->children[size_t(index)];
}

int32_t FolderTree::GetChildCount(const char* folderPath) const {
    const FolderTreeNode* folder = FindFolder(folderPath);
    return folder ? int32_t(folder->children.size()) : 0;
}

bool FolderTree::IsChildFolder(const char* folderPath, int32_t index) const {
    const FolderTreeNode* child = ChildAt(folderPath, index);
    return child && child->kind == 1;
}

// The pointer is into the node's own string, so it lasts only as long as that node. It is empty
// for an item and null for no child.
const char* FolderTree::GetChildName(const char* folderPath, int32_t index) const {
    const FolderTreeNode* child = ChildAt(folderPath, index);
    return child ? child->name.c_str() : nullptr;
}

// A folder and a missing child both give -1.
int32_t FolderTree::GetChildId(const char* folderPath, int32_t index) const {
    const FolderTreeNode* child = ChildAt(folderPath, index);
    return child && child->kind == 0 ? child->id : -1;
}

void FolderTree::GetChildPath(const char* folderPath, int32_t index, std::string& out) const {
    const FolderTreeNode* child = ChildAt(folderPath, index);
    out = child ? GetNodePath(child) : std::string();
}

void FolderTree::GetParentPath(const char* path, std::string& out) const {
    const FolderTreeNode* node = FindFolder(path);
    // A top-level folder has the root as parent, so its result is empty, the same as for a path
    // that is not found.
    out = node && node->parent ? GetNodePath(node->parent) : std::string();
}

void FolderTree::SwapChildren(const char* folderPath, int32_t a, int32_t b) {
    FolderTreeNode* folder = FindFolder(folderPath);
    if (!folder) return;
    const int32_t n = int32_t(folder->children.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    std::swap(folder->children[size_t(a)], folder->children[size_t(b)]);
    changed = 1;
}

// Follows child order, so the ids come out in table order. Both lists grow together, keeping entry
// i of one matched to entry i of the other; subfolders add no entry of their own.
void FolderTree::CollectBelow(const FolderTreeNode* folder, std::vector<int32_t>& ids,
                              std::vector<std::string>& paths) const {
    for (const FolderTreeNode* child : folder->children) {
        if (child->kind == 1) {
            CollectBelow(child, ids, paths);
        } else {
            ids.push_back(child->id);
            paths.push_back(GetNodePath(folder));
        }
    }
}

void FolderTree::CollectItems(std::vector<int32_t>& ids, std::vector<std::string>& paths,
                              const char* startPath) const {
    if (const FolderTreeNode* start = FindFolder(startPath)) CollectBelow(start, ids, paths);
}

void FolderTree::CollectAll(std::vector<int32_t>& ids, std::vector<std::string>& paths,
                            const char* startPath) const {
    const FolderTreeNode* start = FindFolder(startPath);
    if (!start) return;
    const std::string own = GetNodePath(start);
    if (!own.empty()) {
        ids.push_back(-1);
        paths.push_back(own);
    }
    CollectBelow(start, ids, paths);
}

// One space of indent per level. The nameless root prints as a blank first line, so item 7 in
// folder A follows as " A" and then "  (data: 7)".
std::string FolderTree::Dump() const {
    std::string out;
    out.reserve(2048);
    struct Walk {
        static void Node(const FolderTreeNode* node, int depth, std::string& out) {
            out.append(size_t(depth), ' ');
            if (node->kind == 1) out += node->name + "\n";
            else out += "(data: " + std::to_string(node->id) + ")\n";
            for (const FolderTreeNode* child : node->children) Node(child, depth + 1, out);
        }
    };
    Walk::Node(root, 0, out);
    return out;
}

// A single '/' between names is accepted, so "A/B" may be typed to name nested folders, while
// "A//B" is refused for its empty component.
bool IsValidFolderName(const char* text) {
    if (!text || !*text) return false;
    const size_t n = std::strlen(text);
    if (text[0] == '/' || text[n - 1] == '/') return false;
    return std::strstr(text, "//") == nullptr;
}

std::string ToLowerCopy(const char* text) {
    std::string out = text ? text : "";
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A null haystack is treated as empty text, so it matches only an empty needle.
bool ContainsIgnoreCase(const char* haystack, const char* needle) {
    if (!needle || !*needle) return true;
    return ToLowerCopy(haystack).find(ToLowerCopy(needle)) != std::string::npos;
}

} // namespace PL

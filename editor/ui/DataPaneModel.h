#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/FolderTree.h"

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

struct SceneObjectRow;
class FolderTree;

// The sub-folder of every layer folder holding the item -1: it keeps empty
// groups and records where the group stands; it is never drawn.
inline constexpr const char* kLayerFolderTag = "__FOLDER_TAG__";

// A scene row that stands for a layer folder, not an object.
bool IsLayerFolderRow(const SceneObjectRow& row);
// The rows the layers tab shows: those whose name contains the filter, the
// highest layer first.
std::vector<const SceneObjectRow*> SelectLayerRows(const SceneObjectRow* rows, int32_t count, const char* filter);
// A layer path as the tree holds it: empty components dropped.
std::string NormalLayerPath(const char* path);
// Fills an empty tree: item i for each object row in its layer folder, and the
// placeholder -1 in "<folder>/__FOLDER_TAG__" for each folder row and for each
// folder an object lies in (and their ancestors), so a folder stands where its
// highest row stands. Linear in the rows: the ids are known to be distinct.
void BuildLayerTree(FolderTree& tree, const std::vector<const SceneObjectRow*>& rows);

// What one Layer_reorder call takes, bottom row first.
struct LayerOrder {
    std::vector<uint64_t> ids; // object ids; all bits set for a folder entry
    std::vector<std::string> paths;
};
// The tree's order written back: the last displayed entry first, so it gets
// layer 0. A placeholder gives its folder's entry (each folder once, where it
// first stands); the item -2 marks a new group named `groupName`, which takes
// the objects of `groupIds` (in that order) right after its own entry.
LayerOrder BuildLayerOrder(const FolderTree& tree, const std::vector<const SceneObjectRow*>& rows,
                           const std::string& groupName, const std::vector<uint64_t>& groupIds);
// "New Folder" inside the parent, else "New Folder 2" .. "New Folder 99",
// the first not taken; when all are, "New Folder 99" (the group joins it).
std::string NewLayerGroupName(const FolderTree& tree, const std::string& parent);
// The new path of a group renamed to `typed` inside `parent`. Empty text
// gives the parent itself (the rows move to its end). False for a name that
// is no folder name, leads inside the group itself, or names the placeholder.
bool LayerGroupRenamePath(const std::string& parent, const std::string& oldPath, const char* typed,
                          std::string* newPath);

// ---- Variables ----

// The placeholder folder that keeps an empty variable folder in the tree and
// records its place.
extern const char* const kEmptyFolderName;

// One entry of a scope's display order: a variable (id not 0) with its full
// name, or a folder row (id 0) named by its path.
struct VariableRow {
    std::string name;
    uint64_t id = 0;
};

// An order as Variable_reorder takes it.
struct VariableOrder {
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    std::vector<const char*> Names() const;
    int32_t Count() const { return int32_t(ids.size()); }
};

// Every variable a folder of its own (its full name) holding its row index;
// every folder, named or implied by a variable's prefix, holds a
// placeholder. All rows go in, whatever a filter shows.
void BuildVariableTree(FolderTree& tree, const std::vector<VariableRow>& rows);
// The order the rows were given in: the database's own.
VariableOrder VariableOrderOfRows(const std::vector<VariableRow>& rows);
// The order the tree shows now: a placeholder gives its folder's row, an
// item its variable under the path of the folder holding it.
VariableOrder VariableOrderOfTree(const FolderTree& tree, const std::vector<VariableRow>& rows);
// "New folder", else "New folder 2", 3 ...: the first the parent lacks.
std::string NewVariableFolderName(const FolderTree& tree, const std::string& parentPath);
// The paths of the rows a filter leaves: each variable or folder whose full
// name matches, and every folder holding one. Empty for an empty filter.
std::set<std::string> ShownVariablePaths(const std::vector<VariableRow>& rows, const char* filter);

// ---- Lists ----

class FolderTree;

// The hidden sub-folder that keeps a list folder alive while it is empty;
// its one item is -1.
constexpr const char* kListFolderPlaceholder = "__EMPTY_FOLDER__";

// A scope's display order as the lists pane reads and writes it: list ids
// with their full names, and id 0 for a folder entry named by its path.
struct ListOrder {
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    int32_t Count() const { return int32_t(ids.size()); }
    std::vector<const char*> NamePointers() const;
};

// Every list becomes a folder of its own (named after its full name)
// holding its display position; each folder on the way, and each folder
// entry, gets the placeholder. A null name counts as empty.
void BuildListTree(FolderTree& tree, const ListOrder& records);
// The tree's order as List_reorder takes it: the item k stands for the
// list id of record k, a placeholder for its folder.
ListOrder ListOrderOf(const FolderTree& tree, const ListOrder& records);
// "New folder", else "New folder 2", 3, ... : the first with no folder of
// that name in the parent.
std::string NewListFolderName(const FolderTree& tree, const std::string& parent);
// A path below the parent ("" is the top level).
std::string ListChildPath(const std::string& parent, const std::string& name);
// Whether the bytes are text a list can be made of: valid UTF-8 without NUL.
bool IsListText(const char* data, size_t size);

// ---- Text databases ----

// An entry's full name: its folder, '/' and its key ("" for an entry without key).
std::string TextDBFullName(const char* folder, const char* key);
// The quick filter: a prefix of the full name, ASCII letters without case;
// an empty filter shows everything.
bool TextDBFilterShows(const std::string& fullName, const std::string& filter);
// Byte order with ASCII letters folded: the "Sort alphabetically" order.
int TextDBCompareNames(const std::string& a, const std::string& b);
// The exchanges that sort the names ascending, as (m, k) pairs in the order
// they are made; applying them to `names` sorts it.
std::vector<std::pair<int32_t, int32_t>> TextDBSortSwaps(std::vector<std::string> names);
// "New key %d" from 1: the first one `taken` refuses.
template <typename Taken> std::string TextDBNewKeyName(Taken taken) {
    for (int32_t n = 1;; ++n) {
        std::string name = "New key " + std::to_string(n);
        if (!taken(name)) return name;
    }
}
// "New folder %d" from 1: the first that is neither a folder of the entries
// nor the start of one followed by '/'.
std::string TextDBNewFolderName(const std::vector<std::string>& folders);
// Why a new database may not take that name beside the present ones: ""
// when it may; else the reason, for the author (blank, a control character,
// a file name that would not give the name back, or a file a present
// database would read too, letter case ignored).
std::string TextDatabaseNameRefusal(const char* name, const std::vector<std::string>& present);
bool IsValidTextDatabaseName(const char* name, const std::vector<std::string>& present);

// What the write-back hands TextDB_update_textdatabase: the tree's new order
// with its folders, and per entry where it went and the folder it had.
struct TextDBOrder {
    std::vector<int32_t> newOrder;
    std::vector<std::string> newFolders;
    std::vector<int32_t> positions;   // per entry index: its place in newOrder
    std::vector<std::string> folders; // per entry index: its folder before
};
// From the tree's items before and after the edit; false (nothing to write)
// unless both hold every one of the `entryCount` entries exactly once.
bool TextDBMakeOrder(const std::vector<int32_t>& beforeIds, const std::vector<std::string>& beforePaths,
                     const std::vector<int32_t>& afterIds, const std::vector<std::string>& afterPaths,
                     int32_t entryCount, TextDBOrder& out);

} // namespace PL

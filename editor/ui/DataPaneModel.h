#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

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

} // namespace PL

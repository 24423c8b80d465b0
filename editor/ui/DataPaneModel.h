#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "editor/ui/FolderTree.h"

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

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

// ---- Text databases ----

} // namespace PL

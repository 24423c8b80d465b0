#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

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
// A name a new database may take: not blank, no control character, and a
// file name ("Text Database (x).txt") no present database uses.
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

#pragma once
// The check the variables and lists panes' reorders pass before a new
// display order replaces a database's: the old order must be the one the
// database holds, and the new one may only move, regroup or (when allowed)
// drop its entries, so no entry falls out of the saved file unnoticed.
#include <cstdint>
#include <string>
#include <vector>

// current: the database's non-zero order ids, in order. Folder rows (id 0)
// are free. At most maxDropped ids of the old order may be missing from the
// new one; the dropped id (0 for none) is stored. renames gets the new
// names with null for each entry that keeps its old name. A refusal is
// logged under the command's name.
bool CheckDisplayOrders(const char* command, const std::vector<uint64_t>& current, const uint64_t* oldIds,
                        const char* const* oldNames, int32_t oldCount, const uint64_t* newIds,
                        const char* const* newNames, int32_t newCount, int32_t maxDropped, uint64_t* dropped,
                        std::vector<const char*>* renames);

// The to-order's names, with null for each variable or list that keeps the
// name the from-order gives it: SetOrder then leaves those rows' records
// alone. Folder rows keep their names.
std::vector<const char*> ChangedNames(const uint64_t* fromIds, const char* const* fromNames, int32_t fromCount,
                                      const uint64_t* toIds, const char* const* toNames, int32_t toCount);

// A copy of a pane's display order as a checkpoint keeps it: the ids, and
// every name in one text (a null name stays null).
struct StoredDisplayOrder {
    std::vector<uint64_t> ids;
    std::string texts;             // the names, each ending in '\0'
    std::vector<int32_t> offsets;  // into texts; -1 for a null name

    void Assign(const uint64_t* ids, const char* const* names, int32_t count);
    int32_t Count() const { return int32_t(ids.size()); }
    // The names as SetOrder takes them; valid while this order is unchanged.
    std::vector<const char*> Names() const;
};

// Puts the to-order on a variable or list database, renaming only the rows
// whose name the from-order gives otherwise.
template <class Database>
void ApplyStoredOrder(Database& database, const StoredDisplayOrder& from, const StoredDisplayOrder& to) {
    const std::vector<const char*> fromNames = from.Names(), toNames = to.Names();
    const std::vector<const char*> names =
        ChangedNames(from.ids.data(), fromNames.data(), from.Count(), to.ids.data(), toNames.data(), to.Count());
    database.SetOrder(to.ids.data(), names.data(), to.Count());
}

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
// names with null for each entry that keeps its old name; oldRows, when
// given, each new row's row in the old order (-1 for a folder row). A
// refusal is logged under the command's name.
bool CheckDisplayOrders(const char* command, const std::vector<uint64_t>& current, const uint64_t* oldIds,
                        const char* const* oldNames, int32_t oldCount, const uint64_t* newIds,
                        const char* const* newNames, int32_t newCount, int32_t maxDropped, uint64_t* dropped,
                        std::vector<const char*>* renames, std::vector<int32_t>* oldRows = nullptr);

// A copy of a pane's display order as a checkpoint keeps it: the ids, and
// every kept name in one text (a null name stays null).
struct StoredDisplayOrder {
    std::vector<uint64_t> ids;
    std::string texts;             // the names, each ending in '\0'
    std::vector<int32_t> offsets;  // into texts; -1 for a null name

    void Assign(const uint64_t* ids, const char* const* names, int32_t count);
    int32_t Count() const { return int32_t(ids.size()); }
    // The names as SetOrder takes them; valid while this order is unchanged.
    std::vector<const char*> Names() const;
};

// The orders before and after a reorder, each id at most once in each
// (the check above makes sure). Each keeps only the names that the other
// order does not give its id: putting either order back renames only what
// the reorder renamed, and the rows that keep their names, nearly all of a
// long order, cost no text. Folder rows (id 0) keep their names.
// beforeRows, when known (the check's oldRows), saves finding each after
// row's row before.
struct StoredDisplayOrders {
    StoredDisplayOrder before, after;

    void Assign(const uint64_t* idsBefore, const char* const* namesBefore, int32_t countBefore,
                const uint64_t* idsAfter, const char* const* namesAfter, int32_t countAfter,
                const int32_t* beforeRows = nullptr);
};

// Where the rows of the current order that a stored order does not name go
// when it is put back: each before the next row of the current order that
// it names, the rest at the end. Gives the ids and names to set (null names
// for the rows added, which keep their records). current: the non-zero ids
// of the database's order as it stands.
void MergeStoredOrder(const std::vector<uint64_t>& current, const StoredDisplayOrder& order,
                      std::vector<uint64_t>& ids, std::vector<const char*>& names);

// Puts a stored order on a variable or list database; its null names leave
// those rows' records alone. A row that exists now and is not in the stored
// order (one added since without a step) keeps its place: nothing is dropped.
template <class Database>
void ApplyStoredOrder(Database& database, const StoredDisplayOrder& order) {
    std::vector<uint64_t> current;
    for (const auto& entry : database.GetOrder()) {
        uint64_t id;
        if constexpr (requires { entry.id; }) id = entry.id;
        else id = entry.key;
        if (id != 0) current.push_back(id);
    }
    std::vector<uint64_t> ids;
    std::vector<const char*> names;
    MergeStoredOrder(current, order, ids, names);
    database.SetOrder(ids.data(), names.data(), int32_t(ids.size()));
}

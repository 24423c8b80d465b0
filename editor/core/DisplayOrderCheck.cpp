#include "editor/core/DisplayOrderCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/FlatIdMap.h"
#include "engine/core/Log.h"

namespace {
// Non-zero ids, each with its row, in one flat table: the panes' orders
// can be long, and a reorder runs within one frame.
class IdTable {
public:
    explicit IdTable(size_t count) : m_rows(count) {}
    // False when the id was in already.
    bool Insert(uint64_t id, int32_t row) { return m_rows.Insert(id, uint64_t(row)); }
    // -1 when absent.
    int32_t Find(uint64_t id) const {
        const uint64_t* row = m_rows.Find(id);
        return row ? int32_t(*row) : -1;
    }

private:
    PL::FlatIdMap m_rows;
};

// Panes pass one text for a name that stays, so most rows need no compare.
bool SameName(const char* a, const char* b) { return a && b && (a == b || std::strcmp(a, b) == 0); }

bool Refuse(const char* command, const char* why) {
    PL_LOG("%s: refused %s", command, why);
    return false;
}
} // namespace

bool CheckDisplayOrders(const char* command, const std::vector<uint64_t>& current, const uint64_t* oldIds,
                        const char* const* oldNames, int32_t oldCount, const uint64_t* newIds,
                        const char* const* newNames, int32_t newCount, int32_t maxDropped, uint64_t* dropped,
                        std::vector<const char*>* renames, std::vector<int32_t>* oldRows) {
    if (oldCount < 0 || newCount < 0) return Refuse(command, "a negative count");
    if ((oldCount > 0 && (!oldIds || !oldNames)) || (newCount > 0 && (!newIds || !newNames)))
        return Refuse(command, "a null order");
    // The old order's entries by id, with their row.
    IdTable before{current.size()};
    size_t at = 0;
    for (int32_t i = 0; i < oldCount; ++i) {
        if (oldIds[i] == 0) continue;
        if (at == current.size() || current[at] != oldIds[i])
            return Refuse(command, "an old order that is not the database's");
        if (!before.Insert(oldIds[i], i)) return Refuse(command, "a database order holding an id twice");
        ++at;
    }
    if (at != current.size()) return Refuse(command, "an old order that is not the database's");
    std::vector<char> kept(size_t(oldCount), 0);
    renames->assign(newNames, newNames + newCount);
    if (oldRows) oldRows->assign(size_t(newCount), -1);
    size_t keptCount = 0;
    int32_t row = -1;
    for (int32_t i = 0; i < newCount; ++i) {
        if (newIds[i] == 0) continue;
        // A reorder keeps most rows in runs: the row after the last one
        // found is tried before the table (the old ids are known distinct).
        row = row + 1 < oldCount && oldIds[row + 1] == newIds[i] ? row + 1 : before.Find(newIds[i]);
        if (row < 0) return Refuse(command, "an id the old order lacks");
        if (oldRows) (*oldRows)[size_t(i)] = row;
        if (kept[size_t(row)]) return Refuse(command, "an id given twice");
        kept[size_t(row)] = 1;
        ++keptCount;
        // A name that stays is no rename: the record is left alone.
        const char* name = newNames[i];
        if (SameName(oldNames[row], name)) (*renames)[size_t(i)] = nullptr;
    }
    const size_t missing = current.size() - keptCount;
    if (missing > size_t(std::max(maxDropped, 0)))
        return Refuse(command, maxDropped > 0 ? "an order that drops more than one entry" : "an order that drops an entry");
    *dropped = 0;
    for (int32_t i = 0; missing == 1 && i < oldCount; ++i)
        if (oldIds[i] != 0 && !kept[size_t(i)]) *dropped = oldIds[i];
    return true;
}

namespace {
// Fills an order from ids and a name per row (null stays null), the texts
// in one block of their final size.
template <class NameAt>
void FillOrder(StoredDisplayOrder& order, const uint64_t* from, size_t n, NameAt nameAt) {
    order.ids.assign(from, from + n);
    order.texts.clear();
    order.offsets.clear();
    order.offsets.reserve(n);
    size_t length = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* name = nameAt(i);
        if (!name) {
            order.offsets.push_back(-1);
            continue;
        }
        // The length for now; the offset once the block is made.
        const size_t size = std::strlen(name) + 1;
        order.offsets.push_back(int32_t(size));
        length += size;
    }
    order.texts.resize(length);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t size = order.offsets[i];
        if (size < 0) continue;
        std::memcpy(order.texts.data() + at, nameAt(i), size_t(size));
        order.offsets[i] = int32_t(at);
        at += size_t(size);
    }
}
} // namespace

void StoredDisplayOrder::Assign(const uint64_t* from, const char* const* names, int32_t count) {
    const size_t n = from && count > 0 ? size_t(count) : 0;
    FillOrder(*this, from, n, [names](size_t i) { return names ? names[i] : nullptr; });
}

void StoredDisplayOrders::Assign(const uint64_t* idsBefore, const char* const* namesBefore, int32_t countBefore,
                                 const uint64_t* idsAfter, const char* const* namesAfter, int32_t countAfter,
                                 const int32_t* beforeRows) {
    const size_t nb = idsBefore && countBefore > 0 ? size_t(countBefore) : 0;
    const size_t na = idsAfter && countAfter > 0 ? size_t(countAfter) : 0;
    // Each after row's row before, and the reverse.
    std::vector<int32_t> found;
    if (!beforeRows) {
        IdTable table{nb};
        for (size_t i = 0; i < nb; ++i)
            if (idsBefore[i] != 0) table.Insert(idsBefore[i], int32_t(i));
        found.assign(na, -1);
        for (size_t i = 0; i < na; ++i)
            if (idsAfter[i] != 0) found[i] = table.Find(idsAfter[i]);
        beforeRows = found.data();
    }
    std::vector<int32_t> afterRows(nb, -1);
    for (size_t i = 0; i < na; ++i) {
        const int32_t row = beforeRows[i];
        if (row >= 0 && size_t(row) < nb && idsAfter[i] != 0) afterRows[size_t(row)] = int32_t(i);
    }
    const auto nameBefore = [namesBefore](size_t i) { return namesBefore ? namesBefore[i] : nullptr; };
    const auto nameAfter = [namesAfter](size_t i) { return namesAfter ? namesAfter[i] : nullptr; };
    FillOrder(before, idsBefore, nb, [&](size_t i) -> const char* {
        const char* name = nameBefore(i);
        const int32_t other = afterRows[i];
        return name && other >= 0 && SameName(name, nameAfter(size_t(other))) ? nullptr : name;
    });
    FillOrder(after, idsAfter, na, [&](size_t i) -> const char* {
        const char* name = nameAfter(i);
        const int32_t other = idsAfter[i] != 0 ? beforeRows[i] : -1;
        return name && other >= 0 && size_t(other) < nb && SameName(name, nameBefore(size_t(other))) ? nullptr : name;
    });
}

std::vector<const char*> StoredDisplayOrder::Names() const {
    std::vector<const char*> names;
    names.reserve(offsets.size());
    for (int32_t at : offsets) names.push_back(at < 0 ? nullptr : texts.c_str() + at);
    return names;
}

void MergeStoredOrder(const std::vector<uint64_t>& current, const StoredDisplayOrder& order,
                      std::vector<uint64_t>& ids, std::vector<const char*>& names) {
    const std::vector<const char*> stored = order.Names();
    IdTable rows(size_t(order.Count()));
    for (int32_t i = 0; i < order.Count(); ++i)
        if (order.ids[size_t(i)] != 0) rows.Insert(order.ids[size_t(i)], i);
    // The rows added since, each filed before the next row the order names.
    std::vector<std::vector<uint64_t>> before(size_t(order.Count()));
    std::vector<uint64_t> pending;
    for (uint64_t id : current) {
        const int32_t row = rows.Find(id);
        if (row < 0) {
            pending.push_back(id);
            continue;
        }
        std::vector<uint64_t>& slot = before[size_t(row)];
        slot.insert(slot.end(), pending.begin(), pending.end());
        pending.clear();
    }
    ids.clear();
    names.clear();
    ids.reserve(size_t(order.Count()) + current.size());
    names.reserve(ids.capacity());
    for (int32_t i = 0; i < order.Count(); ++i) {
        for (uint64_t id : before[size_t(i)]) {
            ids.push_back(id);
            names.push_back(nullptr);
        }
        ids.push_back(order.ids[size_t(i)]);
        names.push_back(stored[size_t(i)]);
    }
    for (uint64_t id : pending) {
        ids.push_back(id);
        names.push_back(nullptr);
    }
}

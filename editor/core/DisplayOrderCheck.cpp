#include "editor/core/DisplayOrderCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"

namespace {
// Non-zero ids, each with an index, in one flat table: the panes' orders
// can be long, and a reorder runs within one frame.
class IdTable {
public:
    explicit IdTable(size_t count) {
        size_t size = 16;
        while (size < count + count / 2) size *= 2;
        m_ids.assign(size, 0);
        m_indexes.assign(size, -1);
        m_mask = size - 1;
    }
    // False when the id was in already.
    bool Insert(uint64_t id, int32_t index = 0) {
        for (size_t i = Slot(id);; i = (i + 1) & m_mask) {
            if (m_ids[i] == id) return false;
            if (m_ids[i] == 0) {
                m_ids[i] = id;
                m_indexes[i] = index;
                return true;
            }
        }
    }
    // -1 when absent.
    int32_t Find(uint64_t id) const {
        for (size_t i = Slot(id);; i = (i + 1) & m_mask) {
            if (m_ids[i] == id) return m_indexes[i];
            if (m_ids[i] == 0) return -1;
        }
    }
    bool Contains(uint64_t id) const { return Find(id) >= 0; }

private:
    size_t Slot(uint64_t id) const { return size_t((id * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }
    std::vector<uint64_t> m_ids;
    std::vector<int32_t> m_indexes;
    size_t m_mask = 0;
};

bool Refuse(const char* command, const char* why) {
    PL_LOG("%s: refused %s", command, why);
    return false;
}
} // namespace

bool CheckDisplayOrders(const char* command, const std::vector<uint64_t>& current, const uint64_t* oldIds,
                        const char* const* oldNames, int32_t oldCount, const uint64_t* newIds,
                        const char* const* newNames, int32_t newCount, int32_t maxDropped, uint64_t* dropped,
                        std::vector<const char*>* renames) {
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
    size_t keptCount = 0;
    for (int32_t i = 0; i < newCount; ++i) {
        if (newIds[i] == 0) continue;
        const int32_t row = before.Find(newIds[i]);
        if (row < 0) return Refuse(command, "an id the old order lacks");
        if (kept[size_t(row)]) return Refuse(command, "an id given twice");
        kept[size_t(row)] = 1;
        ++keptCount;
        // A name that stays is no rename: the record is left alone.
        const char* name = newNames[i];
        if (name && oldNames[row] && std::strcmp(oldNames[row], name) == 0) (*renames)[size_t(i)] = nullptr;
    }
    const size_t missing = current.size() - keptCount;
    if (missing > size_t(std::max(maxDropped, 0)))
        return Refuse(command, maxDropped > 0 ? "an order that drops more than one entry" : "an order that drops an entry");
    *dropped = 0;
    for (int32_t i = 0; missing == 1 && i < oldCount; ++i)
        if (oldIds[i] != 0 && !kept[size_t(i)]) *dropped = oldIds[i];
    return true;
}

void StoredDisplayOrder::Assign(const uint64_t* from, const char* const* names, int32_t count) {
    const size_t n = from && count > 0 ? size_t(count) : 0;
    ids.assign(from, from + n);
    texts.clear();
    offsets.clear();
    offsets.reserve(n);
    // One allocation: growing a long text copies it again and again.
    size_t length = 0;
    for (size_t i = 0; names && i < n; ++i) length += names[i] ? std::strlen(names[i]) + 1 : 0;
    texts.reserve(length);
    for (size_t i = 0; i < n; ++i) {
        if (!names || !names[i]) {
            offsets.push_back(-1);
            continue;
        }
        offsets.push_back(int32_t(texts.size()));
        texts.append(names[i]);
        texts.push_back('\0');
    }
}

std::vector<const char*> StoredDisplayOrder::Names() const {
    std::vector<const char*> names;
    names.reserve(offsets.size());
    for (int32_t at : offsets) names.push_back(at < 0 ? nullptr : texts.c_str() + at);
    return names;
}

std::vector<const char*> ChangedNames(const uint64_t* fromIds, const char* const* fromNames, int32_t fromCount,
                                      const uint64_t* toIds, const char* const* toNames, int32_t toCount) {
    std::vector<const char*> names(toNames, toNames + (toNames && toCount > 0 ? toCount : 0));
    if (!fromIds || !fromNames || fromCount <= 0 || names.empty()) return names;
    IdTable from{size_t(fromCount)};
    for (int32_t i = 0; i < fromCount; ++i)
        if (fromIds[i] != 0) from.Insert(fromIds[i], i);
    for (int32_t i = 0; i < toCount; ++i) {
        if (toIds[i] == 0 || !names[size_t(i)]) continue;
        const int32_t at = from.Find(toIds[i]);
        if (at >= 0 && fromNames[at] && std::strcmp(fromNames[at], names[size_t(i)]) == 0) names[size_t(i)] = nullptr;
    }
    return names;
}

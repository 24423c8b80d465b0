#pragma once
// Ids to values in one flat table: no allocation per entry and one cache
// line per probe, for id lookups in steps that touch every object of a
// large scene or order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PL {

class FlatIdMap {
public:
    explicit FlatIdMap(size_t expected = 0) { Reserve(expected); }

    // Room for that many ids without growing.
    void Reserve(size_t expected) {
        size_t size = 16;
        while (size < expected + expected / 2) size *= 2;
        if (size > m_slots.size()) Rehash(size);
    }

    // False when the id was in already: its value stays.
    bool Insert(uint64_t id, uint64_t value) {
        bool added = false;
        Place(id, value, added);
        return added;
    }

    // Inserts the id or replaces its value.
    void Set(uint64_t id, uint64_t value) {
        bool added = false;
        Place(id, value, added) = value;
    }

    // Null when absent.
    const uint64_t* Find(uint64_t id) const {
        if (id == 0) return m_hasZero ? &m_zeroValue : nullptr;
        for (size_t i = Hash(id);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id == id) return &slot.value;
            if (slot.id == 0) return nullptr;
        }
    }

    bool Contains(uint64_t id) const { return Find(id) != nullptr; }
    size_t Size() const { return m_count + (m_hasZero ? 1 : 0); }
    bool Empty() const { return Size() == 0; }

    // Every pair, in no particular order.
    template <class F>
    void ForEach(F&& visit) const {
        if (m_hasZero) visit(uint64_t(0), m_zeroValue);
        for (const Slot& slot : m_slots)
            if (slot.id != 0) visit(slot.id, slot.value);
    }

private:
    struct Slot {
        uint64_t id; // 0: empty (id 0 is kept apart)
        uint64_t value;
    };

    // The id's value, made from the given one when the id was absent.
    uint64_t& Place(uint64_t id, uint64_t value, bool& added) {
        added = false;
        if (id == 0) {
            if (!m_hasZero) {
                m_hasZero = true;
                m_zeroValue = value;
                added = true;
            }
            return m_zeroValue;
        }
        if ((m_count + 1) * 3 > m_slots.size() * 2) Rehash(m_slots.size() * 2);
        for (size_t i = Hash(id);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id == id) return slot.value;
            if (slot.id == 0) {
                slot = Slot{id, value};
                ++m_count;
                added = true;
                return slot.value;
            }
        }
    }

    size_t Hash(uint64_t id) const { return size_t((id * 0x9E3779B97F4A7C15ull) >> 29) & m_mask; }

    void Rehash(size_t size) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.id == 0) continue;
            size_t i = Hash(slot.id);
            while (m_slots[i].id != 0) i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0; // non-zero ids
    bool m_hasZero = false;
    uint64_t m_zeroValue = 0;
};

} // namespace PL

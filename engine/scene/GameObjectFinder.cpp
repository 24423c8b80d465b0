/*
 * Looks up game objects by unique id for re-linking after a read. Both finders fill a
 * GameObjectIdIndex and pass their searches to it. The index keeps objects in the order added and
 * stores positions into that list, first in a sorted vector and, from the first id out of order,
 * in a hash table; it does not go back. Ids are copied when an object is added, so a later change
 * of id is not seen.
 */
#include "engine/scene/GameObjectFinder.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {
size_t SlotOf(uint64_t id, size_t mask) {
    // Unique ids are a clock in the high bits and a random low part: mix both.
    id ^= id >> 33;
    // The mask keeps just the low bits, so the high ones must be mixed down into them; mask + 1
    // has to be a power of two.
    id *= 0xff51afd7ed558ccdull;
    id ^= id >> 33;
    return static_cast<size_t>(id) & mask;
}
} // namespace

void GameObjectIdIndex::Reserve(size_t n) {
    m_objects.reserve(n);
    m_reserved = std::max(m_reserved, n);
    if (m_hashed) Grow(n);
    else m_sorted.reserve(n);
}

// Doubles from 16 until there are two slots per object: for 20 objects 16, 32, then 64. It does
// not shrink, and refills the table because slots depend on its size.
void GameObjectIdIndex::Grow(size_t atLeast) {
    size_t capacity = 16;
    while (capacity < atLeast * 2) capacity *= 2;
    if (capacity <= m_slots.size()) return;
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{0, 0});
    for (const Slot& slot : old)
        if (slot.id != 0) Insert(slot);
}

// Into the table; the caller keeps it at most half full.
void GameObjectIdIndex::Insert(const Slot& slot) {
    const size_t mask = m_slots.size() - 1;
    size_t at = SlotOf(slot.id, mask);
    // Ends because the table is at most half full, so there is an empty slot to reach.
    while (m_slots[at].id != 0) {
        if (m_slots[at].id == slot.id) return; // the first one stays
        at = (at + 1) & mask;
    }
    m_slots[at] = slot;
}

void GameObjectIdIndex::Add(const Handle<GameObject>& object) {
    const GameObject* live = object.Get();
    if (!live) return;
    const uint64_t id = live->uniqueId;
    const Slot slot{id, static_cast<uint32_t>(m_objects.size())};
    m_objects.push_back(object);
    if (id == 0) {
        if (m_zero < 0) m_zero = slot.order;
        return;
    }
    if (!m_hashed) {
        if (m_sorted.empty() || m_sorted.back().id < id) {
            m_sorted.push_back(slot);
            return;
        }
        // Out of order (or repeated): from here on a table.
        m_hashed = true;
        // The table must exist before the sorted ids go in, and they go in before the new one, so
        // the earlier of two equal ids wins.
        Grow(std::max(m_reserved, m_objects.size()));
        for (const Slot& kept : m_sorted) Insert(kept);
        std::vector<Slot>().swap(m_sorted);
    }
    if (m_objects.size() * 2 > m_slots.size()) Grow(m_objects.size());
    Insert(slot);
}

Handle<GameObject> GameObjectIdIndex::Find(uint64_t uniqueId) const {
    if (uniqueId == 0) return m_zero < 0 ? Handle<GameObject>() : m_objects[static_cast<size_t>(m_zero)];
    if (!m_hashed) {
        // A parent is usually among the last few added.
        const size_t n = m_sorted.size();
        // Looks at up to 16 entries from the end. The ids are sorted, so meeting a smaller one
        // proves the id is absent.
        for (size_t i = n; i > 0 && i + 16 > n; --i) {
            if (m_sorted[i - 1].id == uniqueId) return m_objects[m_sorted[i - 1].order];
            if (m_sorted[i - 1].id < uniqueId) return Handle<GameObject>();
        }
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), uniqueId,
                                   [](const Slot& s, uint64_t id) { return s.id < id; });
        return it != m_sorted.end() && it->id == uniqueId ? m_objects[it->order] : Handle<GameObject>();
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t at = SlotOf(uniqueId, mask); m_slots[at].id != 0; at = (at + 1) & mask)
        if (m_slots[at].id == uniqueId) return m_objects[m_slots[at].order];
    return Handle<GameObject>();
}

ListGameObjectFinder::ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects) {
    m_index.Reserve(objects.size());
    for (const Handle<GameObject>& object : objects) m_index.Add(object);
}

Handle<GameObject> ListGameObjectFinder::Find(uint64_t uniqueId) { return m_index.Find(uniqueId); }

SceneGameObjectFinder::SceneGameObjectFinder(const Handle<Scene>& scene) : m_scene(scene) {
    if (!scene.IsValid()) return;
    m_index.Reserve(scene->objects.size() + scene->pendingAdditions.size());
    for (const GameObjectSet* set : {&scene->objects, &scene->pendingAdditions})
        for (const Handle<GameObject>& object : *set)
            if (object.Get() && object->uniqueId != 0) m_index.Add(object);
}

Handle<GameObject> SceneGameObjectFinder::Find(uint64_t uniqueId) {
    if (uniqueId == 0) return Handle<GameObject>();
    return m_index.Find(uniqueId);
}

} // namespace PL

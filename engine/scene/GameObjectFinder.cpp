#include "engine/scene/GameObjectFinder.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {
size_t SlotOf(uint64_t id, size_t mask) {
    // Unique ids are a clock in the high bits and a random low part: mix both.
    id ^= id >> 33;
    id *= 0xff51afd7ed558ccdull;
    id ^= id >> 33;
    return static_cast<size_t>(id) & mask;
}
} // namespace

void GameObjectIdIndex::Reserve(size_t n) {
    m_objects.reserve(n);
    size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    if (capacity <= m_slots.size()) return;
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{0, 0});
    const size_t mask = capacity - 1;
    for (const Slot& slot : old) {
        if (slot.id == 0) continue;
        size_t at = SlotOf(slot.id, mask);
        while (m_slots[at].id != 0) at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

void GameObjectIdIndex::Grow() { Reserve(m_slots.empty() ? 8 : m_slots.size()); }

void GameObjectIdIndex::Add(const Handle<GameObject>& object) {
    const GameObject* live = object.Get();
    if (!live) return;
    const uint64_t id = live->uniqueId;
    const uint32_t order = static_cast<uint32_t>(m_objects.size());
    if (id == 0) {
        if (m_zero < 0) m_zero = order;
        m_objects.push_back(object);
        return;
    }
    // At most half full.
    if ((m_objects.size() + 1) * 2 > m_slots.size()) Grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = SlotOf(id, mask);
    while (m_slots[at].id != 0) {
        if (m_slots[at].id == id) return; // the first one stays
        at = (at + 1) & mask;
    }
    m_slots[at] = Slot{id, order};
    m_objects.push_back(object);
}

Handle<GameObject> GameObjectIdIndex::Find(uint64_t uniqueId) const {
    if (uniqueId == 0) return m_zero < 0 ? Handle<GameObject>() : m_objects[static_cast<size_t>(m_zero)];
    if (m_slots.empty()) return Handle<GameObject>();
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

#include "engine/scene/GameObjectFinder.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

void GameObjectIdIndex::Reserve(size_t n) {
    m_entries.reserve(n);
    m_objects.reserve(n);
}

void GameObjectIdIndex::Add(const Handle<GameObject>& object) {
    const GameObject* live = object.Get();
    if (!live) return;
    m_entries.push_back({live->uniqueId, static_cast<uint32_t>(m_objects.size())});
    m_objects.push_back(object);
}

void GameObjectIdIndex::Sort() {
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.id != b.id ? a.id < b.id : a.order < b.order;
    });
}

Handle<GameObject> GameObjectIdIndex::Find(uint64_t uniqueId) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), uniqueId,
                               [](const Entry& e, uint64_t id) { return e.id < id; });
    if (it == m_entries.end() || it->id != uniqueId) return Handle<GameObject>();
    return m_objects[it->order];
}

ListGameObjectFinder::ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects) {
    m_index.Reserve(objects.size());
    for (const Handle<GameObject>& object : objects) m_index.Add(object);
    m_index.Sort();
}

Handle<GameObject> ListGameObjectFinder::Find(uint64_t uniqueId) { return m_index.Find(uniqueId); }

SceneGameObjectFinder::SceneGameObjectFinder(const Handle<Scene>& scene) : m_scene(scene) {
    if (!scene.IsValid()) return;
    m_index.Reserve(scene->objects.size() + scene->pendingAdditions.size());
    for (const GameObjectSet* set : {&scene->objects, &scene->pendingAdditions})
        for (const Handle<GameObject>& object : *set)
            if (object.Get() && object->uniqueId != 0) m_index.Add(object);
    m_index.Sort();
}

Handle<GameObject> SceneGameObjectFinder::Find(uint64_t uniqueId) {
    if (uniqueId == 0) return Handle<GameObject>();
    return m_index.Find(uniqueId);
}

} // namespace PL

#include "engine/scene/GameObjectFinder.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {
uint64_t IdOf(const Handle<GameObject>& object) { return object.IsValid() ? object->uniqueId : UINT64_MAX; }
} // namespace

ListGameObjectFinder::ListGameObjectFinder(const std::vector<Handle<GameObject>>& objects) : m_objects(objects) {
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [](const Handle<GameObject>& a, const Handle<GameObject>& b) { return IdOf(a) < IdOf(b); });
}

Handle<GameObject> ListGameObjectFinder::Find(uint64_t uniqueId) {
    for (const Handle<GameObject>& object : m_objects) {
        if (!object.IsValid()) break;
        const uint64_t id = object->uniqueId;
        if (id == uniqueId) return object;
        if (id > uniqueId) break;
    }
    return Handle<GameObject>();
}

SceneGameObjectFinder::SceneGameObjectFinder(const Handle<Scene>& scene) : m_scene(scene) {
    if (!scene.IsValid()) return;
    m_index.reserve(scene->objects.size() + scene->pendingAdditions.size());
    for (const GameObjectSet* set : {&scene->objects, &scene->pendingAdditions})
        for (const Handle<GameObject>& object : *set) {
            // Held by the scene, so alive: no registry look-up needed.
            const GameObject* live = object.Get();
            if (live && live->uniqueId != 0) m_index.emplace(live->uniqueId, object);
        }
}

Handle<GameObject> SceneGameObjectFinder::Find(uint64_t uniqueId) {
    if (uniqueId == 0) return Handle<GameObject>();
    auto it = m_index.find(uniqueId);
    return it == m_index.end() ? Handle<GameObject>() : it->second;
}

} // namespace PL

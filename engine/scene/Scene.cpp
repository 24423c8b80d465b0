#include "engine/scene/Scene.h"

namespace PL {

void Scene::AddObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (m_updating) {
        m_pendingAdditions.insert(object);
        return;
    }
    m_objects.insert(object);
}

void Scene::RemoveObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (m_updating) {
        m_pendingRemovals.insert(object);
        return;
    }
    m_objects.erase(object);
}

Handle<GameObject> Scene::FindObjectById(uint64_t uniqueId) const {
    if (uniqueId == 0) return {};
    for (const GameObjectSet* set : {&m_objects, &m_pendingAdditions}) {
        for (const Handle<GameObject>& object : *set) {
            if (object.IsValid() && object->GetUniqueId() == uniqueId) return object;
        }
    }
    return {};
}

Handle<GameObject> Scene::ResolveReference(const Handle<GameObjectReference>& reference) const {
    if (!reference.IsValid()) return {};
    return FindObjectById(reference->GetValue());
}

} // namespace PL

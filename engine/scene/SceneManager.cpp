#include "engine/scene/SceneManager.h"

#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

void SceneManager::SetScene(const Handle<SceneAsset>& asset) {
    if (m_updating) {
        m_pending = asset;
        return;
    }
    if (!m_monitors.empty()) PopReferenceMonitor(false);
    PushReferenceMonitor();
    m_current = asset;
}

Handle<Scene> SceneManager::GetCurrentScene() const {
    return m_current.IsValid() ? m_current->GetScene() : Handle<Scene>();
}

Handle<ReferenceMonitor> SceneManager::GetReferenceMonitor() const {
    return m_monitors.empty() ? Handle<ReferenceMonitor>() : m_monitors.back();
}

void SceneManager::PushReferenceMonitor() { m_monitors.push_back(NewObject<ReferenceMonitor>(GetPool())); }

void SceneManager::PopReferenceMonitor(bool merge) {
    if (m_monitors.empty()) return;
    Handle<ReferenceMonitor> popped = std::move(m_monitors.back());
    m_monitors.pop_back();
    if (merge && popped.IsValid() && !m_monitors.empty() && m_monitors.back().IsValid()) {
        m_monitors.back()->Merge(popped);
    }
}

namespace {

Handle<ReferenceMonitor> TopMonitor(AppRoot& root) {
    return root.sceneManager.IsValid() ? root.sceneManager->GetReferenceMonitor() : Handle<ReferenceMonitor>();
}

int64_t ResolveInCurrentScene(AppRoot& root, const Handle<GameObjectReference>& reference) {
    if (!root.sceneManager.IsValid()) return -1;
    Handle<Scene> scene = root.sceneManager->GetCurrentScene();
    if (!scene.IsValid()) return -1;
    Handle<GameObject> object = scene->ResolveReference(reference);
    return object.IsValid() ? object.GetId() : -1;
}

bool UniqueIdOfGameObject(Object& object, uint64_t& uniqueId) {
    GameObject* gameObject = dynamic_cast<GameObject*>(&object);
    if (!gameObject) return false;
    uniqueId = gameObject->GetUniqueId();
    return true;
}

const ReferenceResolver kResolver = {&TopMonitor, &ResolveInCurrentScene, &UniqueIdOfGameObject};

} // namespace

void SceneManager::InstallReferenceResolver() { SetReferenceResolver(&kResolver); }

} // namespace PL

namespace PL {

Handle<Scene> GetCurrentScene(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->sceneManager.IsValid()) return Handle<Scene>();
    return root->sceneManager->GetCurrentScene();
}

Handle<ReferenceMonitor> GetCurrentReferenceMonitor(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->sceneManager.IsValid()) return Handle<ReferenceMonitor>();
    return root->sceneManager->GetReferenceMonitor();
}

} // namespace PL

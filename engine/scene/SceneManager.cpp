/*
 * Keeps one scene current for an application root, runs its frame and carries out switches to
 * another. A switch requested during the scene's update is parked and done once the update has
 * returned, so the running scene is not replaced under its own feet. The switch resets per-scene
 * state in the root's services, swaps the reference monitor, unloads the old asset and only then
 * announces the new scene. The monitor stack is shared with core code, which reaches it and the
 * current scene through a table of function pointers.
 */
#include "engine/scene/SceneManager.h"

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderContext.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/UndoManager.h"

namespace PL {

namespace {

// These three are shared by all scene managers in the process. Each is tested before it is called,
// so null simply turns it off.
SceneRequestedCallback g_sceneRequested = nullptr;
SceneChangedCallback g_sceneChanged = nullptr;
SceneManager::SceneCurrentHook g_sceneCurrent = nullptr;

Handle<AppRoot> RootOf(const Object& object) {
    // HasAppRoot is asked first, so a pool without a root yields an empty handle and GetAppRoot is
    // not called for it.
    return HasAppRoot(object.GetPool()) ? GetAppRoot(object.GetPool()) : Handle<AppRoot>();
}

} // namespace

void SetSceneCallbacks(SceneRequestedCallback requested, SceneChangedCallback changed) {
    g_sceneRequested = requested;
    g_sceneChanged = changed;
}

void SceneManager::Init() {
    // One event object serves every switch. A receiver that keeps it will see its scene field
    // change at the next switch.
    m_event = NewObject<SceneChangedEvent>(GetPool());
    m_updating = false;
}

// The root may be going away with the whole root registry (at exit), so the
// asset is unloaded directly, as the asset database would.
void SceneManager::Shutdown() {
    if (m_current.IsValid()) m_current->Unload();
}

void SceneManager::Update() {
    m_updating = true;
    Handle<Scene> scene = GetCurrentScene();
    if (scene.IsValid()) scene->Update();
    // Must be cleared before SetScene below, which would otherwise park the request again instead
    // of switching.
    m_updating = false;
    if (m_pending.IsValid()) {
        // The request leaves m_pending before the switch starts, so it is carried out once.
        Handle<SceneAsset> pending = std::move(m_pending);
        m_pending.Reset();
        SetScene(pending);
    }
}

void SceneManager::SetSceneCurrentHook(SceneCurrentHook hook) { g_sceneCurrent = hook; }

void SceneManager::SetScene(const Handle<SceneAsset>& asset) {
    if (m_updating) {
        m_pending = asset;
        return;
    }
    Handle<AppRoot> root = RootOf(*this);
    if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->Reset();
    if (root.IsValid() && root->inputManager.IsValid()) root->inputManager->ClearClickCaptures();
    if (root.IsValid() && root->screenEffects.IsValid()) root->screenEffects->Reset();

    // The scene's own monitor holds the references made while it was read,
    // so that a snippet refresh can follow them to the new objects.
    Handle<Scene> newScene = asset.IsValid() ? asset->GetScene() : Handle<Scene>();
    // The old scene's monitor is dropped without merging, so its references do not leak into the
    // new scene's. This removes just the top entry, so monitors pushed while reading objects
    // should have been popped by now.
    if (!m_monitors.empty()) PopReferenceMonitor(false);
    Handle<ReferenceMonitor> monitor = newScene.IsValid() ? newScene->referenceMonitor : Handle<ReferenceMonitor>();
    PushReferenceMonitor(monitor);
    // A scene that came without a monitor receives the new one just pushed, so scene and stack
    // share the same object.
    if (newScene.IsValid()) newScene->referenceMonitor = GetReferenceMonitor();

    // Choosing the current asset again must not unload it. The test needs m_current to still name
    // the old asset, so it comes before the assignment below.
    if (m_current.IsValid() && m_current != asset && root.IsValid() && root->assetDatabase.IsValid()) {
        root->assetDatabase->Unload(Handle<Asset>(m_current));
    }
    // Set before the refresh, the hook and the event, so that code they run gets the new scene
    // from GetCurrentScene.
    m_current = asset;
    if (newScene.IsValid()) {
        newScene->RefreshSnippetInstances();
        if (g_sceneCurrent) g_sceneCurrent(*newScene);
    }

    // Sent for an empty scene too, so receivers also learn that no scene is left.
    if (m_event.IsValid()) {
        m_event->scene = newScene;
        if (root.IsValid() && root->eventManager.IsValid()) root->eventManager->SendEvent(Handle<Event>(m_event));
    }
    const bool editor = root.IsValid() && root->mode == AppRoot::kModeEditor;
    if (editor && root->undoManager.IsValid()) root->undoManager->Clear();
    if (root.IsValid() && root->assetDatabase.IsValid()) root->assetDatabase->CollectUnused();
    if (editor) NotifyDocumentChanged();
    // The host gets a null name when no scene is current.
    if (g_sceneChanged) g_sceneChanged(m_current.IsValid() ? m_current->GetName() : nullptr);
}

// The host callback hears of the request first, even when there turns out to be no root or asset
// database and the result is empty.
Handle<SceneAsset> SceneManager::RequestScene(const char* name, bool loadNow) {
    if (g_sceneRequested) g_sceneRequested(name);
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return Handle<SceneAsset>();
    return root->assetDatabase->FindOrCreate<SceneAsset>(name, loadNow);
}

Handle<Scene> SceneManager::GetCurrentScene() const {
    return m_current.IsValid() ? m_current->GetScene() : Handle<Scene>();
}

Handle<Scene> SceneManager::GetSceneById(int64_t objectId) const {
    Handle<Scene> scene = GetCurrentScene();
    return scene.IsValid() && scene.GetId() == objectId ? scene : Handle<Scene>();
}

Handle<ReferenceMonitor> SceneManager::GetReferenceMonitor() const {
    return m_monitors.empty() ? Handle<ReferenceMonitor>() : m_monitors.back();
}

void SceneManager::PushReferenceMonitor() { m_monitors.push_back(NewObject<ReferenceMonitor>(GetPool())); }

void SceneManager::PushReferenceMonitor(const Handle<ReferenceMonitor>& monitor) {
    if (monitor.IsValid()) {
        m_monitors.push_back(monitor);
    } else {
        PushReferenceMonitor();
    }
}

void SceneManager::PopReferenceMonitor(bool merge) {
    if (m_monitors.empty()) return;
    Handle<ReferenceMonitor> popped = std::move(m_monitors.back());
    m_monitors.pop_back();
    // The merge target is the entry below the popped one. When the last monitor is popped there is
    // none, and its references are not passed on.
    if (merge && popped.IsValid() && !m_monitors.empty() && m_monitors.back().IsValid()) {
        m_monitors.back()->Merge(popped);
    }
}

namespace {

Handle<ReferenceMonitor> TopMonitor(AppRoot& root) {
    return root.sceneManager.IsValid() ? root.sceneManager->GetReferenceMonitor() : Handle<ReferenceMonitor>();
}

// Returns the object's id, or -1 when the scene manager, the scene or the object is missing.
int64_t ResolveInCurrentScene(AppRoot& root, const Handle<GameObjectReference>& reference) {
    if (!root.sceneManager.IsValid()) return -1;
    Handle<Scene> scene = root.sceneManager->GetCurrentScene();
    if (!scene.IsValid()) return -1;
    Handle<GameObject> object = scene->ResolveReference(reference);
    return object.IsValid() ? object.GetId() : -1;
}

// uniqueId is written only when the object is a GameObject; on false the caller's value is
// unchanged.
bool UniqueIdOfGameObject(Object& object, uint64_t& uniqueId) {
    GameObject* gameObject = dynamic_cast<GameObject*>(&object);
    if (!gameObject) return false;
    uniqueId = gameObject->GetUniqueId();
    return true;
}

// Installed by address, so the table needs to have static storage.
const ReferenceResolver kResolver = {&TopMonitor, &ResolveInCurrentScene, &UniqueIdOfGameObject};

} // namespace

void SceneManager::InstallReferenceResolver() { SetReferenceResolver(&kResolver); }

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

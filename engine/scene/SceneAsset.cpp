#include "engine/scene/SceneAsset.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/ReadSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

void SceneAsset::Fail(const char* reason) {
    m_scene = Handle<Scene>();
    m_loadFailed = true;
    m_loadError = reason;
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    const std::string path = root.IsValid() && root->assetDatabase.IsValid()
                                 ? root->assetDatabase->ResolvePath(GetName())
                                 : std::string(GetName());
    PL_LOG("Scene file \"%s\" cannot be opened: %s", path.c_str(), reason);
}

bool SceneAsset::FileExists() const {
    const char* name = GetName();
    if (!name || !*name || !HasAppRoot(GetPool())) return false;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root->assetDatabase.IsValid() && root->assetDatabase->Exists(name);
}

int SceneAsset::Decode(uint8_t* bytes, uint32_t size) {
    const int32_t pool = GetPool();
    m_scene = Handle<Scene>();
    m_loadFailed = false;
    m_loadError.clear();
    if (!bytes || size == 0) {
        if (bytes) FreeStorageBuffer(bytes);
        // Only a file that is not there gives a new scene; an empty or
        // unreadable one must not turn into an empty scene that a save
        // would write over it.
        if (FileExists()) {
            Fail(bytes ? "the file is empty" : "the file cannot be read");
            return 0;
        }
        m_scene = NewObject<Scene>(pool);
        return 0;
    }
    Handle<Archive> archive = NewObject<Archive>(pool);
    if (!archive->Read(bytes, size)) {
        const std::string why = std::string("the file is damaged or not a scene file (") + archive->GetReadError() + ")";
        Fail(why.c_str());
        return 0;
    }
    // Every scene file holds at least its origin and version chunks; an
    // image that claims no chunks (a zero or negative count) is damaged.
    if (archive->GetChunkCount() == 0) {
        Fail("the file holds no scene data");
        return 0;
    }
    Handle<Scene> scene = NewObject<Scene>(pool);
    // The references made while reading go into a monitor of the scene's
    // own, which the scene manager pushes when the scene becomes current.
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    Handle<SceneManager> manager = root.IsValid() ? root->sceneManager : Handle<SceneManager>();
    Handle<ReferenceMonitor> monitor;
    if (manager.IsValid()) {
        manager->PushReferenceMonitor();
        monitor = manager->GetReferenceMonitor();
        if (monitor.IsValid()) monitor->HoldSweeps(true);
    }
    {
        const ReadSourceScope source("scene", GetName());
        scene->Read(archive);
    }
    if (monitor.IsValid()) monitor->HoldSweeps(false);
    if (manager.IsValid()) manager->PopReferenceMonitor(false);
    scene->referenceMonitor = monitor.IsValid() ? monitor : NewObject<ReferenceMonitor>(pool);
    m_scene = scene;
    return 0;
}

void SceneAsset::Unload() { m_scene = Handle<Scene>(); }

bool SceneAsset::IsLoaded() const { return m_scene.IsValid(); }

bool SceneAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) {
    outBytes = nullptr;
    outSize = 0;
    if (!m_scene.IsValid()) return false;
    Handle<Archive> archive = m_scene->Write(forExport);
    if (archive.IsValid()) outBytes = archive->Write(&outSize);
    if (!outBytes) outSize = 0;
    return false;
}

Handle<Scene> SceneAsset::GetScene() const { return m_scene; }

} // namespace PL

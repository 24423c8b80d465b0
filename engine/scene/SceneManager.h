#pragma once
#include <vector>

#include "engine/core/GameObjectReference.h"
#include "engine/core/Handle.h"
#include "engine/media/SceneAsset.h"

namespace PL {

class Scene;

// Holds a root's current scene and its stack of reference monitors: the
// current scene's at the bottom, one more per object read from an archive.
class SceneManager : public Object {
public:
    // Makes the asset current with a fresh monitor, dropping the previous
    // scene's monitor without merging.
    void SetScene(const Handle<SceneAsset>& asset);
    Handle<SceneAsset> GetCurrentAsset() const { return m_current; }
    // The current asset's scene, empty when none.
    Handle<Scene> GetCurrentScene() const;

    Handle<ReferenceMonitor> GetReferenceMonitor() const;
    void PushReferenceMonitor();
    // With merge, the popped monitor's references and id pairs move down to
    // the new top.
    void PopReferenceMonitor(bool merge);
    size_t GetReferenceMonitorCount() const { return m_monitors.size(); }

    // Lets core's references reach the scene manager and scenes.
    static void InstallReferenceResolver();

private:
    Handle<SceneAsset> m_current;
    Handle<SceneAsset> m_pending;
    std::vector<Handle<ReferenceMonitor>> m_monitors;
    bool m_updating = false;
};

} // namespace PL

namespace PL {

// The current scene of the pool's root, empty when there is none.
Handle<Scene> GetCurrentScene(int32_t pool);
// The monitor on top of the pool's root's scene-manager stack, or empty.
Handle<ReferenceMonitor> GetCurrentReferenceMonitor(int32_t pool);

} // namespace PL

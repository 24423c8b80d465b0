#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Handle.h"
#include "engine/scene/SceneAsset.h"

namespace PL {

class Scene;

// Sent at once to the receivers of 'SCET' whenever a root's current scene
// changes; scene is empty when the change left none.
class SceneChangedEvent : public Event {
public:
    static constexpr uint32_t kType = FourCC("SCET");
    int64_t GetType() const override { return EventTypeOf(kType); }
    Handle<Scene> scene;
};

// Holds a root's current scene and its stack of reference monitors: the
// current scene's at the bottom, one more per object read from an archive.
class SceneManager : public Object {
public:
    void Init() override;
    void Shutdown() override;

    // The current scene's frame, then a switch asked for during it.
    void Update();
    // Switches to the asset (empty allowed), or defers the switch while the
    // scene updates; the last request of a frame wins.
    void SetScene(const Handle<SceneAsset>& asset);
    // The scene asset of that name, looked up and loaded through the root's
    // asset database; does not switch.
    Handle<SceneAsset> RequestScene(const char* name, bool loadNow);
    Handle<SceneAsset> GetCurrentAsset() const { return m_current; }
    Handle<SceneAsset> GetPendingAsset() const { return m_pending; }
    // The current asset's scene, empty when none.
    Handle<Scene> GetCurrentScene() const;
    // The current scene when its object id is the given one, else empty.
    Handle<Scene> GetSceneById(int64_t objectId) const;
    bool IsUpdating() const { return m_updating; }

    Handle<ReferenceMonitor> GetReferenceMonitor() const;
    // Pushes a new, empty monitor.
    void PushReferenceMonitor();
    // Pushes a monitor made elsewhere (a scene's own); a new one when empty.
    void PushReferenceMonitor(const Handle<ReferenceMonitor>& monitor);
    // With merge, the popped monitor's references and id pairs move down to
    // the new top. Nothing on an empty stack.
    void PopReferenceMonitor(bool merge);
    size_t GetReferenceMonitorCount() const { return m_monitors.size(); }

    // Lets core's references reach the scene manager and scenes.
    static void InstallReferenceResolver();

    // Installed from above: runs on a scene each time it is made current.
    using SceneCurrentHook = void (*)(Scene& scene);
    static void SetSceneCurrentHook(SceneCurrentHook hook);

private:
    Handle<SceneAsset> m_current;
    Handle<SceneAsset> m_pending;
    Handle<SceneChangedEvent> m_event;
    std::vector<Handle<ReferenceMonitor>> m_monitors;
    bool m_updating = false;
};

// Process-wide hooks for a host that follows scene loading; either may be
// null.
using SceneRequestedCallback = void (*)(const char* name);
using SceneChangedCallback = void (*)(const char* name);
void SetSceneCallbacks(SceneRequestedCallback requested, SceneChangedCallback changed);

// The current scene of the pool's root, empty when there is none.
Handle<Scene> GetCurrentScene(int32_t pool);
// The monitor on top of the pool's root's scene-manager stack, or empty.
Handle<ReferenceMonitor> GetCurrentReferenceMonitor(int32_t pool);

} // namespace PL

/*
 * Holds one scene handle that Decode sets and Unload drops; IsLoaded just tests it.
 */
#include "engine/media/SceneAsset.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

namespace PL {

int SceneAsset::Decode(uint8_t* bytes, uint32_t size) {
    if (bytes && size > 0) {
        PL_ERROR("scene asset %s: scene files cannot be read yet (%u bytes refused)", GetName(), size);
        // Refusal also drops a scene from an earlier decode, so IsLoaded turns false.
        m_scene = Handle<Scene>();
        return kCallerFrees;
    }
    m_scene = NewObject<Scene>(GetPool());
    return kCallerFrees;
}

void SceneAsset::Unload() { m_scene = Handle<Scene>(); }

bool SceneAsset::IsLoaded() const { return m_scene.IsValid(); }

Handle<Scene> SceneAsset::GetScene() const { return m_scene; }

} // namespace PL

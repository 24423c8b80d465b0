#include "engine/media/SceneAsset.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

namespace PL {

int32_t SceneAsset::Decode(const uint8_t* bytes, int64_t size) {
    if (bytes && size > 0) {
        PL_ERROR("scene asset: scene files cannot be read yet (%lld bytes refused)", static_cast<long long>(size));
        m_scene = Handle<Scene>();
        return 1;
    }
    m_scene = NewObject<Scene>(GetPool());
    return 1;
}

void SceneAsset::Unload() { m_scene = Handle<Scene>(); }

bool SceneAsset::IsLoaded() const { return m_scene.IsValid(); }

Handle<Scene> SceneAsset::GetScene() const { return m_scene; }

} // namespace PL

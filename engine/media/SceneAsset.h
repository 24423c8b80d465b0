#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class Scene;

// Turns a scene file into a live scene; owns that scene. Never shared
// between roots.
class SceneAsset : public Object {
public:
    // Without bytes: a new empty scene. Reading scene files is not supported
    // yet: bytes are refused, logged, and the asset holds no scene. Returns 1:
    // the caller keeps and frees the bytes.
    int32_t Decode(const uint8_t* bytes, int64_t size);
    void Unload();
    bool IsLoaded() const;
    Handle<Scene> GetScene() const;

private:
    Handle<Scene> m_scene;
};

} // namespace PL

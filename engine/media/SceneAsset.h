#pragma once
#include <cstdint>

#include "engine/media/Asset.h"

namespace PL {

class Scene;

// Turns a scene file into a live scene; owns that scene. Never shared
// between roots.
class SceneAsset : public Asset {
public:
    // Without bytes: a new empty scene. Reading scene files is not supported
    // yet: bytes are refused, logged, and the asset holds no scene. The
    // caller keeps and frees the bytes either way.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override;
    bool IsShareable() const override { return false; }
    Handle<Scene> GetScene() const;

private:
    Handle<Scene> m_scene;
};

} // namespace PL

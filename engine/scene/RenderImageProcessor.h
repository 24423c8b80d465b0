#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Draws every image component of a scene: keeps the object's bounds in step
// with the image's size, rebuilds the mesh only when its shape changed and
// adds one draw item per enabled image each frame.
class RenderImageProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("RDIM")); }
    const char* GetName() const override { return "RenderImageProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL

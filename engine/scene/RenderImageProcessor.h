#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Draws every image component of a scene: keeps the object's bounds in step
// with the image's size, rebuilds the mesh only when its shape changed and
// adds one draw item per enabled image each frame.
class RenderImageProcessor : public ProcessorOf<RenderImageProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"RenderImageProcessor", 4, FourCC("RDIM")};
    void Process() override;
};

} // namespace PL

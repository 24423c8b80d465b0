#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Editor only: draws each enabled path as a one-pixel black line strip and
// each point handle's square with a black border.
class RenderPathProcessor : public ProcessorOf<RenderPathProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"RenderPathProcessor", 4, FourCC("PTHC")};
    void Process() override;

    float lastZoom = 1.0f;
};

} // namespace PL

#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Editor only: draws each enabled path as a one-pixel black line strip and
// each point handle's square with a black border.
class RenderPathProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("PTHC")); }
    const char* GetName() const override { return "RenderPathProcessor"; }
    int32_t GetPriority() const override { return 100; }

    float lastZoom = 1.0f;
};

} // namespace PL

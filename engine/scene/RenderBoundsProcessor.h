#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Outlines bounds on the editor's stage: one screen pixel wide at any zoom,
// edged in black, inverting what lies beneath.
class RenderBoundsProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("RBND")); }
    const char* GetName() const override { return "RenderBoundsProcessor"; }
    int32_t GetPriority() const override { return 100; }

    // The camera zoom of the last pass.
    float lastZoom = 1.0f;
};

} // namespace PL

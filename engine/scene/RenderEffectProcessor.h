#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Turns each enabled Effect Layer into one effect item of the draw list.
class RenderEffectProcessor : public ComponentProcessor {
public:
    void Init() override { noiseClock = 0.0f; }
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("REFT")); }
    const char* GetName() const override { return "RenderEffectProcessor"; }
    int32_t GetPriority() const override { return 100; }

    // Game time at which the noise pattern last changed; shared by every
    // Noise layer of the scene.
    float noiseClock;
};

} // namespace PL

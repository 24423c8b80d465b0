#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Turns each enabled Effect Layer into one effect item of the draw list.
class RenderEffectProcessor : public ProcessorOf<RenderEffectProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"RenderEffectProcessor", 4, FourCC("REFT")};
    void Init() override { noiseClock = 0.0f; }
    void Process() override;

    // Game time at which the noise pattern last changed; shared by every
    // Noise layer of the scene.
    float noiseClock;
};

} // namespace PL

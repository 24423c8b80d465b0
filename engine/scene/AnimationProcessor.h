#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Advances every running Animation by its object's clock and writes its
// value; stops a Once animation past its duration.
class AnimationProcessor : public ProcessorOf<AnimationProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"AnimationProcessor", 2, FourCC("ANIM")};
    void Process() override;
};

} // namespace PL

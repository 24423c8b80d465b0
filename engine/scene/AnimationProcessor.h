#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Advances every running Animation by its object's clock and writes its
// value; stops a Once animation past its duration.
class AnimationProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 2; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("ANIM")); }
    const char* GetName() const override { return "AnimationProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL
